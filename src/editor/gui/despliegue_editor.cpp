// The app panel's deployment of the design's app project to one of the
// customer's VPS servers, one step at a time: the server's state, upload and
// plan, deploy, go back. The work is the project's (packing, upload, the
// deploy script over ssh); this side gets access to the server, checks the
// domain and tells the page each phase.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "aplicaciones/proyecto_aplicacion.h"
#include "comun/lectura_mensajes.h"
#include "comun/texto.h"
#include "cuenta/cuenta.h"
#include "editor/despliegue_app.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/publicacion_vps.h"
#include "servidores/acceso_vps.h"
#include "servidores/lista_vps.h"
#include "servidores/vps_propios.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// The deployment's version: the local date and time, "20260101-120000".
std::string etiquetaVersion() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm partes{};
    localtime_r(&t, &partes);
    char texto[32];
    return {texto, std::strftime(texto, sizeof texto, "%Y%m%d-%H%M%S", &partes)};
}

// What each step works with once the server is reachable.
struct Paso {
    std::shared_ptr<ProyectoAplicacion> proyecto;
    std::int64_t servicio = 0;
    std::string ip;
    // Checked; empty for the steps that never pass it on.
    std::string dominio;
    // The account's, for the certificate.
    std::string correo;
    // The project folder's name: the app's on the server.
    std::string nombre;
    // To the page's "app".
    std::function<void(Json)> enviar;
    // The script's output lines, from the runner's threads.
    std::function<void(const std::string&)> lineas;

    void error(const std::string& texto) const { enviar({{"despliegue", "error"}, {"texto", texto}}); }
};

// The reason of a failed step: the script's own, else ssh's when it failed.
std::string motivo(const Json& resultado, std::int32_t estado, const std::string& salida) {
    std::string texto = Mensaje::texto(resultado, "error").value_or("");
    if (texto.empty() && estado != 0) texto = ProyectoAplicacion::motivoSSH(salida);
    return texto;
}

// Access with the application's key, installed with the root password when
// the message brings one. False, with the page told why, when there is none:
// a failure asks for the password again when one was tried.
Tarea<bool> entrar(Paso paso, bool conPassword, std::optional<std::string> password) {
    const auto acceso = co_await AccesoVPS::asegurar(paso.servicio, paso.ip, std::move(password));
    using Estado = AccesoVPS::Acceso::Estado;
    if (acceso.estado == Estado::pidePass) paso.enviar({{"despliegue", "pidePass"}});
    if (acceso.estado == Estado::fallo)
        paso.enviar({{"despliegue", conPassword ? "pidePass" : "error"}, {"texto", acceso.motivo}});
    co_return acceso.estado == Estado::dentro;
}

// The app's state on the server; a server the script never reached holds
// no app yet.
Tarea<void> estadoServidor(Paso paso) {
    const auto [estado, salida] = co_await paso.proyecto->servidorSh(paso.servicio, {"estado", paso.nombre}, nullptr);
    if (salida.find("No such file") != std::string::npos)
        co_return paso.enviar({{"estadoServidor", {{"ok", true}, {"activo", false}, {"version", ""}}}});
    if (const auto r = ProyectoAplicacion::resultado(salida)) co_return paso.enviar({{"estadoServidor", *r}});
    paso.enviar({{"estadoServidor", {{"ok", false}, {"error", ProyectoAplicacion::motivoSSH(salida)}}}});
}

// Packs and uploads the project, then asks the script what deploying would do.
Tarea<void> plan(Paso paso) {
    paso.enviar({{"despliegue", "subiendo"}});
    auto paquete = co_await enSegundoPlano([proyecto = paso.proyecto] { return proyecto->paquete(); });
    if (!paquete) co_return paso.error(paquete.fallo().mensaje);
    // The local archive goes when this step ends, whatever the outcome.
    const ProyectoAplicacion::Paquete local = std::move(*paquete);
    const auto remoto = co_await paso.proyecto->subir(paso.servicio, local.archivo);
    if (!remoto) co_return paso.error(remoto.fallo().mensaje);
    paso.enviar({{"despliegue", "planeando"}});
    const auto [estado, salida] = co_await paso.proyecto->servidorSh(
        paso.servicio, {"plan", paso.nombre, *remoto, paso.dominio, paso.correo}, paso.lineas);
    const auto r = ProyectoAplicacion::resultado(salida).value_or(Json::object());
    paso.enviar({{"despliegue", estado == 0 ? "plan" : "error"},
                 {"dominio", paso.dominio},
                 {"texto", motivo(r, estado, salida)}});
}

