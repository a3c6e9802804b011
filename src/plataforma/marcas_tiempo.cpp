/*
 * Timing notes go into one function-local vector. marcar appends to it while the environment
 * switch is on, and tomar hands it over and leaves it empty.
 */
#include "plataforma/marcas_tiempo.h"

#include <chrono>
#include <cstdlib>
#include <utility>

namespace sorvenia::marcas {
namespace {

std::vector<Marca>& lista() {
    static std::vector<Marca> marcas;
    return marcas;
}

}  // namespace

bool activas() {
    // The variable is read once, on the first call, so setting it later in the run changes
    // nothing.
    static const bool si = std::getenv("SORVENIA_MARCAS_TIEMPO") != nullptr;
    return si;
}

void marcar(std::string_view paso) {
    if (!activas()) return;
    const auto ahora = std::chrono::system_clock::now().time_since_epoch();
    lista().push_back({std::string(paso), std::chrono::duration<double, std::milli>(ahora).count()});
}

std::vector<Marca> tomar() { return std::exchange(lista(), {}); }

}  // namespace sorvenia::marcas
