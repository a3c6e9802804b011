#pragma once
// EditorModelo: the model of one open design and of its editor page, on the
// main thread. This is the face it shows the hub, the job registry and the
// navigation: the hub hands it the agents' canvas tools, the registry keeps
// it alive while its agent works and finds it by route key.
//
// Instances are shared (the window's editor view, the job registry) and
// compared by identity.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Proceso;

class EditorModelo {
public:
    virtual ~EditorModelo() = default;
    EditorModelo(const EditorModelo&) = delete;
    EditorModelo& operator=(const EditorModelo&) = delete;

    // The editor's route key: the last segment of the MCP address its
    // agents are given, and the key of its job. Fixed for the model's life.
    virtual const std::string& clave() const = 0;
    // The design's id in the account; empty until it is first saved.
    virtual const std::optional<std::string>& id() const = 0;
    virtual const std::string& nombre() const = 0;
    // True once the page has received the design.
    virtual bool listo() const = 0;
    // Why the design could not be loaded into the page (a finished Spanish
    // sentence); such an editor never gets ready. Empty otherwise.
    virtual const std::optional<std::string>& errorCarga() const = 0;
    // True while the page runs off-screen because its agent outlived the
    // user's visit.
    virtual bool aparcado() const = 0;

    // Carries out one canvas tool on this design and gives its result
    // items. `externo` is the display name of the outside client for calls
    // that came through the bridge, empty for the application's own agents.
    // Never throws: failures are items with "error" true.
    virtual Tarea<nlohmann::json> herramienta(std::string nombre, nlohmann::json argumentos,
                                              std::optional<std::string> externo) = 0;

    // A new name for the design; the page is told, and the name travels
    // with the next upload.
    virtual void renombrar(std::string nombre) = 0;

    // Calls `window.tarvel.<funcion>(argumento)` in the page, fire and
    // forget; nothing happens while the page is not there.
    virtual void js(std::string funcion, nlohmann::json argumento) = 0;

    // Tears the editor down; later calls do nothing.
    virtual void cerrar() = 0;

    // Whether quitting must wait for this editor: it shows its design (no
    // load error) and holds changes not yet uploaded, is uploading, or its
    // page is still there and may hold a change it has not handed over.
    virtual bool porGuardar() const = 0;
    // The flush at quit: the page hands over any change it holds, then true
    // when nothing is left unsaved; what cannot be uploaded in time stays on
    // this computer as a local copy.
    virtual Tarea<bool> guardarAhora() = 0;
    // Changes held neither in the account nor on this computer's disk (the
    // local copy could not be written): quitting now would lose them.
    virtual bool soloEnMemoria() const { return false; }
    // The last resort for such changes at quit: writes them as a local copy
    // into `carpeta`, another folder than the copies' own. Gives the file.
    virtual Resultado<std::filesystem::path> copiaDeEmergencia(const std::filesystem::path& carpeta) {
        (void)carpeta;
        return Fallo{"No hay cambios que guardar.", "nada"};
    }
    // The process of the agent working on this design, while one runs
    // (the home screen stops it from the job list); none otherwise.
    virtual std::shared_ptr<Proceso> procesoAgente() const { return nullptr; }
    // Stops the agent working on this design, as the user's stop button does
    // (the chat then says the user stopped it); nothing when none runs.
    virtual void pararAgente() {}
    // True from the moment an agent run of this design is accepted until it
    // has ended; the application's limit of agents at once counts these.
    virtual bool agenteEnMarcha() const { return false; }

protected:
    EditorModelo() = default;
};

}  // namespace sorvenia
