#include "esperar_bucle.h"

#include <glib.h>

namespace sorvenia::prueba {

namespace {

// Runs the main context until `condicion` holds or `fin` passes; the
// condition is asked once per turn and its answer kept: a check that looks
// at something passing (a picture of the window) must not be asked again
// after it held.
bool iterarHastaFin(const std::function<bool()>& condicion, std::chrono::steady_clock::time_point fin) {
    // Wakes the blocking iteration now and then to look at the clock.
    const guint reloj = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool hecho = condicion();
    while (!hecho && std::chrono::steady_clock::now() < fin) {
        g_main_context_iteration(nullptr, TRUE);
        hecho = condicion();
    }
    g_source_remove(reloj);
    return hecho;
}

}  // namespace

bool esperarHasta(const std::function<bool()>& condicion, std::chrono::milliseconds limite,
                  const char* archivo, unsigned linea) {
    if (iterarHastaFin(condicion, std::chrono::steady_clock::now() + holgura(limite))) return true;
    avisarEsperaAgotada(limite, archivo, linea);
    return false;
}

void dejarCorrer(std::chrono::milliseconds tiempo) {
    iterarHastaFin([] { return false; }, std::chrono::steady_clock::now() + holgura(tiempo));
}

}  // namespace sorvenia::prueba
