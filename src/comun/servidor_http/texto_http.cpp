/*
 * Text helpers for the HTTP framing. It splits text on a separator while skipping empty pieces, or
 * picks one piece without building the list. It compares text in any ASCII case against a
 * lower-case pattern and checks for pure ASCII. It trims either HTTP blanks alone or tab and the
 * Unicode space separators, matched as UTF-8 byte sequences.
 */
#include "comun/servidor_http/texto_http.h"

#include <algorithm>
#include <array>

namespace sorvenia {
namespace {

// The UTF-8 forms of tab and of the space separators.
constexpr std::array<std::string_view, 18> espacios = {"\t",           " ",
                                                       "\xC2\xA0",     "\xE1\x9A\x80",
                                                       "\xE2\x80\x80", "\xE2\x80\x81",
                                                       "\xE2\x80\x82", "\xE2\x80\x83",
                                                       "\xE2\x80\x84", "\xE2\x80\x85",
                                                       "\xE2\x80\x86", "\xE2\x80\x87",
                                                       "\xE2\x80\x88", "\xE2\x80\x89",
                                                       "\xE2\x80\x8A", "\xE2\x80\xAF",
                                                       "\xE2\x81\x9F", "\xE3\x80\x80"};

// Gives the byte length of the listed separator that starts the text, or 0 when none does, which
// ends the trimming loop that calls it.
std::size_t espacioAlPrincipio(std::string_view t) {
    for (auto e : espacios)
        if (t.starts_with(e)) return e.size();
    return 0;
}

std::size_t espacioAlFinal(std::string_view t) {
    for (auto e : espacios)
        if (t.ends_with(e)) return e.size();
    return 0;
}

}  // namespace

// An empty separator is handled apart because find would keep returning `desde` and the loop would
// never advance.
std::vector<std::string_view> partir(std::string_view texto, std::string_view separador) {
    std::vector<std::string_view> piezas;
    if (separador.empty()) {
        if (!texto.empty()) piezas.push_back(texto);
        return piezas;
    }
    std::size_t desde = 0;
    while (desde <= texto.size()) {
        // find gives npos after the last separator, and the min clamps it to the end. Then desde
        // passes size and the loop stops. Example with "a,,b" and ",": pieces "a" (0..1), nothing
        // (2..2), "b" (3..4), then desde is 5 and the loop stops.
        const std::size_t hasta = std::min(texto.find(separador, desde), texto.size());
        if (hasta > desde) piezas.push_back(texto.substr(desde, hasta - desde));
        desde = hasta + separador.size();
    }
    return piezas;
}

std::optional<std::string_view> parte(std::string_view texto, std::string_view separador, std::size_t indice) {
    if (separador.empty()) {
        if (indice == 0 && !texto.empty()) return texto;
        return std::nullopt;
    }
    std::size_t desde = 0;
    // Same walk as partir, counting down `indice` only on non-empty pieces, so indices agree with
    // partir's list.
    while (desde <= texto.size()) {
        const std::size_t hasta = std::min(texto.find(separador, desde), texto.size());
        if (hasta > desde) {
            if (indice == 0) return texto.substr(desde, hasta - desde);
            --indice;
        }
        desde = hasta + separador.size();
    }
    return std::nullopt;
}

bool igualSinCaso(std::string_view texto, std::string_view minusculas) {
    return texto.size() == minusculas.size() && empiezaSinCaso(texto, minusculas);
}

bool empiezaSinCaso(std::string_view texto, std::string_view minusculas) {
    if (texto.size() < minusculas.size()) return false;
    for (std::size_t i = 0; i < minusculas.size(); ++i) {
        const char c = texto[i];
        // Only `texto` is folded to lower case, so an upper-case letter in `minusculas` can never
        // match.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != minusculas[i]) return false;
    }
    return true;
}

bool soloAscii(std::string_view texto) {
    for (const char c : texto)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string_view recortarBlancos(std::string_view texto) {
    while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t')) texto.remove_prefix(1);
    while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\t')) texto.remove_suffix(1);
    return texto;
}

// Repeats because separators may stack, e.g. U+00A0 then a space strips 2 bytes, then 1.
std::string_view recortarEspacios(std::string_view texto) {
    while (const std::size_t n = espacioAlPrincipio(texto)) texto.remove_prefix(n);
    while (const std::size_t n = espacioAlFinal(texto)) texto.remove_suffix(n);
    return texto;
}

}  // namespace sorvenia
