// The bounded reader of local JSON files over any bytes, under bounds the
// input chooses (its first two bytes: the nesting, modulo 40, then the
// share of the text allowed, 32 thirty-seconds less the byte modulo 32, so
// that "@" allows it all). What it reads must be what the unbounded parser reads from
// the same text, within both bounds; what it refuses must be not JSON, too
// long, or nested too deep by the bracket count outside strings (up to the
// first NUL byte, where the parser ends the text). The
// readable text written from a value must read back as that value, and never
// grow past four times the compact text plus 64 KiB.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comun/anidacion_json.h"
#include "comun/json_acotado.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia;
    if (largo < 2) return 0;
    const std::string_view texto(reinterpret_cast<const char*>(datos) + 2, largo - 2);
    const JsonAcotado::Limites limites{.bytes = texto.size() * (32u - datos[1] % 32u) / 32u,
                                       .profundidad = datos[0] % 40u};

    const auto leido = JsonAcotado::analizar(texto, limites);
    const auto completo = nlohmann::json::parse(texto, nullptr, false);
    const bool largoDeMas = texto.size() > limites.bytes;
    // The parser takes a NUL byte outside a string for the end of the text.
    const std::string_view hastaNul = texto.substr(0, texto.find('\0'));
    const bool hondoDeMas = !completo.is_discarded() && anidacionExcede(hastaNul, limites.profundidad);
    if (leido.has_value() != (!completo.is_discarded() && !largoDeMas && !hondoDeMas)) __builtin_trap();
    if (!leido) return 0;
    if (*leido != completo) __builtin_trap();

    const std::string legible = JsonAcotado::textoLegible(*leido);
    if (legible.size() > 4 * leido->dump().size() + 64 * 1024) __builtin_trap();
    if (nlohmann::json::parse(legible, nullptr, false) != *leido) __builtin_trap();
    return 0;
}
