#pragma once
// AgenteEditor: the agent runs on the open design. The user's own claude or
// codex works on the design through the hub, with the editor's route key in
// its MCP address; a run is one job of the registry, every event it reports
// becomes one message of the page's chat, and its session id is kept so
// that the next run with the same tool resumes the conversation. It also
// keeps the page's chats and those conversations.
//
// Part of one EditorAbierto, which owns it (marco_editor.h); each
// asynchronous call holds the editor. The tools found, the app project and
// what the video studio adds to a run come through the frame.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "centro/agente.h"
#include "centro/evento_agente.h"
#include "editor/gui/parte_editor.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class MarcoEditor;
class Proceso;

class AgenteEditor final : public ParteEditor {
public:
    // `lanzador` runs the agents (Agente::lanzar in the application); without
    // one, agent requests are refused. `alTerminar` runs after each run's end.
    AgenteEditor(MarcoEditor& marco, Agente::Lanzador lanzador, std::function<void()> alTerminar);
    AgenteEditor(const AgenteEditor&) = delete;
    AgenteEditor& operator=(const AgenteEditor&) = delete;

    // ParteEditor: the page's "agente", "pararAgente", "olvidarConversacion",
    // "guardarChats" (an array of objects, written under the design's id)
    // and "usarSesion" (an object of tool to session id); the design's
    // stored chats in the load payload; closing stops the agent's process
    // group.
    void registrar(MensajesEditor& mensajes) override;
    void aportarCarga(nlohmann::json& argumentos) override;
    void alCerrar() override;
    // The design was uploaded: after its first upload the page's chats are
    // written under its new id.
    void alSubir(bool primeraVez);

    // One agent run on this design, from the page's "agente" message
    // (`pedido`) or with a VPS to work on: refused when no tool fits, when
    // this design already has one running or when the application runs as
    // many as it allows; otherwise a job of the registry, every event in
    // the page's chat, and the job's end when the process ends. Returns when
    // the run is over: the process's exit status, or nothing when the run
    // was refused or could not start. A text "chat" in `pedido` shows in the
    // chat as the user's request. Never throws.
    Tarea<std::optional<std::int32_t>> correr(nlohmann::json pedido, std::optional<Agente::DestinoVPS> vps);
    // One event of the running agent as one message of the page's chat;
    // `ia` is the running tool's identifier ("claude", "codex", "gemini").
    void mostrarEvento(const EventoAgente& evento, const std::string& ia);
    // How many agents may work at once in the whole application.
    static constexpr int limiteAgentes = 4;
    // The page's stop: the agent's process group is stopped (also when the
    // process is reported only after the stop).
    void parar();
    // The running agent's process, held until the run ends.
    const std::shared_ptr<Proceso>& proceso() const { return proceso_; }
    bool enMarcha() const { return enMarcha_; }
    // A step's input as the chat gets it: every text value longer than 300
    // letters is cut to 300 and "…" follows; other values are unchanged.
    static nlohmann::json entradaParaChat(const nlohmann::json& entrada);

    // The page's chats, and each tool's conversation on this design.
    const std::vector<nlohmann::json>& chats() const { return chats_; }
    const std::map<std::string, std::string>& sesiones() const { return sesiones_; }

private:
    void errorEnChat(const std::string& texto);
    int agentesEnOtrosDisenos() const;
    Tarea<Resultado<std::int32_t>> ejecutar(Agente::PeticionAgente peticion, std::string ia);
    void finDeAgente(const Resultado<std::int32_t>& resultado);
    void terminarRun(std::optional<std::int32_t> codigo, std::optional<std::string> error);
    // An app run's target: the design's project (made when missing), the
    // design's pages written into it; nothing when there is no project.
    Tarea<std::optional<Agente::DestinoApp>> prepararApp(nlohmann::json pedido);
    // Whose conversation the design's runs are: the design's id, or this
    // editor's key while it has none; fixed at the first run.
    const std::string& conversacion();

    MarcoEditor& marco_;
    Agente::Lanzador lanzador_;
    std::function<void()> alTerminar_;
    std::shared_ptr<Proceso> proceso_;
    bool pararPedido_ = false;  // the user stopped this run
    bool enMarcha_ = false;
    // The running agent works on the app project (its session is the project's).
    bool trabajandoApp_ = false;
    std::map<std::string, std::string> sesiones_;
    std::vector<nlohmann::json> chats_;
    std::optional<std::string> conversacion_;
    // Why the running agent failed, from its last event.
    std::optional<std::string> motivoSalida_;
};

}  // namespace sorvenia
