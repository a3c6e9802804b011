#pragma once
// AutoguardadoEditor: the open design's autosave (autoguardado_editor.cpp).
// The page sends the whole document after each change; the newest one waits
// as the pending document and is uploaded a moment after the last change,
// one upload at a time, with a small thumbnail now and then. Each upload's
// document is first written to this computer as a local copy, which the
// upload's success removes again: a run killed or a server that never
// answers leaves the changes on disk, offered back at the next opening. A
// newer save made elsewhere, or the design deleted elsewhere, turn the
// design into a new one; a lost connection (no answer) and a server's
// passing trouble (429, 5xx) are retried; anything else is told to the user
// and the changes stay on this computer as a local copy. The page's status
// says «sin conexión» only when no answer arrived: when the account service
// answered with an error, it gives the service's reason.
// A copy that cannot be written (a full or read-only disk) is told to the
// user at once; while neither the account nor the disk holds the changes,
// they stay in memory and are tried again.
//
// Part of one EditorAbierto, which owns it (marco_editor.h): it answers the
// page's "cambio", uploads the changes taken back from a local copy once the
// design is in the page, and tells the frame of each upload (subido). The
// design's identity (id, version, ref, name, modification time) it uploads
// under is the shared record.
// Main thread only; each asynchronous call holds the editor.

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cuenta/json_valor.h"
#include "cuenta/registros.h"
#include "editor/gui/parte_editor.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Cuenta;
class MarcoEditor;
class WebVista;

class AutoguardadoEditor final : public ParteEditor {
public:
    explicit AutoguardadoEditor(MarcoEditor& editor) : editor_(editor) {}
    AutoguardadoEditor(const AutoguardadoEditor&) = delete;
    AutoguardadoEditor& operator=(const AutoguardadoEditor&) = delete;

    // The first mesa of the last posted document: the thumbnail's source.
    struct PrimeraMesa {
        std::string html;
        int w = 1440;
        int h = 900;
    };

    // The document last posted by the page and not yet saved.
    const std::optional<JSONValor>& docPendiente() const { return docPendiente_; }
    // The newest document native code holds, saved or not (the last change
    // taken in, or the changes taken back): what a page loaded again shows.
    const std::optional<JSONValor>& docActual() const { return docActual_; }
    bool guardando() const { return guardando_; }
    // Changes held nowhere but in memory: the last attempt to write them to
    // disk failed and the account does not have them yet.
    bool soloEnMemoria() const { return sinCopia_ && (docPendiente_ || docEnVuelo_); }
    // Writes the newest changes into `carpeta` instead of the copies'
    // folder: the last resort at quit. Gives the file written.
    Resultado<std::filesystem::path> copiaDeEmergencia(const std::filesystem::path& carpeta) const;
    const std::optional<PrimeraMesa>& primeraMesa() const { return primeraMesa_; }

    // ParteEditor: the page's "cambio"; once the design is in the page,
    // changes taken back from a local copy are uploaded; closing stops the
    // pending upload's timer.
    void registrar(MensajesEditor& mensajes) override;
    void alCargar() override;
    void alCerrar() override { pararTemporizador(); }

    // The page's change: the whole document becomes pending and is uploaded
    // 1.5 s after the last change (0.1 s for a design never uploaded).
    void cambio(const nlohmann::json& mensaje);
    // The page holds each change a moment before handing it over; before
    // quitting, leaving or closing, it is asked for what it holds, which
    // becomes the pending document. A page that does not answer within
    // segundosEntregarCambio() is given up on.
    Tarea<void> recogerCambio();
    // The page call that hands the held change over ({"doc", "nombre",
    // "primera"} as in "cambio", or null), and how long it is waited for.
    static constexpr const char* textoEntregarCambio =
        "return window.tarvel && window.tarvel.entregarCambio ? window.tarvel.entregarCambio() : null;";
    // The page call that hands the whole document over in the same form,
    // whether it changed or not (null while the page holds none).
    static constexpr const char* textoEntregarDocumento =
        "return window.tarvel && window.tarvel.entregarDocumento ? window.tarvel.entregarDocumento() : null;";
    // Two seconds. The test build scales it with its other waits: a busy
    // machine's web process can take longer to answer, and a test of the
    // hand-over at quitting would meet the give-up instead.
    static double segundosEntregarCambio();
    // What `pagina` hands over (`llamada`, one of the calls above), or
    // nothing when it holds nothing, fails, or does not answer in time.
    Tarea<std::optional<nlohmann::json>> entregaDe(WebVista& pagina, const char* llamada = textoEntregarCambio);
    // One upload attempt of the pending document; the outcome shows in the
    // page. `forzarMiniatura` draws a thumbnail even within 45 s of the last.
    Tarea<void> guardar(bool forzarMiniatura);
    // The hub's save (EditorModelo::guardarAhora).
    Tarea<bool> guardarAhora();
    // Saves before publishing or making the design's app, which need its
    // id: waits for an upload under way, then uploads what is pending. A
    // design never uploaded is uploaded whatever its state, with the whole
    // document the page shows: one just made from a template has changed
    // nothing, and still needs an id. Fails, with the reason to tell the
    // user, only when the design has no id even so; a design the account
    // already holds goes on under its id when its newest changes fail to go
    // up (the autosave keeps trying, and says so).
    Tarea<Hecho> guardarAntesDePublicar();

