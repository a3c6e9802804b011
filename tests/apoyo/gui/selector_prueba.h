#pragma once
// Waiting until GTK's file chooser shows a file the test chose in it.

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>

#include "esperar_bucle.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::prueba {

// Waits until `selector`, where `ruta` has just been chosen, reports a
// selection. The chooser selects it once it has read the folder, and its own
// start may drop the choice (on a busy machine it can come after it), so a
// choice not shown after a while is given again, waiting twice as long each
// time: asking too soon would restart the reading.
inline bool esperarQueMuestre(GtkFileChooser* selector, const std::filesystem::path& ruta) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const auto archivo = Ref<GFile>::adoptar(g_file_new_for_path(ruta.c_str()));
    auto paciencia = holgura(std::chrono::milliseconds(500));
    auto otraVez = std::chrono::steady_clock::now() + paciencia;
    return esperarHasta([&] {
        if (g_list_model_get_n_items(Ref<GListModel>::adoptar(gtk_file_chooser_get_files(selector)).get()) > 0)
            return true;
        if (std::chrono::steady_clock::now() >= otraVez) {
            gtk_file_chooser_set_file(selector, archivo.get(), nullptr);
            paciencia *= 2;
            otraVez = std::chrono::steady_clock::now() + paciencia;
        }
        return false;
    });
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace sorvenia::prueba