// Deploys the uploaded archive as a new version and records it.
Tarea<void> desplegar(Paso paso) {
    paso.enviar({{"despliegue", "desplegando"}});
    const std::string version = etiquetaVersion();
    const auto [estado, salida] = co_await paso.proyecto->servidorSh(
        paso.servicio, {"desplegar", paso.nombre, paso.proyecto->archivoRemoto(), paso.dominio, paso.correo, version},
        paso.lineas);
    const auto r = ProyectoAplicacion::resultado(salida).value_or(Json::object());
    if (estado != 0 || r.value("ok", Json()) != Json(true)) {
        std::string texto = Mensaje::texto(r, "error").value_or("");
        co_return paso.error(texto.empty() ? ProyectoAplicacion::motivoSSH(salida) : texto);
    }
    paso.proyecto->recordarDespliegue({{"servidor", paso.servicio},
                                       {"ip", paso.ip},
                                       {"dominio", paso.dominio},
                                       {"url", Mensaje::texto(r, "url").value_or("")},
                                       {"version", version},
                                       {"fecha", fechaISO(std::chrono::system_clock::now())}});
    paso.enviar({{"despliegue", "hecho"}, {"resultado", r}, {"proyecto", paso.proyecto->resumen()}});
}

// Goes back to the version before. A failure always says why: ssh's reason
// when the script gave none.
Tarea<void> volver(Paso paso) {
    paso.enviar({{"despliegue", "volviendo"}});
    const auto [estado, salida] =
        co_await paso.proyecto->servidorSh(paso.servicio, {"volver", paso.nombre}, paso.lineas);
    const auto r = ProyectoAplicacion::resultado(salida).value_or(Json::object());
    paso.enviar(
        {{"despliegue", estado == 0 ? "vuelto" : "error"}, {"resultado", r}, {"texto", motivo(r, estado, salida)}});
}

struct Accion {
    std::string_view nombre;
    Tarea<void> (*paso)(Paso);
    // The domain goes to a script that runs as root: the steps that pass it
    // on check it before anything reaches the server; the state check and
    // going back never use it, so a half-typed domain does not stop them.
    bool conDominio;
};

constexpr Accion acciones[] = {
    {"estadoServidor", estadoServidor, false},
    {"plan", plan, true},
    {"desplegar", desplegar, true},
    {"volver", volver, false},
};

}  // namespace

Tarea<void> AppEditor::despliegue(std::string accion, Json m) {
    const auto yo = marco_.retener();
    const auto* const elegida = std::ranges::find_if(acciones, [&](const Accion& a) { return a.nombre == accion; });
    const auto servidor = m.find("servidor");
    const auto ip = m.find("ip");
    if (elegida == std::end(acciones) || !proyecto_ || servidor == m.end() || !servidor->is_number_integer() ||
        ip == m.end() || !ip->is_string())
        co_return;
    Paso paso{.proyecto = proyecto_,
              .servicio = servidor->get<std::int64_t>(),
              .ip = ip->get<std::string>(),
              .enviar = [this](Json mensaje) { marco_.js("app", std::move(mensaje)); }};
    const auto dominio = DespliegueApp::dominio(Mensaje::texto(m, "dominio").value_or(""), paso.ip);
    if (!dominio && elegida->conDominio) co_return paso.error(PublicacionVPS::textoDominioNoValido);
    paso.dominio = dominio.value_or("");

    paso.enviar({{"despliegue", "acceso"}});
    const auto password = Mensaje::texto(m, "password");
    if (!co_await entrar(paso, m.contains("password"), password && !password->empty() ? password : std::nullopt))
        co_return;

    const auto cuenta = marco_.diseno().cuenta.lock();
    paso.correo = cuenta && cuenta->cliente() ? cuenta->cliente()->email : "";
    paso.nombre = paso.proyecto->carpeta().filename().string();
    // Output lines reach the page on the main thread while the editor lives.
    paso.lineas = [debil = std::weak_ptr<MarcoEditor>(yo)](const std::string& linea) {
        enPrincipal([debil, linea] {
            if (const auto e = debil.lock()) e->js("app", {{"linea", linea}});
        });
    };
    co_await elegida->paso(std::move(paso));
}

Tarea<void> AppEditor::servidoresApp() {
    const std::weak_ptr<MarcoEditor> debil = marco_.retener();
    const auto lista = co_await ListaVPS::leer(marco_.diseno().cuenta.lock());
    const auto yo = debil.lock();
    if (!yo || marco_.cerrado()) co_return;
    Json servidores = Json::array();
    for (const auto& v : lista.servidores)
        servidores.push_back({{"id", v.id}, {"nombre", v.nombre}, {"ip", v.ip}, {"so", v.so}});
    Json respuesta = {{"servidores", std::move(servidores)}};
    if (lista.error && !lista.error->empty()) respuesta["texto"] = *lista.error;
    marco_.js("app", std::move(respuesta));
}

void AppEditor::anadirVPSApp(const Json& m) {
    const auto anadido =
        VPSPropios::anadirEscrita(Mensaje::texto(m, "nombre").value_or(""), Mensaje::texto(m, "ip").value_or(""));
    if (!anadido) return marco_.js("app", {{"texto", anadido.fallo().mensaje}});
    marco_.js("app", {{"anadido", *anadido}});
}

}  // namespace sorvenia
