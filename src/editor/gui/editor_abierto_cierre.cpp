// How an editor ends: the page's back action, its screen going away (parked
// instead while an agent still works on it), and the one teardown, which
// walks the parts.

#include <gtk/gtk.h>

#include "centro/centro.h"
#include "centro/gui/aparcamiento.h"
#include "centro/trabajos.h"
#include "editor/gui/editor_abierto.h"
#include "navegacion/navegacion.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {

Tarea<void> EditorAbierto::salir() {
    const auto yo = shared_from_this();
    autoguardado_.pararTemporizador();
    // The app's local server goes with its design, and so does its preview.
    app_.alSalir();
    co_await autoguardado_.recogerCambio();
    autoguardado_.pararTemporizador();
    if (!errorCarga() && autoguardado_.docPendiente()) co_await autoguardado_.guardar(true);
    if (const auto nav = diseno_.nav.lock()) nav->fijarPantalla(Navegacion::Pantalla::inicio());
}

void EditorAbierto::alSalir() {
    if (cerrado_ || aparcado_) return;
    if (agente_.enMarcha() && web()) {
        aparcar();
    } else {
        cerrar();
    }
}

// The page moves off-screen and keeps running for the agent; tool calls
// without a route key no longer reach it.
void EditorAbierto::aparcar() {
    aparcado_ = true;
    js("segundoPlano", {{"si", true}});
    auto& centro = Centro::compartido();
    if (centro.editor.lock().get() == &modelo()) centro.editor.reset();
    // Nobody sees the mirror off-screen; it comes back with the editor.
    movil_.alAparcar();
    GtkWidget* vista = web()->widget();
    Aparcamiento::compartido().aparcar(vista, gtk_widget_get_width(vista), gtk_widget_get_height(vista));
    if (!diseno_.id) {
        // A design never uploaded gets its id now, so its job can be opened
        // again from the home screen.
        autoguardado_.pararTemporizador();
        lanzar([](std::shared_ptr<EditorAbierto> m) -> Tarea<void> {
            co_await m->autoguardado_.guardar(false);
            if (Trabajos::compartido().info().contains(m->clave()))
                Trabajos::compartido().progreso(*m, std::nullopt, std::nullopt, std::nullopt);
        }(shared_from_this()));
    }
    // The job lists show that this design is no longer the one on screen.
    Trabajos::compartido().anunciar();
}

void EditorAbierto::volverDelAparcamiento() {
    aparcado_ = false;
    js("segundoPlano", {{"si", false}});
    movil_.alVolver();
}

void EditorAbierto::cerrarAparcado() { lanzar(esperarYCerrarAparcado()); }

Tarea<void> EditorAbierto::esperarYCerrarAparcado() {
    const auto yo = shared_from_this();
    auto& autoguardado = autoguardado_;
    co_await dormir(1.5);
    if (aparcado_ && !cerrado_ && !reservado_) co_await autoguardado.recogerCambio();
    while (aparcado_ && !cerrado_ && !reservado_) {
        if (autoguardado.docPendiente() && !autoguardado.guardando()) {
            co_await autoguardado.guardar(false);
            // A failed attempt is not repeated here: closing keeps the
            // document as a local copy and makes one last upload, instead of
            // retrying for as long as the application runs.
            if (autoguardado.ultimoFallido()) break;
            co_await dormir(0.5);
        } else if (autoguardado.guardando()) {
            co_await dormir(0.5);
        } else {
            break;
        }
    }
    if (aparcado_ && !agente_.enMarcha() && !reservado_) cerrar();
}

void EditorAbierto::cerrar() {
    if (cerrado_) return;
    cerrado_ = true;
    const std::shared_ptr<EditorModelo> yo = shared_from_this();  // the registry may hold the last other reference
    Trabajos::compartido().quitar(*this);
    // Each part stops what it runs for the page: the job list, the pending
    // upload's timer, the video player, the mobile builds and mirror, the
    // AI tools' turns and sign-in, the agent's process group. No build
    // command, mirror, device bridge server or tool of ours outlives the
    // design.
    for (ParteEditor& parte : partes()) parte.alCerrar();
    auto& centro = Centro::compartido();
    if (centro.editor.lock() == yo) centro.editor.reset();
    // The page may hold a last change; it is asked for it before it goes.
    std::unique_ptr<WebVista> pagina = carga_.soltarVista();
    if (!carga_.listo() || errorCarga()) pagina.reset();
    if (errorCarga()) return;
    autoguardado_.cerrarCon(std::move(pagina));
}

}  // namespace sorvenia
