#pragma once
// AppEditor: the open design's app panel. It keeps the design's app project
// (found when the design loads, or made on the page's request or an agent
// run on the app), runs the app and its tests on this computer, lays the
// running app's preview over the page, lists the servers a deployment can go
// to and deploys there one step at a time. The page's "app" message names
// the panel's action in its "accion"; every message for the panel goes to
// the page's "app". Nothing happens for a design without a project.
//
// Part of one EditorAbierto, which owns it (marco_editor.h); each
// asynchronous call holds the editor.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "aplicaciones/entorno_movil.h"
#include "aplicaciones/proyecto_aplicacion.h"
#include "editor/gui/parte_editor.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class MarcoEditor;
class VistaApp;

class AppEditor final : public ParteEditor {
public:
    explicit AppEditor(MarcoEditor& marco);
    ~AppEditor() override;
    AppEditor(const AppEditor&) = delete;
    AppEditor& operator=(const AppEditor&) = delete;

    // ParteEditor: the page's "vistaApp" and the panel's "app" actions
    // ("crear", "estado", the local run's, the deployment's); an action
    // nobody answers gets the panel's "not available" error. Once the design
    // is in the page, its project (alCargar below).
    void registrar(MensajesEditor& mensajes) override;

    // The design's app project: found when the design loads, or made by
    // asegurarProyecto.
    const std::shared_ptr<ProyectoAplicacion>& proyecto() const { return proyecto_; }
    // Once the design is in the page: the project kept for the design, or,
    // for a design from an app template, the page's offer to make one.
    void alCargar() override;
    // The page is being left: the app's local server goes with its design,
    // and so does its preview.
    void alSalir();
    // The project's summary again, for the page's "estado".
    void enviarResumen();

    // The design's app project, made on first use (the page's "crear", an
    // agent run on the app): the design is saved first so it has an id; the
    // page hears of the new project's summary, or why there is none.
    Tarea<std::shared_ptr<ProyectoAplicacion>> asegurarProyecto(bool movil);
    // The part of an agent's brief about a native mobile app: where each app
    // goes, how to build and show it with what this computer has, and the
    // order of work. One paragraph of Spanish sentences.
    static std::string encargoMovil(const EntornoMovil& entorno);

    // The local run and tests (app_editor.cpp): "vista" runs the app,
    // "parar" stops it and says so, "comprobar" runs its tests and then
    // sends the summary again, "navegador" opens its address and "finder"
    // shows its folder.
    Tarea<void> probarApp();
    void pararApp();
    Tarea<void> comprobarApp();
    void abrirAppEnNavegador();
    void mostrarCarpetaApp();
    // The deployment to a VPS (despliegue_editor.cpp), one step of
    // "estadoServidor", "plan", "desplegar" or "volver" with the page's
    // "servidor", "ip", "dominio" and "password": access to the server first
    // (the key installed with the password when it is not accepted), then
    // the deploy script over ssh; every phase and output line goes to the
    // page's "app". Nothing happens without a server and IP.
    Tarea<void> despliegue(std::string accion, nlohmann::json mensaje);
    // The servers a deployment can go to, for the page's "app"
    // {"servidores": [{"id", "nombre", "ip", "so"}]}: the account's VPSs, then
    // the customer's own. When the account cannot be asked, its own ones
    // still come, with the reason in "texto".
    Tarea<void> servidoresApp();
    // Adds one of the customer's own servers ("nombre", "ip" trimmed of
    // blanks): {"anadido": id}, or {"texto": why not}.
    void anadirVPSApp(const nlohmann::json& mensaje);
    // After an agent's turn on the app: the summary, then (when there is an
    // app to run and the editor is not parked) a new local run and the
    // summary again.
    Tarea<void> trasAgenteApp();
    // The page's "vistaApp": lays the running app's preview over the page at
    // "rect" ({"x", "y", "w", "h"}, page points), loading "url" when it is
    // another; a null rect hides it. Malformed messages are ignored.
    void colocarVistaApp(const nlohmann::json& mensaje);
    // The preview, once the page has asked for one.
    VistaApp* vistaApp() const { return vistaApp_.get(); }

private:
    // Takes `proyecto` as the design's project: its messages go to the
    // page's "app", and the page gets its first summary.
    void usarProyecto(std::shared_ptr<ProyectoAplicacion> proyecto, bool recienCreado = false);
    // asegurarProyecto's work once no other request is making the project.
    Tarea<std::shared_ptr<ProyectoAplicacion>> crearProyecto(bool movil);

    MarcoEditor& marco_;
    std::shared_ptr<ProyectoAplicacion> proyecto_;
    bool creandoProyecto_ = false;  // one creation at a time: a second request waits for it
    std::unique_ptr<VistaApp> vistaApp_;
};

}  // namespace sorvenia
