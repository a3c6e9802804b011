/*
 * Reads the wait factor from the environment once, into a function-local static, and applies it to
 * limits in milliseconds and in seconds. The message for a spent wait prints the time actually
 * waited beside the unscaled limit and the factor.
 */
#include "espera.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace sorvenia::prueba {

namespace {
constexpr double factorPorDefecto = 4;
}

double factorEspera() {
    static const double factor = [] {
        const char* texto = std::getenv("SORVENIA_ESPERA_FACTOR");
        // Unset or empty gives the default of 4.
        if (texto == nullptr || *texto == '\0') return factorPorDefecto;
        // A decimal point whatever the locale.
        const std::string_view valor(texto);
        double leido = 0;
        const auto [fin, error] = std::from_chars(valor.data(), valor.data() + valor.size(), leido);
        // The whole text must parse, with nothing after the number, and lie in (0, 1000]: "2.5"
        // gives 2.5, while "2.5x", "0" or "-1" fall back to 4.
        return error == std::errc() && fin == valor.data() + valor.size() && leido > 0 && leido <= 1000
                   ? leido
                   : factorPorDefecto;
    }();
    return factor;
}

std::chrono::milliseconds holgura(std::chrono::milliseconds limite) {
    // Multiplies in double milliseconds and then truncates: 1500 ms with factor 4 gives 6000 ms,
    // and 10 ms with factor 0.33 gives 3 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double, std::milli>(limite) * factorEspera());
}

double holguraSegundos(double segundos) { return segundos * factorEspera(); }

void avisarEsperaAgotada(std::chrono::milliseconds limite, const char* archivo, unsigned linea) {
    // A 15 s limit with factor 4 prints "(60.0 s; límite 15.0 s × factor 4)".
    std::fprintf(stderr, "%s:%u: la espera acabó sin que llegara lo esperado (%.1f s; límite %.1f s × factor %g)\n",
                 archivo, linea, std::chrono::duration<double>(holgura(limite)).count(),
                 std::chrono::duration<double>(limite).count(), factorEspera());
}

}  // namespace sorvenia::prueba
