/*
 * Finds the window the channel acts on and applies size requests to it. ventanaPrincipal prefers
 * the application's active window and falls back to the first shown top-level window that has a
 * child. ventanasMostradas supplies that order. mirarTamano leaves "ventana.tamano" in place until
 * such a window exists, so the request is retried on a later check.
 */
#include "app/canal_pruebas/ventana_canal.h"

#include "app/canal_pruebas/archivos_canal.h"
#include "app/canal_pruebas/orden_canal.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::CanalPruebas {

GtkWindow* ventanaPrincipal() {
    GApplication* app = g_application_get_default();
    if (app != nullptr && g_type_check_instance_is_a(comoG<GTypeInstance>(app), gtk_application_get_type())) {
        GtkWindow* activa = gtk_application_get_active_window(comoG<GtkApplication>(app));
        if (activa != nullptr && gtk_window_get_child(activa) != nullptr) return activa;
    }
    for (GtkWindow* ventana : ventanasMostradas())
        if (gtk_window_get_child(ventana) != nullptr) return ventana;
    return nullptr;
}

std::vector<GtkWindow*> ventanasMostradas() {
    std::vector<GtkWindow*> mostradas;
    GListModel* ventanas = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(ventanas); ++i) {
        // g_list_model_get_item returns a new reference, which adoptar releases at the end of the
        // iteration. The pointer kept stays usable because GTK's top-level list holds the window.
        const auto ventana = Ref<GtkWindow>::adoptar(comoG<GtkWindow>(g_list_model_get_item(ventanas, i)));
        if (gtk_widget_get_visible(comoG<GtkWidget>(ventana.get()))) mostradas.push_back(ventana.get());
    }
    return mostradas;
}

void mirarTamano() {
    const auto archivo = enCarpeta("ventana.tamano");
    const auto peticion = leerPeticion(archivo);
    if (!peticion) return;
    GtkWindow* ventana = ventanaPrincipal();
    if (ventana == nullptr) return;  // waits for a window
    // Removed before the text is parsed, so a request of the wrong form is consumed too.
    borrar(archivo);
    // A shown GTK 4 window takes its default size as its new size.
    if (const auto tamano = tamanoPedido(*peticion))
        gtk_window_set_default_size(ventana, tamano->first, tamano->second);
}

}  // namespace sorvenia::CanalPruebas
