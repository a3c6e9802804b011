#pragma once
// MarcoEditor: one open editor as its parts see it: the hub's model of the
// design (EditorModelo), the shared record of the design shown, the page,
// and the few calls by which one part's work reaches another's. Each part of
// EditorAbierto is a class of its own (`XxxEditor` in xxx_editor.h, a
// ParteEditor of parte_editor.h) made with the editor's MarcoEditor and
// owned by the editor; no part holds or names another. A part keeps the
// editor alive across its asynchronous steps with retener().
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "centro/agente.h"
#include "centro/editor_modelo.h"
#include "cuenta/json_valor.h"
#include "editor/gui/diseno_abierto.h"
#include "ias/ia.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class ProyectoAplicacion;
class WebVista;

class MarcoEditor : public EditorModelo {
public:
    // The design shown, which the parts read and update.
    virtual DisenoAbierto& diseno() = 0;
    // The editor has been closed: late answers are dropped.
    virtual bool cerrado() const = 0;
    // The page's web view while the editor keeps one.
    virtual WebVista* web() const = 0;
    // The editor as the hub and the job registry know it.
    EditorModelo& modelo() { return *this; }
    // Opens a link in the browser after the one link check (a link it
    // refuses is not opened and the page is told why); when no browser
    // opened it, the page shows the link to copy. True when a browser took it.
    virtual bool abrirEnlace(const std::string& url) = 0;
    // Holds the editor while an asynchronous step waits.
    virtual std::shared_ptr<MarcoEditor> retener() = 0;
    // Runs `accion` after `segundos`, unless the editor is gone or closed by
    // then.
    TareaLanzada mas(double segundos, std::function<void(MarcoEditor&)> accion);
    // Starts a part's task detached, holding the editor from now until the
    // task ends. A launched task first runs at the main loop's next turn,
    // and a part's coroutine reaches the part through `this`: the editor
    // that owns the part must still be there when it starts.
    template <class T>
    TareaLanzada lanzarRetenida(Tarea<T> tarea) {
        return lanzar([](std::shared_ptr<MarcoEditor>, Tarea<T> t) -> Tarea<void> {
            static_cast<void>(co_await std::move(t));
        }(retener(), std::move(tarea)));
    }

    // Loading (the editor walks its parts).
    // The newest document native code holds, saved or not: what a page
    // loaded again shows instead of asking the account.
    virtual std::optional<JSONValor> documentoEnMemoria() const = 0;
    // Changes taken back from a local copy as the design opens: the
    // autosave's pending document, uploaded once the page has it.
    virtual void recuperarCambios(JSONValor doc) = 0;
    // Every part's share of the load payload (ParteEditor::aportarCarga).
    virtual void aportarCarga(nlohmann::json& argumentos) = 0;
    // The design is in the page: every part's ParteEditor::alCargar.
    virtual void cargado() = 0;

    // Saving and publishing.
    // Saves before an action that needs the design's id (publishing, the
    // app project): waits for an upload under way, then uploads what is
    // pending; fails, with the reason for the user, only when the design
    // still has no id.
    virtual Tarea<Hecho> guardarAntesDePublicar() = 0;
    // The design was uploaded; `primeraVez` when that gave it its id. The
    // page's chats are then written under it and the publish menu's
    // destinations read again; the video studio keeps its project under
    // the id after every upload.
    virtual void subido(bool primeraVez) = 0;
    // The publish menu's destinations read from the account and sent to the
    // page; a failed read leaves the page as it was.
    virtual Tarea<void> leerDestinos() = 0;

    // The AI tools, the app project and the agent runs.
    // The AI tools found on this computer, once a search under way ends.
    virtual Tarea<std::vector<IA>> iasEncontradas() = 0;
    // The design's app project, if it has one.
    virtual std::shared_ptr<ProyectoAplicacion> proyectoApp() const = 0;
    // The design's app project, made on first use (the design saved first);
    // nothing when it cannot be made, and the page is told why.
    virtual Tarea<std::shared_ptr<ProyectoAplicacion>> asegurarProyectoApp(bool movil) = 0;
    // One agent run on the design (AgenteEditor::correr): its exit status,
    // or nothing when it was refused or could not start.
    virtual Tarea<std::optional<std::int32_t>> correrAgente(nlohmann::json pedido,
                                                            std::optional<Agente::DestinoVPS> vps) = 0;
    // An agent run starts: the video studio adds its sentence to `brief`;
    // true when the studio watches the run (a claude run on the design).
    virtual bool alEmpezarAgente(std::string& brief, bool claudeEnDiseno) = 0;
    // An agent run ended: after one on the app the panel runs it again;
    // after one the studio watched, the page reloads its scenes.
    virtual void alTerminarAgente(bool enApp, bool vigilado) = 0;

protected:
    ~MarcoEditor() override = default;
};

}  // namespace sorvenia
