// How an editor ends: the page's back action, its screen going away (parked
// instead while an agent still works on it), and the one teardown.

#include "editor/gui/cierre_editor.h"

#include <gtk/gtk.h>

#include "centro/centro.h"
#include "centro/gui/aparcamiento.h"
#include "centro/trabajos.h"
#include "editor/gui/agente_editor.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/autoguardado_editor.h"
#include "editor/gui/carga_editor.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/movil_editor.h"
#include "editor/gui/video_editor.h"
#include "navegacion/navegacion.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {

Tarea<void> CierreEditor::salir() {
    const auto yo = editor_.retener();
    auto& autoguardado = editor_.autoguardado();
    autoguardado.pararTemporizador();
    // The app's local server goes with its design, and so does its preview.
    app_.alSalir();
    co_await autoguardado.recogerCambio();
    autoguardado.pararTemporizador();
    if (!editor_.errorCarga() && autoguardado.docPendiente()) co_await autoguardado.guardar(true);
    if (const auto nav = editor_.diseno().nav.lock()) nav->fijarPantalla(Navegacion::Pantalla::inicio());
}

void CierreEditor::alSalir() {
    if (cerrado_ || aparcado_) return;
    if (agente_.enMarcha() && editor_.web()) {
        aparcar();
    } else {
        cerrar();
    }
}

// The page moves off-screen and keeps running for the agent; tool calls
// without a route key no longer reach it.
void CierreEditor::aparcar() {
    aparcado_ = true;
    editor_.js("segundoPlano", {{"si", true}});
    auto& centro = Centro::compartido();
    if (centro.editor.lock().get() == &editor_.modelo()) centro.editor.reset();
    // Nobody sees the mirror off-screen; it comes back with the editor.
    movil_.alAparcar();
    GtkWidget* web = editor_.web()->widget();
    Aparcamiento::compartido().aparcar(web, gtk_widget_get_width(web), gtk_widget_get_height(web));
    if (!editor_.diseno().id) {
        // A design never uploaded gets its id now, so its job can be opened
        // again from the home screen.
        editor_.autoguardado().pararTemporizador();
        lanzar([](std::shared_ptr<MarcoEditor> m) -> Tarea<void> {
            co_await m->autoguardado().guardar(false);
            if (Trabajos::compartido().info().contains(m->clave()))
                Trabajos::compartido().progreso(*m, std::nullopt, std::nullopt, std::nullopt);
        }(editor_.retener()));
    }
    // The job lists show that this design is no longer the one on screen.
    Trabajos::compartido().anunciar();
}

void CierreEditor::volverDelAparcamiento() {
    aparcado_ = false;
    editor_.js("segundoPlano", {{"si", false}});
    movil_.alVolver();
}

void CierreEditor::cerrarAparcado() { lanzar(esperarYCerrarAparcado()); }

Tarea<void> CierreEditor::esperarYCerrarAparcado() {
    const auto yo = editor_.retener();
    auto& autoguardado = editor_.autoguardado();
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

void CierreEditor::cerrar() {
    if (cerrado_) return;
    cerrado_ = true;
    const std::shared_ptr<EditorModelo> yo = editor_.retener();  // the registry may hold the last other reference
    Trabajos::compartido().quitar(editor_);
    auto& carga = editor_.carga();
    carga.alCerrar();
    agente_.alCerrar();
    // No build command, mirror or device bridge server of ours outlives the
    // design.
    movil_.alCerrar();
    // A design turn or a sign-in left running would outlive its page.
    ia_.parar();
    editor_.video().alCerrar();
    auto& centro = Centro::compartido();
    if (centro.editor.lock() == yo) centro.editor.reset();
    auto& autoguardado = editor_.autoguardado();
    autoguardado.pararTemporizador();
    // The page may hold a last change; it is asked for it before it goes.
    std::unique_ptr<WebVista> pagina = carga.soltarVista();
    if (!carga.listo() || editor_.errorCarga()) pagina.reset();
    if (editor_.errorCarga()) return;
    autoguardado.alCerrar(std::move(pagina));
}

}  // namespace sorvenia
