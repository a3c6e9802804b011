#include "editor/gui/esquema_recurso.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "editor/documento_web.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/recursos.h"

namespace sorvenia {
namespace {

// Lower-case letters, digits and hyphens, then ".woff2": the shipped fonts'
// names, and nothing that could climb out of their folder.
std::optional<std::string> fuentePedida(std::string_view uri) {
    const std::string prefijo = std::string(baseRender) + "fuentes/";
    if (!uri.starts_with(prefijo)) return std::nullopt;
    const std::string_view nombre = uri.substr(prefijo.size());
    constexpr std::string_view extension = ".woff2";
    if (nombre.size() <= extension.size() || !nombre.ends_with(extension)) return std::nullopt;
    for (const char c : nombre.substr(0, nombre.size() - extension.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
    return std::string(nombre);
}

}  // namespace

void servirRecursosRender(WebVista& vista) {
    vista.registrarEsquema("recurso", [](std::string_view uri) -> RespuestaEsquema {
        const auto nombre = fuentePedida(uri);
        const auto ruta = nombre ? Recursos::ruta("editor/fuentes/" + *nombre) : std::nullopt;
        if (!ruta) return std::nullopt;
        std::ifstream entrada(*ruta, std::ios::binary);
        RecursoEsquema recurso{{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()},
                               "font/woff2"};
        if (entrada.bad()) return std::nullopt;
        // Fonts are fetched with CORS, and the document's origin may be
        // opaque to the browser engine.
        recurso.cabeceras = {{"Access-Control-Allow-Origin", "*"}};
        return recurso;
    });
}

}  // namespace sorvenia
