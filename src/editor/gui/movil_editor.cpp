// The mobile panel on the editor's side.

#include "editor/gui/movil_editor.h"

#include <string>
#include <variant>

#include "aplicaciones/gui/mensajes_movil.h"
#include "editor/gui/marco_editor.h"

namespace sorvenia {

// Closing here stops whatever the kept Movil still runs when the panel is destroyed, independently
// of alCerrar.
MovilEditor::~MovilEditor() {
    if (movil_) movil_->cerrar();
}

const std::shared_ptr<Movil>& MovilEditor::movilDe(const ProyectoAplicacion& proyecto) {
    // The Movil is kept while the project's folder is unchanged; a project in another folder gets
    // a fresh one, so states of the old project never reach the page.
    if (movil_ && movil_->carpeta() == proyecto.carpeta()) return movil_;
    // Another project takes the panel: what the old one started stops.
    if (movil_) movil_->cerrar();
    movil_ = Movil::crear(proyecto.carpeta());
    const std::weak_ptr<MarcoEditor> debil = marco_.retener();
    // The callback holds `this` plus a weak pointer to the frame, and drops every state once the
    // frame is gone or closed, so a late build result never touches a dead page.
    movil_->fijarEnviar([this, debil](const EstadoMovil& estado) {
        const auto editor = debil.lock();
        if (!editor || editor->cerrado()) return;
        // A build that ends well starts the mirror: the page shows it, and
        // it comes back with the editor.
        if (const auto* fin = std::get_if<EstadoMovil::Compilado>(&estado.valor); fin && fin->ok)
            espejoActivo_ = Movil::Plataforma::android;
        editor->js("app", mensajeMovil(estado));
    });
    return movil_;
}

// iPhone actions ("xcode", "simulador", "instalarXcode") all answer through soloMac; the two
// coroutine actions run retained by the frame.
void MovilEditor::registrar(MensajesEditor& mensajes) {
    using Json = nlohmann::json;
    mensajes.enAccion("app", "movilEntorno", [this](const Json&) { marco_.lanzarRetenida(entorno()); });
    mensajes.enAccion("app", "androidStudio", [this](const Json&) { marco_.lanzarRetenida(androidStudio()); });
    mensajes.enAccion("app", "compilar", [this](const Json& m) { compilar(m); });
    mensajes.enAccion("app", "espejo", [this](const Json& m) { espejo(m); });
    mensajes.enAccion("app", "espejoParar", [this](const Json&) { pararEspejo(); });
    for (const char* accion : {"xcode", "simulador", "instalarXcode"})
        mensajes.enAccion("app", accion, [this](const Json&) { soloMac(); });
}

// Null without an app project; otherwise movilDe creates or reuses the Movil, so the first action
// on a project is what builds it.
Movil* MovilEditor::movilDelProyecto() {
    const auto proyecto = marco_.proyectoApp();
    return proyecto ? movilDe(*proyecto).get() : nullptr;
}

// A missing "plataforma" means iPhone; a non-text one gives nothing, so the action is ignored; any
// text but "android" (say "web") also means iPhone.
std::optional<Movil::Plataforma> MovilEditor::plataformaDe(const nlohmann::json& mensaje) {
    const auto p = mensaje.find("plataforma");
    if (p == mensaje.end()) return Movil::Plataforma::ios;
    if (!p->is_string()) return std::nullopt;
    return p->get<std::string>() == "android" ? Movil::Plataforma::android : Movil::Plataforma::ios;
}

// `yo` keeps the frame alive across the await, and the closed check after it stops an answer to a
// page that went away meanwhile.
Tarea<void> MovilEditor::entorno() {
    const auto yo = marco_.retener();
    if (!movilDelProyecto()) co_return;
    const auto e = co_await Movil::entorno();
    if (!marco_.cerrado()) marco_.js("app", mensajeMovil({EstadoMovil::Entorno{e}}));
}

Tarea<void> MovilEditor::androidStudio() {
    const auto yo = marco_.retener();
    if (const auto movil = movilDelProyecto()) co_await movil->abrirAndroidStudio();
}

void MovilEditor::compilar(const nlohmann::json& mensaje) {
    const auto plataforma = plataformaDe(mensaje);
    if (!plataforma) return;
    if (const auto movil = movilDelProyecto()) movil->compilar(*plataforma);
}

void MovilEditor::espejo(const nlohmann::json& mensaje) {
    const auto plataforma = plataformaDe(mensaje);
    if (!plataforma) return;
    const auto movil = movilDelProyecto();
    if (!movil) return;
    // Only an Android mirror is remembered, so alVolver never restarts an iPhone one.
    if (*plataforma == Movil::Plataforma::android) espejoActivo_ = plataforma;
    movil->empezarEspejo(*plataforma);
}

void MovilEditor::pararEspejo() {
    // Uses movil_ directly, not movilDelProyecto, so stopping never creates a Movil.
    espejoActivo_.reset();
    if (movil_) movil_->pararEspejo();
}

void MovilEditor::soloMac() {
    if (marco_.proyectoApp()) marco_.js("app", mensajeMovil({EstadoMovil::Aviso{std::string(Movil::textoSoloMac)}}));
}

void MovilEditor::alAparcar() {
    // espejoActivo_ is left as it is, which is what lets alVolver restart the same platform.
    if (movil_) movil_->pararEspejo();
}

void MovilEditor::alVolver() {
    if (!espejoActivo_) return;
    if (const auto movil = movilDelProyecto()) movil->empezarEspejo(*espejoActivo_);
}

void MovilEditor::alCerrar() {
    espejoActivo_.reset();
    if (movil_) movil_->cerrar();
}

}  // namespace sorvenia
