// The autosave's steps: taking a change in, the timer, one upload at a
// time with its thumbnail, and what each kind of failure leads to.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "centro/editor_modelo.h"
#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "cuenta/error_api.h"
#include "editor/gui/autoguardado_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/renderizador.h"
#include "editor/nombres_editor.h"
#include "editor/subidas_finales.h"
#include "plataforma/bandera_mientras.h"
#include "plataforma/cripto.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

constexpr double esperaConId = 1.5;
constexpr double esperaSinId = 0.1;
constexpr double esperaReintento = 8.0;
constexpr auto separacionMiniaturas = std::chrono::seconds(45);
// What the user is told after the reason a local copy failed.
constexpr const char* consejoSinCopia =
    " Los cambios siguen abiertos en el editor: no cierres el diseño ni salgas hasta que se guarden en tu cuenta.";
// How long publishing waits for an upload under way, looking every
// pausaSubida seconds.
constexpr double pausaSubida = 0.1;
constexpr double segundosSubidaAlPublicar = 30.0;
// How long quitting waits for an upload under way before it keeps the
// newest document as a local copy. The test build scales it with its other
// waits: on a busy machine the first upload's thumbnail alone can take
// longer, and a test of the upload at quitting would meet the copy instead.
constexpr double segundosSubidaEnCurso = 3.0;
// The pause before the n-th save in a row caused by a conflict or a deleted
// design: none for the first, then doubling up to a minute. A server that
// refuses every save is not asked again and again at once.
double pausaTrasRechazo(int seguidos) {
    if (seguidos <= 1) return 0;
    return std::min(60.0, std::ldexp(1.0, std::min(seguidos - 1, 6)));
}

// A side of the first mesa: a whole number that fits an int, else `defecto`.
int lado(const Json& primera, const char* clave, int defecto) {
    return static_cast<int>(
        Mensaje::enteroEntre(primera, clave, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
            .value_or(defecto));
}

std::optional<std::string> codigoAPI(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorAPI& e) {
        return e.codigo;
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the upload got no answer because the connection was lost: only
// then does the status say so. A connection refused because another
// account's program listened at the account's address got no answer either,
// but its sentence says why.
bool sinConexion(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorTransporte& e) {
        return e.fallo.codigo != "ajeno";
    } catch (...) {
        return false;
    }
}

}  // namespace

void AutoguardadoEditor::registrar(MensajesEditor& mensajes) {
    mensajes.en("cambio", [this](const Json& m) { cambio(m); });
}

void AutoguardadoEditor::alCargar() {
    if (!docPendiente_) return;
    editor_.js("estado", {{"guardado", "cambios recuperados: guardando…"}});
    lanzar(guardar(false));
}

void AutoguardadoEditor::cambio(const Json& m) {
    if (!aceptarCambio(m)) return;
    editor_.js("estado", {{"guardado", "cambios sin guardar"}});
    programarGuardado(editor_.diseno().id ? esperaConId : esperaSinId);
}

bool AutoguardadoEditor::aceptarCambio(const Json& m) {
    if (editor_.modelo().errorCarga() || !m.is_object()) return false;
    const auto doc = m.find("doc");
    if (doc == m.end() || doc->is_null()) return false;
    // A document JSON cannot hold (a number that is not finite) must never
    // replace the stored design: the change is dropped.
    auto valor = JSONValor::desde(*doc);
    if (!valor || valor->cadena() == "null") return false;
    docActual_ = *valor;
    docPendiente_ = std::move(*valor);
    if (const auto nombre = Mensaje::texto(m, "nombre")) editor_.diseno().nombre = nombreDiseno(*nombre);
    if (const Json* primera = Mensaje::objeto(m, "primera"))
        if (auto html = Mensaje::texto(*primera, "html"))
            primeraMesa_ = PrimeraMesa{std::move(*html), lado(*primera, "w", 1440), lado(*primera, "h", 900)};
    return true;
}