    // Stops the pending upload's timer (leaving, parking, closing).
    void pararTemporizador();
    // Changes taken back from a local copy when the design opens: they are
    // the pending document, uploaded once the page has them.
    void recuperar(JSONValor doc) {
        docActual_ = doc;
        docPendiente_ = std::move(doc);
    }
    // The last upload attempt failed (cleared by a success).
    bool ultimoFallido() const { return ultimoFallido_; }
    // The editor has closed, handing over its page (none when it was not
    // ready): the newest document is kept on disk first (an upload in
    // flight included: the application may quit before the last upload
    // ends; the upload that succeeds removes the copy again), then the page
    // is asked for its last change, and quitting waits until that is
    // uploaded.
    void cerrarCon(std::unique_ptr<WebVista> pagina);

private:
    void programarGuardado(double segundos);
    // Returns once the upload under way has ended, or after `segundos`.
    Tarea<void> esperarSubidaEnCurso(double segundos);
    // The teardown's asynchronous end: takes the page's last change, keeps
    // the newest document as a local copy and uploads it.
    Tarea<void> despedirse(std::unique_ptr<WebVista> pagina);
    Tarea<std::optional<std::string>> miniatura(bool forzar);
    // Takes the page's change in: false when the message is ignored.
    bool aceptarCambio(const nlohmann::json& mensaje);
    // A design never uploaded with nothing pending: the newest document
    // native code holds, else the whole one the page shows, becomes the
    // pending one.
    Tarea<void> pendienteDelDisenoEntero();
    // Why a design is still without an id after guardarAntesDePublicar's
    // upload: the account's answer when the upload failed.
    std::string motivoSinId() const;
    void alGuardar(const DisenoResumen& d, bool eraNuevo);
    void alFallarGuardado(std::exception_ptr error, JSONValor doc);
    // A conflict or a deleted design: the design becomes a new one (once)
    // and is saved again, at once the first time, later after a growing
    // pause.
    void comoDisenoNuevo(bool conflicto);
    void reintentarTrasRechazo();
    // The copies this editor's earlier names (id or ref) left behind, once
    // a later upload holds their changes.
    void borrarCopiasSuperadas(Cuenta& cuenta);
    // Writes the newest document (the pending one, else the one in flight)
    // as the local copy; false, with the user told at once, when it could
    // not be written.
    bool copiaDeLoPendiente();
    // A closed editor whose changes are only in memory tries again later;
    // it stays among the uploads quitting waits for meanwhile.
    void reintentarCerrado();

    MarcoEditor& editor_;
    // Between closing and the page's answer with its last change.
    bool despidiendose_ = false;
    std::optional<JSONValor> docPendiente_;
    std::optional<JSONValor> docActual_;
    // The document of the upload under way: kept until it ends, so that a
    // quit in the middle can still leave it on disk.
    std::optional<JSONValor> docEnVuelo_;
    // Set when the last upload attempt failed (cleared by a success).
    bool ultimoFallido_ = false;
    // What the last failed upload threw (cleared by a success).
    std::exception_ptr ultimoError_;
    // While guardarAntesDePublicar uploads a design without an id: a
    // failure is told by the action that waits for it, not by a notice of
    // the autosave as well.
    bool loCuentaQuienPublica_ = false;
    // Conflicts and deleted-design answers in a row, for the pause between
    // the saves they cause.
    int rechazosSeguidos_ = 0;
    // The last attempt to write a local copy failed (cleared by a copy
    // written, or by an upload that leaves nothing pending).
    bool sinCopia_ = false;
    // The last attempt to write a local copy failed, whatever the account
    // did since: the user has been told, and is told again only after a
    // copy has been written once more.
    bool copiaFallando_ = false;
    // The names (id, ref) this editor's design had before a conflict or a
    // deleted design made it a new one, and when the editor was made.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> nombresAnteriores_;
    std::chrono::system_clock::time_point creado_ = std::chrono::system_clock::now();
    std::optional<TareaLanzada> temporizador_;
    bool guardando_ = false;
    bool otraVez_ = false;
    // When the last thumbnail was drawn; none yet is as good as long ago.
    std::optional<std::chrono::steady_clock::time_point> ultimaMiniatura_;
    std::optional<PrimeraMesa> primeraMesa_;
};

}  // namespace sorvenia
