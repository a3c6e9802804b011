// The one reader of local JSON files (JsonAcotado::analizar) on a list of
// empty objects, 1 MB and 16 MB, beside nlohmann's own parser reading the
// same text into the same objects without bounds or callback; as a ratio.
// The bounds cost ours a fixed factor; that the factor stays the same from
// 1 MB to 16 MB is what this measures: a reader whose time grows faster
// than its text for objects (nlohmann's parser given a callback walks the
// enclosing list at the end of each object) shows a ratio that grows with
// the size. Ours reads under bounds that let every value in. Each takes
// turns with its peer over a few rounds, who goes first changing every
// round; the best round of each counts.
//
//   banco_json

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comun/json_acotado.h"

namespace {

using Reloj = std::chrono::steady_clock;
using sorvenia::JsonAcotado::Limites;

// Room for every value of the texts measured: only the parse is timed.
constexpr Limites holgados{.bytes = 64u << 20, .profundidad = 64, .valores = std::numeric_limits<std::size_t>::max()};

// A list of `elemento`, separated by commas, of about `bytes` bytes.
std::string lista(std::string_view elemento, std::size_t bytes) {
    std::string texto = "[";
    texto.reserve(bytes + elemento.size() + 2);
    while (texto.size() + elemento.size() + 1 < bytes) {
        if (texto.size() > 1) texto += ',';
        texto += elemento;
    }
    return texto + "]";
}

// Seconds to read `texto` into a list, with `leer`; negative when it was
// refused.
template <class Lector>
double segundos(const std::string& texto, Lector leer) {
    const auto inicio = Reloj::now();
    const bool lista = leer(texto);
    const double s = std::chrono::duration<double>(Reloj::now() - inicio).count();
    return lista ? s : -1;
}

bool nuestro(const std::string& texto) {
    const auto valor = sorvenia::JsonAcotado::analizar(texto, holgados);
    return valor && valor->is_array();
}

bool suyo(const std::string& texto) {
    const auto valor = nlohmann::json::parse(texto, nullptr, false);
    return valor.is_array();
}

double carga() {
    double c[3] = {};
    return getloadavg(c, 3) == 3 ? c[0] : -1;
}

}  // namespace

int main() {
    const double cargaInicio = carga();
    std::printf("%-8s %14s %14s %8s\n", "texto", "nuestro s", "nlohmann s", "ratio");
    double ratios[2] = {};
    int fila = 0;
    for (const std::size_t bytes : {std::size_t{1} << 20, std::size_t{16} << 20}) {
        const std::string objetos = lista("{}", bytes);
        double elNuestro = 1e9, par = 1e9;
        const int rondas = bytes > (1u << 20) ? 5 : 40;
        for (int ronda = 0; ronda < rondas; ++ronda) {
            // Who goes first changes every round: each reader frees its
            // objects before the other builds its own, and the allocator's
            // state one leaves behind must not fall on the same reader.
            double o = 0, p = 0;
            if (ronda % 2 == 0) {
                o = segundos(objetos, nuestro);
                p = segundos(objetos, suyo);
            } else {
                p = segundos(objetos, suyo);
                o = segundos(objetos, nuestro);
            }
            if (o < 0 || p < 0) {
                std::printf("%zu MB: rechazado\n", bytes >> 20);
                return 1;
            }
            elNuestro = std::min(elNuestro, o);
            par = std::min(par, p);
        }
        ratios[fila++] = elNuestro / par;
        std::printf("%5zu MB %14.4f %14.4f %8.2f\n", bytes >> 20, elNuestro, par, elNuestro / par);
    }
    std::printf("ratio a 16 MB / ratio a 1 MB: %.2f (lineal: cerca de 1)\n", ratios[1] / ratios[0]);
    std::printf("carga: %.2f → %.2f\n", cargaInicio, carga());
}
