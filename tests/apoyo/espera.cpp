#include "espera.h"

#include <cstdlib>
#include <string>

namespace sorvenia::prueba {

namespace {
constexpr double factorPorDefecto = 4;
}

double factorEspera() {
    static const double factor = [] {
        const char* texto = std::getenv("SORVENIA_ESPERA_FACTOR");
        if (texto == nullptr || *texto == '\0') return factorPorDefecto;
        char* fin = nullptr;
        const double leido = std::strtod(texto, &fin);
        return fin != texto && *fin == '\0' && leido > 0 && leido <= 1000 ? leido : factorPorDefecto;
    }();
    return factor;
}

std::chrono::milliseconds holgura(std::chrono::milliseconds limite) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double, std::milli>(limite) * factorEspera());
}

double holguraSegundos(double segundos) { return segundos * factorEspera(); }

}  // namespace sorvenia::prueba
