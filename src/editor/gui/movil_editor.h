#pragma once
// MovilEditor: the open design's mobile panel. It keeps the mobile build
// object (Movil) of the design's app project, reused while the project's
// folder stays the same, and carries out the panel's actions: the toolchain
// summary, Android Studio, the Android build and the screen mirror. iPhone
// actions answer that they need a Mac. Every state of the panel goes to the
// page's "app" as {"movil": {...}}, made by mensajeMovil
// (aplicaciones/gui/mensajes_movil.h).
//
// Part of one EditorAbierto, which owns it (marco_editor.h); its actions
// are the app panel's "app" message's, the project is the frame's
// (proyectoApp). Closing the editor stops everything the panel started,
// parking it stops the mirror, and showing it again restarts the mirror that
// was on.

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "aplicaciones/movil.h"
#include "aplicaciones/proyecto_aplicacion.h"
#include "editor/gui/parte_editor.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class MarcoEditor;

class MovilEditor final : public ParteEditor {
public:
    explicit MovilEditor(MarcoEditor& marco) : marco_(marco) {}
    ~MovilEditor() override;
    MovilEditor(const MovilEditor&) = delete;
    MovilEditor& operator=(const MovilEditor&) = delete;

    // The mobile build object of `proyecto`: the kept one while its folder
    // is the project's, else a new one in its place (the old one is closed).
    const std::shared_ptr<Movil>& movilDe(const ProyectoAplicacion& proyecto);
    const std::shared_ptr<Movil>& movil() const { return movil_; }
    // The platform whose mirror the page shows.
    std::optional<Movil::Plataforma> espejoActivo() const { return espejoActivo_; }

    // The app panel's mobile actions ("movilEntorno", "androidStudio",
    // "compilar", "espejo", "espejoParar", and the iPhone ones).
    void registrar(MensajesEditor& mensajes) override;

    // The page's actions, each with its message; nothing happens without an
    // app project, and a malformed message is ignored.
    Tarea<void> entorno();
    Tarea<void> androidStudio();
    void compilar(const nlohmann::json& mensaje);
    void espejo(const nlohmann::json& mensaje);
    void pararEspejo();
    // "xcode", "simulador", "instalarXcode": iPhone work needs a Mac.
    void soloMac();

    // The editor was parked: its mirror stops (the platform is kept).
    void alAparcar();
    // The editor is shown again: the mirror that was on starts again.
    void alVolver();
    // The editor closes: the mirror, the build and their commands stop.
    void alCerrar() override;

private:
    // The plataforma of "compilar" and "espejo": "android", else the iPhone;
    // nothing for a message whose "plataforma" is not a text.
    static std::optional<Movil::Plataforma> plataformaDe(const nlohmann::json& mensaje);
    Movil* movilDelProyecto();

    MarcoEditor& marco_;
    std::shared_ptr<Movil> movil_;
    std::optional<Movil::Plataforma> espejoActivo_;
};

}  // namespace sorvenia
