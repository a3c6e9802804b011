/*
 * Sets the fixture up by signing Ana in, creating the account and installing it and a fresh
 * navigation into the shared hub. It also scales the hub's editor wait. TearDown restores all of
 * that and removes every registered model before the base class tears down. SesionSimulada
 * subscribes to the navigation and launches one coroutine per editor screen shown. That coroutine
 * publishes a new editor double as the hub's editor and later marks it ready or failed.
 */
#include "despacho_prueba.h"

#include "espera.h"

namespace sorvenia::prueba {

void DespachoPrueba::SetUp() {
    CuentaPrueba::SetUp();
    anaConectada();
    cuenta = crear();
    Centro::compartido().cuenta = cuenta;
    Centro::compartido().nav = nav;
    // The wait for an editor, times the tests' wait factor.
    esperaEditorAntes_ = Centro::compartido().esperaEditor;
    // The value before scaling is kept so TearDown can put it back.
    Centro::compartido().esperaEditor = holguraSegundos(esperaEditorAntes_);
}

void DespachoPrueba::TearDown() {
    auto& centro = Centro::compartido();
    centro.editor.reset();
    centro.cuenta.reset();
    centro.nav.reset();
    centro.esperaEditor = esperaEditorAntes_;
    const auto modelos = Trabajos::compartido().modelos();
    // Removing the registered models keeps this test's doubles out of the next test.
    for (const auto& m : modelos) Trabajos::compartido().quitar(*m);
    CuentaPrueba::TearDown();
}

nlohmann::json DespachoPrueba::ejecutar(const std::string& nombre, const nlohmann::json& argumentos,
                                        std::optional<std::string> clave) {
    // Blocks until the hub's task finishes and hands back its JSON result.
    return esperarEnBucle(Centro::compartido().ejecutar(nombre, argumentos, std::move(clave)));
}

std::shared_ptr<EditorDoble> DespachoPrueba::registrado(const std::string& clave, std::optional<std::string> id,
                                                        const std::string& nombre) {
    auto e = std::make_shared<EditorDoble>(clave, std::move(id), nombre);
    Trabajos::compartido().registrar(e);
    return e;
}

std::string DespachoPrueba::guardarDiseno(const std::string& nombre) {
    const auto r = servicio.pedirComoAna("POST", "accion=guardar",
                                         nlohmann::json{{"nombre", nombre}, {"doc", {{"mesas", 1}}}}.dump());
    // A body that is not JSON, or that lacks a string "diseno.id", throws here.
    return nlohmann::json::parse(r.cuerpo)["diseno"]["id"];
}

SesionSimulada::SesionSimulada(Navegacion& nav, std::chrono::milliseconds aparece, std::chrono::milliseconds prepara)
    : aparece_(aparece), prepara_(prepara) {
    // The observer captures this and nav by reference, so both must outlive suscripcion_.
    suscripcion_ = nav.observar([this, &nav](Navegacion::Cambio c) {
        if (c == Navegacion::Cambio::pantalla && nav.pantalla().esEditor())
            tareas_.push_back(lanzar(abrir(this, nav.pantalla().id())));
    });
}

SesionSimulada::~SesionSimulada() {
    // Pending openings are cancelled so none of them reaches the destroyed object through yo.
    for (const auto& t : tareas_) t.cancelar();
}

Tarea<void> SesionSimulada::abrir(SesionSimulada* yo, std::optional<std::string> id) {
    co_await dormir(std::chrono::duration<double>(yo->aparece_).count());
    // Keys run "sesion0abcdefgh", "sesion1abcdefgh" and so on, numbered by how many had opened
    // before.
    auto e = std::make_shared<EditorDoble>("sesion" + std::to_string(yo->abiertos.size()) + "abcdefgh", id);
    yo->abiertos.push_back(e);
    Centro::compartido().editor = e;
    co_await dormir(std::chrono::duration<double>(yo->prepara_).count());
    // errorCarga is read only after the prepare pause, so a test may set it any time before then.
    if (yo->errorCarga) e->errorCarga_ = yo->errorCarga;
    else e->listo_ = true;
}

}  // namespace sorvenia::prueba
