#include "editor/gui/editor_abierto.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "cuenta/cuenta.h"
#include "editor/gui/herramienta_editor.h"
#include "editor/gui/renderizador.h"
#include "editor/gui/web_editor.h"
#include "editor/nombres_editor.h"
#include "plataforma/cripto.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

std::string uuidNuevo() {
    auto u = uuid();
    if (!u) throw std::runtime_error(u.fallo().mensaje);
    return *std::move(u);
}

// 16 lower-case hexadecimal digits from a UUID of its own.
std::string claveNueva() {
    std::string hex = uuidNuevo();
    std::erase(hex, '-');
    return hex.substr(0, 16);
}

// The account's photo service, while the account lives.
Tarea<std::string> fotosDeCuenta(std::weak_ptr<Cuenta> cuenta, std::string html) {
    const auto c = cuenta.lock();
    if (!c) co_return html;
    co_return co_await c->fotos(std::move(html));
}

EditorAbierto::AlCargar& alCargarEnPruebasActual() {
    static EditorAbierto::AlCargar accion;
    return accion;
}

}  // namespace

void EditorAbierto::alCargarEnPruebas(AlCargar accion) { alCargarEnPruebasActual() = std::move(accion); }

std::shared_ptr<EditorAbierto> EditorAbierto::crear(Agente::Lanzador lanzador) {
    return std::make_shared<EditorAbierto>(Clave{}, std::move(lanzador));
}

EditorAbierto::EditorAbierto(Clave, Agente::Lanzador lanzador)
    : PaginaNativa(paginaEditor()),
      carga_(*this,
             [this] {
                 const auto yo = shared_from_this();
                 return crearWebEditor(yo, yo);
             }),
      agente_(*this, std::move(lanzador), [this] {
          // A design its user left is saved and closed now that its agent is done.
          if (aparcado_) cerrarAparcado();
      }) {
    diseno_.clave = claveNueva();
    diseno_.ref = DisenoAbierto::refNueva();
    MensajesEditor mensajes(*this, [this](std::string tipo, MensajesEditor::Manejador manejador) {
        manejar(std::move(tipo), std::move(manejador));
    });
    for (ParteEditor& parte : partes()) parte.registrar(mensajes);
    mensajes.en("salir", [this](const nlohmann::json&) { lanzarRetenida(salir()); });
}

EditorAbierto::~EditorAbierto() = default;

std::vector<std::reference_wrapper<ParteEditor>> EditorAbierto::partes() {
    return {carga_, trabajos_, autoguardado_, video_, app_, movil_, publicacion_, ia_, agente_, enlaces_, archivos_};
}

void EditorAbierto::preparar(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::optional<std::string> id,
                             std::optional<Plantilla> plantilla) {
    const bool estabaAparcado = aparcado_;
    reservado_ = false;
    carga_.preparar(std::move(cuenta), std::move(nav), std::move(id), std::move(plantilla), estabaAparcado);
    if (estabaAparcado) volverDelAparcamiento();
    video_.preparar();
    trabajos_.preparar();
    // The AI tools are not needed to show the design: the page gets them
    // when they are known.
    if (!carga_.listo()) ia_.empezarDeteccion();
}

void EditorAbierto::aportarCarga(nlohmann::json& argumentos) {
    for (ParteEditor& parte : partes()) parte.aportarCarga(argumentos);
}

void EditorAbierto::cargado() {
    for (ParteEditor& parte : partes()) parte.alCargar();
    if (const auto& enPruebas = alCargarEnPruebasActual(); enPruebas) enPruebas(*this);
}

void EditorAbierto::subido(bool primeraVez) {
    agente_.alSubir(primeraVez);
    // The design's video project is kept under its (maybe new) id.
    video_.alGuardar();
    // A design the account has just stored can now be asked for the
    // account's hostings, which it names only with a design.
    if (primeraVez && !cerrado()) lanzarRetenida(publicacion_.leerDestinos());
}

void EditorAbierto::alTerminarAgente(bool enApp, bool vigilado) {
    if (enApp) lanzarRetenida(app_.trasAgenteApp());
    if (vigilado && !cerrado()) video_.alTerminarAgente();
}

Tarea<nlohmann::json> EditorAbierto::herramienta(std::string nombre, nlohmann::json argumentos,
                                                 std::optional<std::string> externo) {
    const std::weak_ptr<EditorAbierto> yo = weak_from_this();
    PuertaEditor puerta;
    puerta.id = diseno_.id;
    puerta.fotos = [cuenta = diseno_.cuenta](std::string html) { return fotosDeCuenta(cuenta, std::move(html)); };
    puerta.js = [yo](const std::string& funcion, const nlohmann::json& argumento) {
        if (const auto m = yo.lock()) m->js(funcion, argumento);
    };
    // A generated image (its URL, as a rule a "data:" one) goes into the
    // design the page holds under a name of its own, "generada-…", which
    // the design refers to as "recurso:generada-…".
    puerta.recurso = [yo](const std::string& src) -> std::string {
        const auto m = yo.lock();
        if (!m) return {};
        const std::string nombre = m->diseno_.recursosGenerados.nombrarAhora();
        m->js("anadirRecurso", {{"nombre", nombre}, {"src", src}});
        return "recurso:" + nombre;
    };
    if (web()) {
        puerta.llamar = [yo](std::string cuerpo, nlohmann::json args) -> Tarea<Resultado<nlohmann::json>> {
            const auto m = yo.lock();
            if (!m || !m->web()) co_return Fallo{"El editor no está abierto.", "sin_editor"};
            auto r = co_await m->web()->llamar(std::move(cuerpo), std::move(args));
            // The page fell (and is down, or loading again): the agent is
            // told so in words it can act on, not the engine's.
            if (!r && r.fallo().codigo == "caida") co_return Fallo{textoEditorCaido, "editor_caido"};
            co_return r;
        };
        puerta.cambio = [yo](const nlohmann::json& cambio) {
            if (const auto m = yo.lock(); m && !m->cerrado()) m->autoguardado_.cambio(cambio);
        };
    }
    co_return co_await herramientaEnEditor(std::move(puerta), Renderizador::compartido(), std::move(nombre),
                                           std::move(argumentos), std::move(externo));
}

void EditorAbierto::renombrar(std::string nombre) {
    diseno_.nombre = nombreDiseno(nombre);
    js("estado", {{"guardado", "—"}, {"nombre", diseno_.nombre}});
}

}  // namespace sorvenia
