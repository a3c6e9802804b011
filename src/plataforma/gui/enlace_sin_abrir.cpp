/*
 * Tries the browser first; when it fails, starts a task that shows an alert with the link and
 * copies it if the user asks, and tells the caller false without waiting for the alert.
 */
#include "plataforma/gui/enlace_sin_abrir.h"

#include "plataforma/gui/alerta.h"
#include "plataforma/gui/portapapeles.h"
#include "plataforma/navegador.h"
#include "plataforma/objeto_g.h"
#include "plataforma/tarea.h"

namespace sorvenia {
namespace {

Tarea<void> ensenar(Ref<GtkWindow> padre, std::string url) {
    const auto boton = co_await alerta(padre.get(), "No se ha podido abrir el navegador.",
                                       "Copia el enlace y ábrelo en un navegador:\n" + url,
                                       {"Copiar enlace", "Cerrar"});
    // True only for the first button, "Copiar enlace"; an alert ended without a button gives
    // nothing, which never equals 0.
    if (boton == 0U) copiarAlPortapapeles(url);
}

}  // namespace

bool abrirOEnsenarEnlace(GtkWindow* padre, const std::string& url) {
    if (Navegador::abrir(url)) return true;
    // The task keeps its own reference to the parent while it waits; without one the alert has no
    // parent.
    lanzar(ensenar(padre != nullptr ? Ref<GtkWindow>::compartir(padre) : Ref<GtkWindow>(), url));
    return false;
}

}  // namespace sorvenia
