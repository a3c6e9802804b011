// The bounded reader of local JSON files over any bytes, under bounds the
// input chooses (its first three bytes: the nesting, modulo 40; the share
// of the text's size allowed, 32 thirty-seconds less the byte modulo 32;
// and the same share of the most values a text of its size can hold, so
// that "@" allows it all). What it reads must be what the unbounded parser
// reads from the same text, within the bounds; what it refuses must be not
// JSON, too long, nested too deep by the bracket count outside strings, or
// of too many values by the comma count outside strings (both up to the
// first NUL byte, where the parser ends the text). The readable text written
// from a value must read back as that value, and never grow past four times
// the compact text plus 64 KiB.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comun/anidacion_json.h"
#include "comun/json_acotado.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia;
    if (largo < 3) return 0;
    const std::string_view texto(reinterpret_cast<const char*>(datos) + 3, largo - 3);
    const auto parte = [](std::size_t todo, std::uint8_t byte) { return todo * (32u - byte % 32u) / 32u; };
    const JsonAcotado::Limites limites{.bytes = parte(texto.size(), datos[1]),
                                       .profundidad = datos[0] % 40u,
                                       .valores = parte((texto.size() + 1) / 2, datos[2])};

    const auto leido = JsonAcotado::analizar(texto, limites);
    const auto completo = nlohmann::json::parse(texto, nullptr, false);
    const bool largoDeMas = texto.size() > limites.bytes;
    // The parser takes a NUL byte outside a string for the end of the text.
    const std::string_view hastaNul = texto.substr(0, texto.find('\0'));
    const bool hondoDeMas = !completo.is_discarded() && anidacionExcede(hastaNul, limites.profundidad);
    const bool muchosDeMas = !completo.is_discarded() && valoresExceden(hastaNul, limites.valores);
    if (leido.has_value() != (!completo.is_discarded() && !largoDeMas && !hondoDeMas && !muchosDeMas)) __builtin_trap();
    if (!leido) return 0;
    if (*leido != completo) __builtin_trap();

    const std::string legible = JsonAcotado::textoLegible(*leido);
    if (legible.size() > 4 * leido->dump().size() + 64 * 1024) __builtin_trap();
    if (nlohmann::json::parse(legible, nullptr, false) != *leido) __builtin_trap();
    return 0;
}
