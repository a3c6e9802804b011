#include "esperar_bucle.h"

#include <glib.h>

namespace sorvenia::prueba {

bool esperarHasta(const std::function<bool()>& condicion, std::chrono::milliseconds limite,
                  const char* archivo, unsigned linea) {
    const auto fin = std::chrono::steady_clock::now() + holgura(limite);
    // Wakes the blocking iteration now and then to look at the clock.
    const guint reloj = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // The condition is asked once per turn and its answer kept: a check
    // that looks at something passing (a picture of the window) must not
    // be asked again after it held.
    bool hecho = condicion();
    while (!hecho && std::chrono::steady_clock::now() < fin) {
        g_main_context_iteration(nullptr, TRUE);
        hecho = condicion();
    }
    g_source_remove(reloj);
    if (hecho) return true;
    avisarEsperaAgotada(limite, archivo, linea);
    return false;
}

void dejarCorrer(std::chrono::milliseconds tiempo) {
    const auto fin = std::chrono::steady_clock::now() + holgura(tiempo);
    const guint reloj = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (std::chrono::steady_clock::now() < fin) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(reloj);
}

}  // namespace sorvenia::prueba
