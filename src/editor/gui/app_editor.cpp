// The app panel's local run, its tests and the running app's preview, on
// the editor's side: each action goes to the design's app project, whose
// messages reach the page's "app" through the callback the editor gave it.

#include <filesystem>

#include "aplicaciones/gui/vista_app.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/marco_editor.h"
#include "plataforma/gui/mostrar_en_carpeta.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/sockets_tcp.h"

namespace sorvenia {

AppEditor::AppEditor(MarcoEditor& marco) : marco_(marco) {}

AppEditor::~AppEditor() = default;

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

std::optional<int> coordenada(const nlohmann::json& rect, const char* clave) {
    const auto it = rect.find(clave);
    if (it == rect.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!(v >= -100000 && v <= 100000)) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

void AppEditor::colocarVistaApp(const nlohmann::json& mensaje) {
    const auto rect = mensaje.find("rect");
    if (rect == mensaje.end()) return;
    std::optional<std::string> url;
    if (const auto u = mensaje.find("url"); u != mensaje.end()) {
        if (!u->is_string()) return;
        url = u->get<std::string>();
    }
    std::optional<VistaApp::Rect> caja;
    if (!rect->is_null()) {
        if (!rect->is_object()) return;
        const auto x = coordenada(*rect, "x"), y = coordenada(*rect, "y");
        const auto w = coordenada(*rect, "w"), h = coordenada(*rect, "h");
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
