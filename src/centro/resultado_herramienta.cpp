// Shaping the tool handler's items into the result of a "tools/call".
#include <charconv>

#include "centro/letras.h"
#include "centro/respuesta_mcp.h"
#include "comun/item_texto.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// Writes n in base 10 into a stack buffer and copies up to the end pointer that to_chars returns;
// the largest 64-bit value has 20 digits, so 24 bytes hold it.
std::string decimal(std::size_t n) {
    char cifras[24];
    return std::string(cifras, std::to_chars(cifras, cifras + sizeof cifras, n).ptr);
}

// Only the first item decides: it must be an object whose "error" is the boolean true. A string
// "true", or a later item flagged as an error, leaves the result not an error.
bool primeroEsError(const Json& items) {
    if (!items.is_array() || items.empty() || !items[0].is_object()) return false;
    const auto e = items[0].find("error");
    return e != items[0].end() && e->is_boolean() && e->get<bool>();
}

}  // namespace

// Non-objects, and items that are not text with a string "text", come back unchanged. A long text
// is cut to letrasConservadas letters and followed by a note giving its count and the limit.
Json acotar(Json item) {
    if (!item.is_object()) return item;
    const auto tipo = item.find("type");
    const auto texto = item.find("text");
    if (tipo == item.end() || *tipo != "text" || texto == item.end() || !texto->is_string()) return item;
    const auto& t = texto->get_ref<const std::string&>();
    // A cluster takes at least one byte: short texts need no counting.
    if (t.size() <= limiteLetras) return item;
    const std::size_t letras = contarLetras(t);
    if (letras <= limiteLetras) return item;
    *texto = std::string(primerasLetras(t, letrasConservadas)) + "\n\n[…CORTADO: la respuesta medía " + decimal(letras) +
             " letras y sólo caben " + decimal(limiteLetras) +
             ". Pide algo más pequeño: el id de una sección en vez de la mesa entera (leer({id}) te da la sección con "
             "el CSS que usa).]";
    return item;
}

RespuestaEndpoint respuestaDeHerramienta(std::string_view id, Json items) {
    // Taken before the loop, which erases "error" from each object item.
    const bool esError = primeroEsError(items);
    Json contenido = Json::array();
    // Anything but an array gives an empty content list.
    if (items.is_array()) {
        for (auto& item : items) {
            if (item.is_object()) item.erase("error");
            contenido.push_back(acotar(std::move(item)));
        }
    }
    return contestarJSON(id, nlohmann::ordered_json{
                                 {"result", {{"content", std::move(contenido)}, {"isError", esError}}},
                             });
}

Json itemsSinManejador() { return Json::array({itemTexto(std::string(textoSinManejador))}); }

Json itemsDeError(std::string_view texto) {
    const std::string_view general = "No se ha podido completar la herramienta.";
    // An empty text becomes the general message, so no error item has an empty text.
    return Json::array({itemTexto(std::string(texto.empty() ? general : texto), true)});
}

}  // namespace sorvenia