double AutoguardadoEditor::segundosEntregarCambio() { return 2.0 * ModoPrueba::factorEspera(); }

Tarea<std::optional<Json>> AutoguardadoEditor::entregaDe(WebVista& pagina, const char* llamada) {
    const auto respuesta = co_await conTiempoLimite(pagina.llamar(llamada), segundosEntregarCambio());
    if (!respuesta) {
        // Whatever the page held is not in what gets saved: said where a
        // lost change can be traced.
        std::fprintf(stderr, "sorvenia: la página de «%s» no ha entregado su último cambio en %.0f s.\n",
                     editor_.diseno().nombre.c_str(), segundosEntregarCambio());
        co_return std::nullopt;
    }
    if (!respuesta->ok()) co_return std::nullopt;
    co_return **respuesta;
}

Tarea<void> AutoguardadoEditor::recogerCambio() {
    const auto yo = editor_.retener();
    if (!editor_.web() || !editor_.modelo().listo() || editor_.modelo().errorCarga()) co_return;
    if (const auto entregado = co_await entregaDe(*editor_.web())) cambio(*entregado);
}

void AutoguardadoEditor::programarGuardado(double segundos) {
    pararTemporizador();
    // Nothing happens once the editor is gone or closed.
    temporizador_ = lanzar([](AutoguardadoEditor& yo, std::weak_ptr<MarcoEditor> debil, double s) -> Tarea<void> {
        co_await dormir(s);
        if (const auto m = debil.lock(); m && !m->cerrado()) lanzar(yo.guardar(false));
    }(*this, editor_.retener(), segundos));
}

void AutoguardadoEditor::pararTemporizador() {
    if (temporizador_) temporizador_->cancelar();
    temporizador_.reset();
}

Tarea<void> AutoguardadoEditor::guardar(bool forzarMiniatura) {
    const auto yo = editor_.retener();
    const auto cuenta = editor_.diseno().cuenta.lock();
    if (!cuenta || !docPendiente_) co_return;
    if (guardando_) {
        otraVez_ = true;
        co_return;
    }
    guardando_ = true;
    docEnVuelo_ = std::exchange(docPendiente_, std::nullopt);
    // On disk before it is sent: a run killed during the upload, or a server
    // that keeps the request open, must not leave the changes only in
    // memory. The upload's success removes this copy again.
    copiaDeLoPendiente();
    editor_.js("estado", {{"guardado", "guardando…"}});
    const auto imagen = co_await miniatura(forzarMiniatura);
    const bool eraNuevo = !editor_.diseno().id;
    try {
        const DisenoResumen d = co_await cuenta->guardar(editor_.diseno().id, editor_.diseno().nombre, *docEnVuelo_, imagen,
                                                         editor_.diseno().version, editor_.diseno().ref);
        alGuardar(d, eraNuevo);
        borrarCopiasSuperadas(*cuenta);
    } catch (...) {
        alFallarGuardado(std::current_exception(), *docEnVuelo_);
    }
    docEnVuelo_.reset();
    guardando_ = false;
    if (std::exchange(otraVez_, false)) {
        lanzar(guardar(false));
    } else if (editor_.cerrado() && !despidiendose_) {
        // A closed editor's last upload has ended: a newer change that came
        // meanwhile, or one that failed, stays on disk; when the disk will
        // not take it either, the editor keeps it and tries again.
        if (docPendiente_) copiaDeLoPendiente();
        if (soloEnMemoria()) {
            reintentarCerrado();
        } else {
            SubidasFinales::quitar(editor_.modelo());
        }
    }
}

void AutoguardadoEditor::cerrarCon(std::unique_ptr<WebVista> pagina) {
    copiaDeLoPendiente();
    if (!pagina && !docPendiente_ && !guardando_) return;
    // Quitting waits for this editor until its last change is uploaded.
    SubidasFinales::anotar(editor_.retener());
    despidiendose_ = true;
    lanzar(despedirse(std::move(pagina)));
}

