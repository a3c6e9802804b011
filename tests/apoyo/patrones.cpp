/*
 * Compiles the pattern anew with RE2 on each call and runs it over the text. One matcher,
 * encontrar, serves every entry point: anchored at both ends for the whole-text checks, unanchored
 * for a first match, and repeated from a moving start for the left-to-right scan that buscarTodas
 * and sustituir share. Each match is copied into owned strings, so no result points into RE2's
 * pieces once a call returns.
 */
#include "patrones.h"

#include <memory>
#include <stdexcept>

#include <re2/re2.h>

namespace sorvenia::prueba {
namespace {

std::unique_ptr<RE2> compilar(std::string_view patron) {
    // RE2::Quiet stops RE2 from logging the error itself; the error is carried in the exception
    // instead, beside the pattern.
    auto re = std::make_unique<RE2>(re2::StringPiece(patron.data(), patron.size()), RE2::Quiet);
    if (!re->ok()) throw std::invalid_argument("patrón no válido «" + std::string(patron) + "»: " + re->error());
    return re;
}

// One match of `re` in texto[desde, end), anchored as asked: its groups and
// where the whole match starts.
struct Hallazgo {
    std::size_t inicio = 0;
    Grupos grupos;
    std::size_t fin() const { return inicio + grupos[0].size(); }
};

std::optional<Hallazgo> encontrar(const RE2& re, std::string_view texto, std::size_t desde, RE2::Anchor ancla) {
    // One piece per capturing group plus piece [0] for the whole match: "<([a-z]+)([^>]*)>" has 2
    // groups, so 3 pieces.
    std::vector<re2::StringPiece> partes(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
    const re2::StringPiece todo(texto.data(), texto.size());
    // A start past the end gives no match, which is what ends the scan in hallazgos after an empty
    // match at the very end.
    if (desde > texto.size() ||
        !re.Match(todo, desde, texto.size(), ancla, partes.data(), static_cast<int>(partes.size())))
        return std::nullopt;
    // The pieces point into `texto`, so the match's offset is the distance of piece [0] from the
    // text's first byte.
    Hallazgo h{static_cast<std::size_t>(partes[0].data() - texto.data()), {}};
    h.grupos.reserve(partes.size());
    // A group that took no part has a null piece; it becomes "".
    for (const auto& parte : partes) h.grupos.emplace_back(parte.data() == nullptr ? "" : std::string(parte));
    return h;
}

// Past the character that starts at `i` (a whole UTF-8 sequence), so that
// an empty match moves on without splitting a character.
std::size_t siguiente(std::string_view texto, std::size_t i) {
    // Continuation bytes of UTF-8 look like 10xxxxxx. For "ñx" and "x?", the empty match at 0
    // moves on to 2, past both bytes of "ñ". "x" then matches at 2, and an empty match follows at
    // 3, giving 3 matches.
    ++i;
    while (i < texto.size() && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Every match left to right, none overlapping the one before; an empty one
// moves the search on by a whole character.
std::vector<Hallazgo> hallazgos(std::string_view texto, std::string_view patron) {
    const auto re = compilar(patron);
    std::vector<Hallazgo> todos;
    std::size_t desde = 0;
    while (auto h = encontrar(*re, texto, desde, RE2::UNANCHORED)) {
        // Without this step an empty match would be found again at the same place forever.
        desde = h->grupos[0].empty() ? siguiente(texto, h->fin()) : h->fin();
        todos.push_back(std::move(*h));
    }
    return todos;
}

std::optional<Grupos> grupos(std::optional<Hallazgo> h) {
    if (!h) return std::nullopt;
    return std::move(h->grupos);
}

}  // namespace

bool coincideEntero(std::string_view texto, std::string_view patron) { return gruposEntero(texto, patron).has_value(); }

std::optional<Grupos> gruposEntero(std::string_view texto, std::string_view patron) {
    // ANCHOR_BOTH makes the match span the text from its first byte to its last.
    return grupos(encontrar(*compilar(patron), texto, 0, RE2::ANCHOR_BOTH));
}

std::optional<Grupos> buscar(std::string_view texto, std::string_view patron) {
    return grupos(encontrar(*compilar(patron), texto, 0, RE2::UNANCHORED));
}

std::vector<Grupos> buscarTodas(std::string_view texto, std::string_view patron) {
    std::vector<Grupos> todas;
    for (auto& h : hallazgos(texto, patron)) todas.push_back(std::move(h.grupos));
    return todas;
}

std::string sustituir(std::string_view texto, std::string_view patron, std::string_view por) {
    std::string resultado;
    std::size_t copiado = 0;
    for (const auto& h : hallazgos(texto, patron)) {
        // Copies the gap before each match, then `por` byte for byte, with no expansion of "$0" or
        // "\1".
        resultado.append(texto.substr(copiado, h.inicio - copiado)).append(por);
        copiado = h.fin();
    }
    // The tail after the last match; with no match this is the whole text.
    return resultado.append(texto.substr(copiado));
}

std::string literal(std::string_view texto) { return RE2::QuoteMeta(re2::StringPiece(texto.data(), texto.size())); }

std::string itemDeUrl(std::string_view url, std::string_view nombre) {
    // "[?&]" keeps "xstate" from matching "state", and stopping at '#' keeps the fragment out. In
    // "?state=a#state=b" the first match gives "a".
    const auto m = buscar(url, "[?&]" + literal(nombre) + "=([^&#]*)");
    return m ? (*m)[1] : "";
}

}  // namespace sorvenia::prueba
