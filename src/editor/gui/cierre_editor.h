#pragma once
// CierreEditor: how an editor ends. The page's back action saves and goes
// home; the editor's screen going away closes it, or parks it while its
// agent still works on the page (the page moves off-screen and keeps
// running, and is closed once the agent is done and everything is
// uploaded); and the one teardown, after which late answers are dropped.
//
// Part of one EditorAbierto, which owns it (marco_editor.h); each
// asynchronous step holds the editor.

#include "plataforma/tarea.h"

namespace sorvenia {

class AgenteEditor;
class AppEditor;
class IAEditor;
class MovilEditor;
class MarcoEditor;

class CierreEditor {
public:
    // Closing stops the app's local server, the mobile builds and mirror,
    // the AI tools' turns and the agent's run.
    CierreEditor(MarcoEditor& editor, AppEditor& app, MovilEditor& movil, IAEditor& ia, AgenteEditor& agente)
        : editor_(editor), app_(app), movil_(movil), ia_(ia), agente_(agente) {}
    CierreEditor(const CierreEditor&) = delete;
    CierreEditor& operator=(const CierreEditor&) = delete;

    bool cerrado() const { return cerrado_; }
    // The user left the editor while its agent works.
    bool aparcado() const { return aparcado_; }

    // The page's back action: saves with a fresh thumbnail, then goes home.
    Tarea<void> salir();
    // The editor's screen went away.
    void alSalir();
    // A parked editor taken back by a new screen: its parked close must
    // leave it alone until the screen has bound it again.
    void reservar() { reservado_ = true; }
    void soltarReserva() { reservado_ = false; }
    // A parked editor shown again: its page comes back on screen.
    void volverDelAparcamiento();
    // Closes a parked editor once its agent has finished and everything is
    // uploaded.
    void cerrarAparcado();
    // The teardown: leaves the hub and the job registry, stops what runs
    // for the page, and hands the page's last change to the autosave.
    void cerrar();

private:
    void aparcar();
    Tarea<void> esperarYCerrarAparcado();

    MarcoEditor& editor_;
    AppEditor& app_;
    MovilEditor& movil_;
    IAEditor& ia_;
    AgenteEditor& agente_;
    bool cerrado_ = false;
    bool aparcado_ = false;
    bool reservado_ = false;
};

}  // namespace sorvenia
