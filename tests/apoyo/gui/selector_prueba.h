#pragma once
// Choosing a file in GTK's file chooser as a person does: once it shows the
// folder it opened in.

#include <gtk/gtk.h>

#include <filesystem>

#include "esperar_bucle.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::prueba {

// Chooses `ruta` in `selector` and waits until the chooser reports it
// selected. The choice waits until the chooser has read the folder it opened
// in: choosing sooner starts a folder change that cancels that reading, and
// GTK's chooser answers a cancelled reading by moving to that folder's
// parent (dropping the choice) and showing an error window over itself.
inline bool elegirEnSelector(GtkFileChooser* selector, const std::filesystem::path& ruta) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool abierto = esperarHasta(
        [&] { return static_cast<bool>(Ref<GFile>::adoptar(gtk_file_chooser_get_current_folder(selector))); });
    if (!abierto) return false;
    const auto archivo = Ref<GFile>::adoptar(g_file_new_for_path(ruta.c_str()));
    gtk_file_chooser_set_file(selector, archivo.get(), nullptr);
    return esperarHasta([&] {
        return g_list_model_get_n_items(Ref<GListModel>::adoptar(gtk_file_chooser_get_files(selector)).get()) > 0;
    });
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace sorvenia::prueba