Tarea<void> AutoguardadoEditor::despedirse(std::unique_ptr<WebVista> pagina) {
    const auto yo = editor_.retener();
    bool cambioNuevo = false;
    if (pagina) {
        const auto entregado = co_await entregaDe(*pagina);
        cambioNuevo = entregado && aceptarCambio(*entregado);
        if (cambioNuevo) copiaDeLoPendiente();
        pagina.reset();
    }
    despidiendose_ = false;
    // The last upload, unless the last attempt has just failed with nothing
    // new since: the copy on disk keeps that document for the next opening.
    const bool subir = docPendiente_ && (cambioNuevo || !ultimoFallido_);
    if (subir) co_await guardar(false);
    // An upload under way settles what follows when it ends.
    if (guardando_) co_return;
    if (!soloEnMemoria()) {
        SubidasFinales::quitar(editor_.modelo());
    } else if (!subir) {
        // Neither the account nor the disk took the changes: the editor
        // keeps them, quitting still waits for it, and it tries again.
        reintentarCerrado();
    }
}

void AutoguardadoEditor::reintentarCerrado() {
    lanzar([](AutoguardadoEditor& a, std::weak_ptr<MarcoEditor> debil) -> Tarea<void> {
        co_await dormir(esperaReintento);
        // The editor, which owns this autosave, is held from here on.
        const auto m = debil.lock();
        if (!m) co_return;
        if (!a.guardando_ && a.docPendiente_) co_await a.guardar(false);
    }(*this, editor_.retener()));
}

// The first mesa as a small JPEG, at most every 45 s unless forced. A
// render that fails only means no thumbnail this time.
Tarea<std::optional<std::string>> AutoguardadoEditor::miniatura(bool forzar) {
    const auto ahora = std::chrono::steady_clock::now();
    const bool toca = forzar || !ultimaMiniatura_ || ahora - *ultimaMiniatura_ > separacionMiniaturas;
    if (!primeraMesa_ || !toca) co_return std::nullopt;
    const PrimeraMesa mesa = *primeraMesa_;
    const double alto = std::trunc(mesa.w * 0.625);
    const auto bytes = co_await Renderizador::compartido().png(mesa.html, mesa.w, alto, 640, true, editor_.diseno().id);
    if (!bytes) co_return std::nullopt;
    ultimaMiniatura_ = std::chrono::steady_clock::now();
    co_return "data:image/jpeg;base64," + base64(*bytes);
}

void AutoguardadoEditor::alGuardar(const DisenoResumen& d, bool eraNuevo) {
    editor_.diseno().id = d.id;
    editor_.diseno().version = d.version;
    editor_.diseno().modificado = d.modificado;
    ultimoFallido_ = false;
    ultimoError_ = nullptr;
    rechazosSeguidos_ = 0;
    // The account holds the newest changes: nothing is only in memory.
    if (!docPendiente_) sinCopia_ = false;
    // What is kept under the design's id follows it (the chats, the video
    // project), and a design the account has just stored can now be asked
    // for the account's hostings, which it names only with a design.
    editor_.subido(eraNuevo);
    editor_.js("estado", {{"guardado", "guardado"}});
}

