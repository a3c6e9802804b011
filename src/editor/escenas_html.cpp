// Scene references in a page's HTML. Pages come from agents and the web and
// may be of any size, so the patterns run on RE2, whose time grows linearly
// with the text and whose stack does not grow with it at all. Bytes are
// read as Latin-1: the patterns are ASCII, and any other byte is just a
// byte that no class of theirs names.
#include <re2/re2.h>

#include <cstddef>
#include <string>

#include "comun/coincidencias.h"
#include "editor/escenas.h"

namespace sorvenia::Escenas {
namespace {

RE2::Options opciones() {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    return o;
}

const RE2& referencia() {
    static const RE2 r(R"(escenas/([a-z0-9][a-z0-9-]{0,39})\.(?:mp4|jpg))", opciones());
    return r;
}

// The opening tag may name the scene anywhere; the element runs to the
// first closing tag after it.
const RE2& video() {
    static const RE2 r(R"re(<video\b[^>]*\bdata-escena="([a-z0-9][a-z0-9-]{0,39})"[^>]*>[\s\S]*?</video>)re",
                       opciones());
    return r;
}

// A blank is one of the six ASCII blanks, the vertical tab included.
const RE2& clase() {
    static const RE2 r(R"([\t\n\v\f\r ]class="[^"]*")", opciones());
    return r;
}

const RE2& estilo() {
    static const RE2 r(R"([\t\n\v\f\r ]style="[^"]*")", opciones());
    return r;
}

// The attribute, written out again with the blank before it; empty when
// the tag has none.
std::string atributo(std::string_view etiqueta, const RE2& patron) {
    const auto c = primeraCoincidencia(patron, etiqueta);
    return c ? std::string(c->todo) : "";
}

}  // namespace

std::set<std::string> usadas(std::string_view html) {
    std::set<std::string> ids;
    for (const RE2* patron : {&referencia(), &video()})
        for (const auto& c : coincidencias(*patron, html)) ids.emplace(c.grupo);
    return ids;
}

std::string conPoster(const std::string& html, const std::set<std::string>& solo) {
    if (solo.empty()) return html;
    std::string salida;
    std::size_t copiado = 0;
    for (const auto& c : coincidencias(video(), html)) {
        const std::string id(c.grupo);
        if (!solo.contains(id)) continue;
        const std::string_view apertura = c.todo.substr(0, c.todo.find('>'));
        salida.append(html, copiado, c.inicio - copiado);
        salida += "<img src=\"escenas/" + id + ".jpg\" alt=\"\" data-escena=\"" + id + "\"" +
                  atributo(apertura, clase()) + atributo(apertura, estilo()) + ">";
        copiado = c.fin();
    }
    salida.append(html, copiado);
    return salida;
}

}  // namespace sorvenia::Escenas
