// The app panel's local run, its tests and the running app's preview, on
// the editor's side: each action goes to the design's app project, whose
// messages reach the page's "app" through the callback the editor gave it.

#include <filesystem>

#include "aplicaciones/gui/vista_app.h"
#include "comun/lectura_mensajes.h"
#include "comun/sistema/sockets_tcp.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/marco_editor.h"
#include "plataforma/gui/mostrar_en_carpeta.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {

AppEditor::AppEditor(MarcoEditor& marco) : marco_(marco) {}

AppEditor::~AppEditor() = default;

void AppEditor::registrar(MensajesEditor& mensajes) {
    using Json = nlohmann::json;
    const auto accion = [&mensajes](std::string nombre, MensajesEditor::Manejador manejador) {
        mensajes.enAccion("app", std::move(nombre), std::move(manejador));
    };
    // "crear" with an optional boolean "movil"; any other "movil" is no request.
    accion("crear", [this](const Json& m) {
        if (m.contains("movil") && !Mensaje::booleano(m, "movil")) return;
        lanzar([](AppEditor& app, std::shared_ptr<MarcoEditor> yo, bool movil) -> Tarea<void> {
            (void)co_await app.asegurarProyecto(movil);
        }(*this, marco_.retener(), Mensaje::verdadero(m, "movil")));
    });
    accion("estado", [this](const Json&) { enviarResumen(); });
    accion("vista", [this](const Json&) { marco_.lanzarRetenida(probarApp()); });
    accion("parar", [this](const Json&) { pararApp(); });
    accion("comprobar", [this](const Json&) { marco_.lanzarRetenida(comprobarApp()); });
    accion("navegador", [this](const Json&) { abrirAppEnNavegador(); });
    // The page's "finder": the project's folder in the file manager.
    accion("finder", [this](const Json&) { mostrarCarpetaApp(); });
    // Deployment to a VPS (despliegue_editor.cpp): the step reads its own keys.
    for (const char* paso : {"estadoServidor", "plan", "desplegar", "volver"})
        accion(paso, [this, paso](const Json& m) { marco_.lanzarRetenida(despliegue(paso, m)); });
    accion("servidores", [this](const Json&) { marco_.lanzarRetenida(servidoresApp()); });
    accion("anadirVPS", [this](const Json& m) { anadirVPSApp(m); });
    // An action not built yet: the panel gets its answer as an error, so
    // nothing stays spinning.
    mensajes.otraAccion("app", [this](const Json&) {
        marco_.js("app", {{"error", "Las aplicaciones todavía no están disponibles en Sorvenia Code."}});
    });
    mensajes.en("vistaApp", [this](const Json& m) { colocarVistaApp(m); });
}

void AppEditor::alSalir() {
    if (proyecto_) proyecto_->parar();
    if (vistaApp_) vistaApp_->ocultar();
}

void AppEditor::enviarResumen() {
    if (proyecto_) marco_.js("app", {{"proyecto", proyecto_->resumen()}});
}

Tarea<void> AppEditor::probarApp() {
    const auto yo = marco_.retener();
    if (const auto proyecto = proyecto_) co_await proyecto->arrancar();
}

void AppEditor::pararApp() {
    if (!proyecto_) return;
    proyecto_->parar();
    marco_.js("app", {{"vista", "parada"}});
}

Tarea<void> AppEditor::comprobarApp() {
    const auto yo = marco_.retener();
    const auto proyecto = proyecto_;
    if (!proyecto) co_return;
    (void)co_await proyecto->comprobar();
    marco_.js("app", {{"proyecto", proyecto->resumen()}});
}

void AppEditor::abrirAppEnNavegador() {
    if (proyecto_ && proyecto_->puerto() > 0) (void)marco_.abrirEnlace(SocketsTCP::urlBucle(proyecto_->puerto()));
}

void AppEditor::mostrarCarpetaApp() {
    if (proyecto_) mostrarEnCarpeta(proyecto_->carpeta());
}

Tarea<void> AppEditor::trasAgenteApp() {
    const auto yo = marco_.retener();
    const auto proyecto = proyecto_;
    if (!proyecto || marco_.cerrado()) co_return;
    marco_.js("app", {{"proyecto", proyecto->resumen()}});
    std::error_code ec;
    if (!std::filesystem::exists(proyecto->carpeta() / "package.json", ec) || marco_.aparcado()) co_return;
    co_await proyecto->arrancar();
    marco_.js("app", {{"proyecto", proyecto->resumen()}});
}

namespace {

// A coordinate of the preview's rectangle: a number within ±100000 points,
// any fraction dropped.
std::optional<int> coordenada(std::optional<double> valor) {
    if (!valor || !(*valor >= -100000 && *valor <= 100000)) return std::nullopt;
    return static_cast<int>(*valor);
}

}  // namespace

void AppEditor::colocarVistaApp(const nlohmann::json& mensaje) {
    const auto rect = mensaje.find("rect");
    if (rect == mensaje.end()) return;
    std::optional<std::string> url;
    if (mensaje.contains("url")) {
        url = Mensaje::texto(mensaje, "url");
        if (!url) return;
    }
    std::optional<VistaApp::Rect> caja;
    if (!rect->is_null()) {
        if (!rect->is_object()) return;
        const auto x = coordenada(Mensaje::numero(*rect, "x")), y = coordenada(Mensaje::numero(*rect, "y"));
        const auto w = coordenada(Mensaje::numero(*rect, "w")), h = coordenada(Mensaje::numero(*rect, "h"));
        if (!x || !y || !w || !h) return;
        caja = VistaApp::Rect{*x, *y, *w, *h};
    }
    if (!caja && !vistaApp_) return;
    WebVista* const web = marco_.web();
    if (!web) return;
    if (!vistaApp_) vistaApp_ = std::make_unique<VistaApp>();
    vistaApp_->colocar(web->widget(), caja, url);
}

}  // namespace sorvenia