void AutoguardadoEditor::alFallarGuardado(std::exception_ptr error, JSONValor doc) {
    const auto codigo = codigoAPI(error);
    ultimoFallido_ = true;
    ultimoError_ = error;
    // A newer document that came in meanwhile is the one to keep.
    if (!docPendiente_) docPendiente_ = std::move(doc);
    // Nothing will try again for a closed editor: what failed stays on disk
    // (a conflict writes no copy by itself).
    if (editor_.cerrado()) copiaDeLoPendiente();
    if (codigo == "conflicto" || codigo == "no_existe") {
        comoDisenoNuevo(codigo == "conflicto");
        reintentarTrasRechazo();
    } else if (sinCopia_) {
        // Neither the account nor the disk has the changes: whatever the
        // account said, they are tried again while the editor is open.
        editor_.js("estado", {{"guardado", "sin guardar en ningún sitio: reintento"}, {"error", true}});
        if (!Cuenta::reintentable(error) && !loCuentaQuienPublica_)
            editor_.js("aviso", {{"texto", motivoNoGuardado(error)}});
        if (!editor_.cerrado()) programarGuardado(esperaReintento);
    } else if (Cuenta::reintentable(error)) {
        // Only an upload that got no answer lost the connection; a service
        // that answered with an error says why, and is asked again later
        // all the same (a busy or failing server may recover).
        editor_.js("estado",
                   {{"guardado", sinConexion(error) ? "sin conexión: reintento" : razonNoGuardado(error)}, {"error", true}});
        if (!editor_.cerrado()) programarGuardado(esperaReintento);
    } else {
        editor_.js("estado", {{"guardado", razonNoGuardado(error)}, {"error", true}});
        if (!loCuentaQuienPublica_) editor_.js("aviso", {{"texto", motivoNoGuardado(error)}});
    }
}

// Only a design the account knows can conflict or be deleted elsewhere: one
// that is already a new design keeps its name and ref, so that a server
// refusing every save neither lengthens the name with " (copia)" again and
// again nor leaves a local copy under a new ref at every attempt.
void AutoguardadoEditor::comoDisenoNuevo(bool conflicto) {
    if (!editor_.diseno().id) return;
    nombresAnteriores_.emplace_back(editor_.diseno().id, std::nullopt);
    nombresAnteriores_.emplace_back(std::nullopt, editor_.diseno().ref);
    editor_.diseno().id.reset();
    editor_.diseno().version.reset();
    editor_.diseno().modificado.reset();
    editor_.diseno().ref = DisenoAbierto::refNueva();
    if (conflicto) {
        editor_.diseno().nombre += " (copia)";
        editor_.js("estado",
                   {{"guardado", "cambiado en otro ordenador: guardo una copia"}, {"nombre", editor_.diseno().nombre}});
    } else {
        editor_.js("estado", {{"guardado", "borrado en otro sitio: lo guardo como diseño nuevo"}});
    }
}

void AutoguardadoEditor::reintentarTrasRechazo() {
    const double pausa = pausaTrasRechazo(++rechazosSeguidos_);
    if (pausa <= 0) {
        otraVez_ = true;
    } else if (!editor_.cerrado()) {
        programarGuardado(pausa);
    }
}

// The copies written under the names the design had before it became a new
// one hold changes this upload now holds too. Only copies written since this
// editor was made are its own: an older one may hold changes of another
// session that nobody has looked at yet.
void AutoguardadoEditor::borrarCopiasSuperadas(Cuenta& cuenta) {
    for (const auto& [id, ref] : std::exchange(nombresAnteriores_, {})) {
        const auto copia = cuenta.copiaLocal(id, ref);
        if (copia && copia->fecha >= creado_) cuenta.borrarCopiaLocal(id, ref);
    }
}

Tarea<Hecho> AutoguardadoEditor::guardarAntesDePublicar() {
    const auto yo = editor_.retener();
    // A new design's first upload may still be running: its id comes with
    // it.
    co_await esperarSubidaEnCurso(segundosSubidaAlPublicar);
    if (editor_.diseno().id && !docPendiente_) co_return hecho();
    if (!editor_.diseno().id && !docPendiente_) co_await pendienteDelDisenoEntero();
    pararTemporizador();
    {
        // A design without an id that fails to go up is told by the action
        // waiting for it; the autosave's own notice would say it twice.
        std::optional<BanderaMientras> publicando;
        if (!editor_.diseno().id) publicando.emplace(loCuentaQuienPublica_);
        co_await guardar(false);
    }
    if (editor_.diseno().id) co_return hecho();
    co_return Fallo{motivoSinId(), "sin_guardar"};
}

