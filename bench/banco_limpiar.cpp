// Cleaning an AI tool's answer (the HTML fragment taken out, scripts and
// event handlers removed), in MB/s, beside a plain copy of the same bytes
// that looks at each "<" once, as a ratio. Done on every partial page a tool
// prints and on its whole answer, on the main thread: the ratio must stay
// the same from a small answer to one at the 4 MB limit, or a long answer
// would freeze the window. Each takes turns with its peer over a few rounds;
// the best round of each counts.
//
//   banco_limpiar

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "ias/limpiar.h"

namespace {

using Reloj = std::chrono::steady_clock;

// An answer of `bytes` of many small tags, with a script and a handler.
std::string respuesta(std::size_t bytes) {
    std::string r = "Aquí está la sección:\n```html\n<section onclick=\"x()\"><script>alert(1)</script>";
    while (r.size() < bytes) r += "<div class=\"tarjeta\"><h2>Brasas</h2><p>Cocina de mercado.</p></div>\n";
    return r + "</section>\n```\n";
}

// The peer: a copy that stops at every "<".
std::string copiaPlana(const std::string& texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const auto abre = texto.find('<', i + 1);
        const auto fin = abre == std::string::npos ? texto.size() : abre;
        salida.append(texto, i, fin - i);
        i = fin;
    }
    return salida;
}

template <class F>
double segundos(F&& f) {
    const auto inicio = Reloj::now();
    f();
    return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

}  // namespace

int main() {
    std::printf("%-10s %12s %12s %8s\n", "respuesta", "limpiar MB/s", "copia MB/s", "ratio");
    for (const std::size_t bytes : {std::size_t{64} << 10, std::size_t{1} << 20, std::size_t{4} << 20}) {
        const std::string texto = respuesta(bytes);
        double nuestro = 1e9, par = 1e9;
        std::size_t tamano = 0;
        for (int ronda = 0; ronda < 5; ++ronda) {
            nuestro = std::min(nuestro, segundos([&] { tamano += sorvenia::IAsLocales::limpiarSeguro(texto).size(); }));
            par = std::min(par, segundos([&] { tamano += copiaPlana(texto).size(); }));
        }
        const double mb = static_cast<double>(texto.size()) / 1e6;
        std::printf("%7zu KB %12.1f %12.1f %8.2f%s\n", bytes >> 10, mb / nuestro, mb / par, par / nuestro,
                    tamano == 0 ? " (vacío)" : "");
    }
}
