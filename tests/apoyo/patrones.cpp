#include "patrones.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <re2/re2.h>

namespace sorvenia::prueba {
namespace {

std::unique_ptr<RE2> compilar(std::string_view patron) {
    auto re = std::make_unique<RE2>(re2::StringPiece(patron.data(), patron.size()), RE2::Quiet);
    if (!re->ok()) throw std::invalid_argument("patrón no válido «" + std::string(patron) + "»: " + re->error());
    return re;
}

// One match of `re` in texto[desde, end), anchored as asked; its groups and
// where the whole match ends.
std::optional<Grupos> encontrar(const RE2& re, std::string_view texto, std::size_t desde, RE2::Anchor ancla,
                                std::size_t* fin = nullptr) {
    std::vector<re2::StringPiece> partes(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
    const re2::StringPiece todo(texto.data(), texto.size());
    if (!re.Match(todo, desde, texto.size(), ancla, partes.data(), static_cast<int>(partes.size())))
        return std::nullopt;
    if (fin != nullptr) *fin = static_cast<std::size_t>(partes[0].data() - texto.data()) + partes[0].size();
    Grupos grupos;
    grupos.reserve(partes.size());
    for (const auto& parte : partes) grupos.emplace_back(parte.data() == nullptr ? "" : std::string(parte));
    return grupos;
}

// Past the character that starts at `i` (a whole UTF-8 sequence), so that
// an empty match moves on without splitting a character.
std::size_t siguiente(std::string_view texto, std::size_t i) {
    ++i;
    while (i < texto.size() && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) ++i;
    return i;
}

}  // namespace

bool coincideEntero(std::string_view texto, std::string_view patron) { return gruposEntero(texto, patron).has_value(); }

std::optional<Grupos> gruposEntero(std::string_view texto, std::string_view patron) {
    return encontrar(*compilar(patron), texto, 0, RE2::ANCHOR_BOTH);
}

std::optional<Grupos> buscar(std::string_view texto, std::string_view patron) {
    return encontrar(*compilar(patron), texto, 0, RE2::UNANCHORED);
}

std::vector<Grupos> buscarTodas(std::string_view texto, std::string_view patron) {
    const auto re = compilar(patron);
    std::vector<Grupos> todas;
    std::size_t desde = 0;
    std::size_t fin = 0;
    while (desde <= texto.size()) {
        auto grupos = encontrar(*re, texto, desde, RE2::UNANCHORED, &fin);
        if (!grupos) break;
        const bool vacia = (*grupos)[0].empty();
        todas.push_back(std::move(*grupos));
        desde = vacia ? siguiente(texto, fin) : fin;
    }
    return todas;
}

std::string sustituir(std::string_view texto, std::string_view patron, std::string_view por) {
    const auto re = compilar(patron);
    std::string resultado;
    std::size_t desde = 0;
    std::size_t fin = 0;
    while (desde <= texto.size()) {
        const auto grupos = encontrar(*re, texto, desde, RE2::UNANCHORED, &fin);
        if (!grupos) break;
        const std::size_t inicio = fin - (*grupos)[0].size();
        resultado.append(texto.substr(desde, inicio - desde)).append(por);
        if ((*grupos)[0].empty()) {
            const std::size_t despues = siguiente(texto, fin);
            resultado.append(texto.substr(fin, std::min(despues, texto.size()) - fin));
            desde = despues;
        } else {
            desde = fin;
        }
    }
    if (desde < texto.size()) resultado.append(texto.substr(desde));
    return resultado;
}

std::string literal(std::string_view texto) { return RE2::QuoteMeta(re2::StringPiece(texto.data(), texto.size())); }

std::string itemDeUrl(std::string_view url, std::string_view nombre) {
    const auto m = buscar(url, "[?&]" + literal(nombre) + "=([^&#]*)");
    return m ? (*m)[1] : "";
}

}  // namespace sorvenia::prueba
