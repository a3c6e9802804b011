#pragma once
// IAEditor: the AI tools of this computer as the open design uses them. The
// tools found are the run's shared state (ias/estado_ias.h): a detection is
// asked for when the design loads and again on the page's request, and the
// page's AI card follows every change of that state, whichever screen
// caused it. It asks the chosen tool for one-shot designs (the page's "ia":
// status lines and the page as it grows, then "respuestaIA") and signs a
// tool in (its login in a terminal of ours, the code the browser gives
// asked of the page through "elegirIA"). When a design opens, the page gets
// the tools found (ia_editor_carga.cpp) and the request the home screen left
// for a new design.
//
// Part of one EditorAbierto, which owns it (marco_editor.h); each
// asynchronous call holds the editor.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/gui/parte_editor.h"
#include "ias/estado_ias.h"
#include "ias/ia.h"
#include "ias/inicio_sesion.h"
#include "navegacion/navegacion.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class MarcoEditor;

class IAEditor final : public ParteEditor {
public:
    explicit IAEditor(MarcoEditor& marco);
    IAEditor(const IAEditor&) = delete;
    IAEditor& operator=(const IAEditor&) = delete;

    // ParteEditor: the page's "redetectarIAs", "modeloIA", "ia",
    // "iniciarSesionIA", "codigoIA" and "cancelarSesionIA"; the tools found
    // as the load payload's "ias" (null until a detection of the run has
    // ended, the list following once it does; a page loaded again searches
    // again); once the design is in the page, every change of the shared
    // state as "ias" and the home screen's pending request; closing stops
    // the design turns and the sign-in.
    void registrar(MensajesEditor& mensajes) override;
    void aportarCarga(nlohmann::json& argumentos) override;
    void alCargar() override;
    void alCerrar() override { parar(); }

    // The tools found on this computer, as last detected.
    const std::vector<IA>& ias() const { return EstadoIAs::compartido().ias(); }
    // Looks for the tools again.
    Tarea<void> detectar();
    // Starts looking for the tools in the background: opening a design
    // does not wait for it (each tool's login probe may take seconds).
    void empezarDeteccion() { EstadoIAs::compartido().pedir(); }
    // Whether a search is still running (ias() may then be out of date).
    bool detectando() const { return EstadoIAs::compartido().detectando(); }
    // Waits for the search under way, if any: what needs the tools (a
    // design turn, an agent run) asks this first.
    Tarea<void> detectadas() const { return EstadoIAs::compartido().detectadas(); }
    // The tools found, once a search under way has ended.
    Tarea<std::vector<IA>> encontradas();

    // The page's one-shot AI design ("ia"): one turn of the chosen tool,
    // its progress and partial page to the page, then "respuestaIA". The
    // turn is kept so that closing the editor stops it.
    void empezar(const nlohmann::json& mensaje);
    // The page's sign-in of an AI tool, the code it types, and its cancel.
    void iniciarSesion(const nlohmann::json& mensaje);
    void codigo(const nlohmann::json& mensaje);
    void cancelarSesion();
    // The running sign-in, if any.
    const std::shared_ptr<IAsLocales::Inicio>& inicioSesion() const { return inicioSesion_; }
    // Closing: the design turns and the sign-in stop with their tools.
    void parar();

    // The tool the page asked for among `ias` ("claude", "codex" or
    // "gemini"); without a name, the first signed-in tool, else the first.
    static std::optional<IA> iaPedida(const std::vector<IA>& ias, const std::optional<std::string>& nombre);
    // What the user is told when there is no AI tool at all: the sentence
    // the chat's card shows, word for word, so both say the same.
    static constexpr std::string_view textoNingunaIA =
        "No hay ninguna IA en este ordenador. Instala Claude Code, Codex o Gemini CLI y pulsa «Buscar de nuevo».";
    // What the user is told when iaPedida finds nothing.
    static std::string textoSinIA(const std::vector<IA>& ias, const std::optional<std::string>& nombre);

private:
    // The page gets the tools as the shared state holds them now.
    void enviarIAs();
    Tarea<void> redetectar();
    Tarea<void> trasDetectar(std::optional<Navegacion::Pendiente> pendiente);
    void enviarPendiente(Navegacion::Pendiente pendiente);
    Tarea<void> disenar(nlohmann::json mensaje);
    Tarea<void> finDeSesion(std::string ia, bool sesion);

    MarcoEditor& marco_;
    EstadoIAs::Suscripcion suscripcion_;
    // The AI design turns under way, and the sign-in of an AI tool.
    std::vector<TareaLanzada> turnos_;
    std::shared_ptr<IAsLocales::Inicio> inicioSesion_;
    // The page has had its design once: a later load is the page loaded
    // again.
    bool cargadaUnaVez_ = false;
    // The design is in the page, which takes every change of the tools.
    bool paginaLista_ = false;
    // The shared state's version the page was last given.
    std::uint64_t versionEnviada_ = 0;
};

}  // namespace sorvenia
