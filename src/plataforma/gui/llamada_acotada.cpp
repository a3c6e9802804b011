/*
 * Bounds a WebKit script call by racing WebKit's reply against a GLib timeout over one shared
 * LlamadaEnCurso. Whichever callback runs first hands its FinLlamada to the caller. Each callback
 * holds its own heap copy of the shared_ptr, so the state lives until both are done with it.
 */
#include "plataforma/gui/llamada_acotada.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace sorvenia {
namespace {

// Shared by WebKit's answer and the clock: the first to come ends the call.
struct LlamadaEnCurso {
    std::function<void(FinLlamada)> alAcabar;
    Ref<GCancellable> cancelable = Ref<GCancellable>::adoptar(g_cancellable_new());
    guint reloj = 0;

    void acabar(FinLlamada fin) {
        // Emptying alAcabar before calling it means a second ending, such as a late reply after
        // the timeout, calls nothing.
        if (const auto avisar = std::exchange(alAcabar, nullptr)) avisar(std::move(fin));
    }
};

using Compartida = std::shared_ptr<LlamadaEnCurso>;

void alResponder(GObject* fuente, GAsyncResult* resultado, gpointer datos) {
    // Owns the shared_ptr copy given to WebKit and frees it when this returns; GIO runs this
    // callback once, even after a cancel.
    const std::unique_ptr<Compartida> propia(static_cast<Compartida*>(datos));
    LlamadaEnCurso& llamada = **propia;
    GError* crudo = nullptr;
    FinLlamada fin;
    fin.valor = Ref<JSCValue>::adoptar(
        webkit_web_view_call_async_javascript_function_finish(comoG<WebKitWebView>(fuente), resultado, &crudo));
    fin.error.reset(crudo);
    // Removing the source makes GLib run soltarReloj, which drops the clock's copy; the zero keeps
    // it from being removed twice.
    if (llamada.reloj != 0) g_source_remove(std::exchange(llamada.reloj, 0U));
    llamada.acabar(std::move(fin));
}

gboolean alAgotarse(gpointer datos) {
    LlamadaEnCurso& llamada = **static_cast<Compartida*>(datos);
    llamada.reloj = 0;
    g_cancellable_cancel(llamada.cancelable.get());
    llamada.acabar(FinLlamada{.agotada = true});
    return G_SOURCE_REMOVE;
}

void soltarReloj(gpointer datos) { delete static_cast<Compartida*>(datos); }

guint milisegundos(double segundos) {
    // Rounds up so the limit never fires early, and clamps into guint: 0.0012 s gives 2 ms, and a
    // negative limit gives 0 ms.
    return static_cast<guint>(std::clamp(std::ceil(segundos * 1000), 0.0, static_cast<double>(G_MAXUINT)));
}

}  // namespace

void llamarConLimite(WebKitWebView* vista, const std::string& cuerpo, GVariant* argumentos, const std::string& mundo,
                     double segundos, std::function<void(FinLlamada)> alAcabar) {
    auto llamada = std::make_shared<LlamadaEnCurso>();
    llamada->alAcabar = std::move(alAcabar);
    // Infinity and NaN both fail isfinite, so no clock is set and only WebKit's reply ends the
    // call.
    if (std::isfinite(segundos))
        llamada->reloj = g_timeout_add_full(G_PRIORITY_DEFAULT, milisegundos(segundos), &alAgotarse,
                                            new Compartida(llamada), &soltarReloj);
    webkit_web_view_call_async_javascript_function(vista, cuerpo.c_str(), static_cast<gssize>(cuerpo.size()),
                                                   argumentos, mundo.empty() ? nullptr : mundo.c_str(), nullptr,
                                                   llamada->cancelable.get(), &alResponder, new Compartida(llamada));
}

}  // namespace sorvenia