Tarea<void> AutoguardadoEditor::pendienteDelDisenoEntero() {
    // The page's document is the newest: it holds the change not yet handed
    // over, if any.
    if (editor_.web() && editor_.modelo().listo() && !editor_.modelo().errorCarga()) {
        const auto entregado = co_await entregaDe(*editor_.web(), textoEntregarDocumento);
        if (entregado && aceptarCambio(*entregado)) co_return;
    }
    if (!docPendiente_ && docActual_) docPendiente_ = docActual_;
}

std::string AutoguardadoEditor::motivoSinId() const {
    if (guardando_) return "El diseño aún se está guardando en tu cuenta: prueba otra vez en un momento.";
    if (ultimoError_) return motivoNoGuardado(ultimoError_);
    if (!editor_.diseno().cuenta.lock())
        return "No se guarda: no hay ninguna cuenta de Sorvenia conectada. Conéctala en Ajustes › Cuenta.";
    return "El diseño aún no se ha abierto del todo en el editor: prueba otra vez en un momento.";
}

Tarea<void> AutoguardadoEditor::esperarSubidaEnCurso(double segundos) {
    for (double esperado = 0; esperado < segundos && guardando_; esperado += pausaSubida) co_await dormir(pausaSubida);
}

Tarea<bool> AutoguardadoEditor::guardarAhora() {
    const auto yo = editor_.retener();
    if (editor_.modelo().errorCarga()) co_return true;
    // The timer's upload must not start while the page is asked: this call
    // uploads at once, and an upload already under way is waited for only
    // a moment.
    pararTemporizador();
    co_await recogerCambio();
    pararTemporizador();
    // Whatever happens next, the newest changes are already on disk.
    copiaDeLoPendiente();
    co_await esperarSubidaEnCurso(segundosSubidaEnCurso * ModoPrueba::factorEspera());
    if (docPendiente_ && !guardando_) co_await guardar(false);
    pararTemporizador();
    if (!docPendiente_ && !guardando_) co_return true;
    // Still in flight, or failed: the newest document stays as a local copy
    // (a later upload removes it). When the disk refuses it too, the quit
    // may be called off, and the editor goes on trying.
    if (!copiaDeLoPendiente() && !editor_.cerrado() && !guardando_) programarGuardado(esperaReintento);
    co_return false;
}

bool AutoguardadoEditor::copiaDeLoPendiente() {
    const auto cuenta = editor_.diseno().cuenta.lock();
    const auto& doc = docPendiente_ ? docPendiente_ : docEnVuelo_;
    if (!cuenta || !doc) return true;
    const auto escrita =
        cuenta->guardarCopiaLocal(editor_.diseno().id, editor_.diseno().nombre, *doc, editor_.diseno().ref,
                                  CopiaLocal::Base{editor_.diseno().version, editor_.diseno().modificado});
    if (escrita) {
        sinCopia_ = copiaFallando_ = false;
        return true;
    }
    sinCopia_ = true;
    // Told at once, once per run of failures: the user must not close the
    // design believing it is safe on this computer.
    if (!std::exchange(copiaFallando_, true))
        editor_.js("aviso", {{"texto", escrita.fallo().mensaje + consejoSinCopia}, {"error", true}});
    return false;
}

Resultado<std::filesystem::path> AutoguardadoEditor::copiaDeEmergencia(const std::filesystem::path& carpeta) const {
    const auto cuenta = editor_.diseno().cuenta.lock();
    const auto& doc = docPendiente_ ? docPendiente_ : docEnVuelo_;
    if (!cuenta || !doc) return Fallo{"No hay cambios que guardar.", "nada"};
    return cuenta->copias().guardarEn(carpeta, editor_.diseno().id, editor_.diseno().nombre, *doc, editor_.diseno().ref,
                                      CopiaLocal::Base{editor_.diseno().version, editor_.diseno().modificado});
}

}  // namespace sorvenia
