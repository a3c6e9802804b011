#pragma once
// Choosing a file in GTK's file chooser as a person does: once it shows the
// folder it opened in and is not busy reading one.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "esperar_bucle.h"
#include "plataforma/gui/elegir_rutas.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::prueba {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
inline std::string rutaDe(GFile* archivo) {
    const TextoG ruta(archivo != nullptr ? g_file_get_path(archivo) : nullptr);
    return ruta ? ruta.get() : "(nada)";
}

// Chooses `ruta` in `selector` and waits until the chooser reports it
// selected. It is chosen only while the chooser shows a folder and is not
// reading one: choosing then would start a folder change that cancels the
// reading, and GTK's chooser answers a cancelled reading by moving to that
// folder's parent (dropping the choice) and showing an error window over
// itself. A choice the chooser still drops (its own start can move it) is
// given again, on the same terms, waiting twice as long each time.
inline ::testing::AssertionResult elegirEnSelector(GtkFileChooser* selector, const std::filesystem::path& ruta) {
    const auto archivo = Ref<GFile>::adoptar(g_file_new_for_path(ruta.c_str()));
    const auto carpeta = [&] { return Ref<GFile>::adoptar(gtk_file_chooser_get_current_folder(selector)); };
    const auto elegido = [&] { return Ref<GFile>::adoptar(gtk_file_chooser_get_file(selector)); };
    auto paciencia = holgura(std::chrono::milliseconds(500));
    auto otraVez = std::chrono::steady_clock::now();
    int veces = 0;
    const bool hecho = esperarHasta([&] {
        if (const auto actual = elegido(); actual && g_file_equal(actual.get(), archivo.get())) return true;
        if (std::chrono::steady_clock::now() < otraVez || !carpeta() || selectorOcupado(selector)) return false;
        gtk_file_chooser_set_file(selector, archivo.get(), nullptr);
        ++veces;
        otraVez = std::chrono::steady_clock::now() + paciencia;
        paciencia *= 2;
        return false;
    });
    if (hecho) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "elegido " << veces << " veces; carpeta: " << rutaDe(carpeta().get())
                                         << "; elegido: " << rutaDe(elegido().get())
                                         << (selectorOcupado(selector) ? "; leyendo una carpeta" : "");
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace sorvenia::prueba
