/*
 * Walks RE2 matches by calling Match on the whole text from a start offset, so anchors and word
 * boundaries still see the bytes before that offset. coincidencias repeats the search from the end
 * of each match.
 */
#include "comun/coincidencias.h"

#include <re2/re2.h>

namespace sorvenia {
namespace {

std::string_view vista(re2::StringPiece p) { return {p.data(), p.size()}; }

std::optional<Coincidencia> buscarDesde(const RE2& patron, std::string_view texto, std::size_t desde) {
    if (desde > texto.size()) return std::nullopt;
    re2::StringPiece grupos[2];
    // Group 1 is asked for only when the pattern has one; otherwise grupos[1] stays an empty
    // piece.
    const int cuantos = patron.NumberOfCapturingGroups() >= 1 ? 2 : 1;
    const re2::StringPiece todo(texto.data(), texto.size());
    if (!patron.Match(todo, desde, texto.size(), RE2::UNANCHORED, grupos, cuantos)) return std::nullopt;
    const auto inicio = static_cast<std::size_t>(grupos[0].data() - texto.data());
    return Coincidencia{inicio, vista(grupos[0]), vista(grupos[1])};
}

// Past an empty match at `fin`: the next byte, or for a UTF-8 pattern the
// next whole character, so no search starts inside one.
std::size_t pasarVacia(const RE2& patron, std::string_view texto, std::size_t fin) {
    // At the text's end this steps past it, and buscarDesde then returns nothing, which ends the
    // walk. For example, an empty match at 3 followed by bytes C3 A9 moves to 5.
    std::size_t siguiente = fin + 1;
    if (patron.options().encoding() == RE2::Options::EncodingUTF8)
        while (siguiente < texto.size() && (static_cast<unsigned char>(texto[siguiente]) & 0xC0U) == 0x80U) ++siguiente;
    return siguiente;
}

}  // namespace

std::vector<Coincidencia> coincidencias(const RE2& patron, std::string_view texto) {
    std::vector<Coincidencia> todas;
    std::size_t desde = 0;
    while (auto c = buscarDesde(patron, texto, desde)) {
        desde = c->todo.empty() ? pasarVacia(patron, texto, c->fin()) : c->fin();
        todas.push_back(*c);
    }
    return todas;
}

std::optional<Coincidencia> primeraCoincidencia(const RE2& patron, std::string_view texto) {
    return buscarDesde(patron, texto, 0);
}

}  // namespace sorvenia
