/*
 * Turns image-generation answers from fal, OpenAI and Gemini into a Lectura: either an address a
 * page can show, or the service's error text. Bodies go through leerJson, so an unparsable or too
 * deeply nested body, or one that is not an object, reads as an empty object and yields no image.
 * Base64 payloads become data: URLs only when every character is in the base64 alphabet.
 * aspectoFal and tamanoOpenAI choose each service's size option from a requested width and height.
 */
#include "integraciones/imagen_lecturas.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "comun/lectura_mensajes.h"
#include "integraciones/fotos_lecturas.h"

namespace sorvenia::Imagenes {
namespace {

using Json = nlohmann::json;

Json objetoDe(std::string_view cuerpo) {
    auto j = BuscarFotos::leerJson(cuerpo);
    return j && j->is_object() ? std::move(*j) : Json::object();
}

// The text "message" of the object "error".
std::optional<std::string> mensajeError(const Json& o) {
    const Json* e = Mensaje::objeto(o, "error");
    return e ? Mensaje::texto(*e, "message") : std::nullopt;
}

bool tipoImagen(std::string_view t) {
    // Needs "image/" followed by a non-empty subtype of lowercase letters, digits, '.', '+' or
    // '-', 60 characters in all at most; "image/PNG" is refused.
    if (!t.starts_with("image/") || t.size() == 6 || t.size() > 60) return false;
    return std::all_of(t.begin() + 6, t.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
    });
}

}  // namespace

std::string aspectoFal(std::int64_t ancho, std::int64_t alto) {
    // A height below 1 counts as 1, so the division is never by zero. A request of 1920×1080 gives
    // r ≈ 1.78, hence "16:9"; 800×1000 gives 0.8, hence "3:4".
    const double r = static_cast<double>(ancho) / static_cast<double>(std::max<std::int64_t>(alto, 1));
    if (r > 1.6) return "16:9";
    if (r > 1.2) return "4:3";
    if (r > 0.9) return "1:1";
    if (r > 0.7) return "3:4";
    return "9:16";
}

std::string tamanoOpenAI(std::int64_t ancho, std::int64_t alto) {
    // Five times a side past the 64-bit range counts as the largest.
    auto cincoCuartos = [](std::int64_t v) {
        // Multiplying by 5 past these bounds would overflow.
        if (v > INT64_MAX / 5) return INT64_MAX / 4;
        if (v < INT64_MIN / 5) return INT64_MIN / 4;
        return v * 5 / 4;
    };
    // Landscape only when the width exceeds 1.25 times the height, in integer arithmetic: with
    // height 1000 the bound is 1250, so a width of 1300 gives "1536x1024" and 1200 gives
    // "1024x1024".
    if (cincoCuartos(alto) < ancho) return "1536x1024";
    if (cincoCuartos(ancho) < alto) return "1024x1536";
    return "1024x1024";
}

std::optional<std::string> urlDatos(std::string_view tipo, std::string_view datos) {
    if (datos.empty()) return std::nullopt;
    const bool limpio = std::all_of(datos.begin(), datos.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
    if (!limpio) return std::nullopt;
    // A missing or malformed type is replaced by image/png.
    return "data:" + std::string(tipoImagen(tipo) ? tipo : "image/png") + ";base64," + std::string(datos);
}

Lectura leerFal(std::string_view cuerpo) {
    const Json o = objetoDe(cuerpo);
    if (const Json* imagenes = Mensaje::lista(o, "images"))
        for (const auto& i : *imagenes)
            if (const auto url = Mensaje::texto(i, "url")) {
                // The one address that reaches the agent's markup as it is.
                if (BuscarFotos::direccionSegura(*url) && url->starts_with("https://")) return {*url, std::nullopt};
                break;
            }
    // fal's error text is read from the top-level "detail".
    return {std::nullopt, Mensaje::texto(o, "detail")};
}

Lectura leerOpenAI(std::string_view cuerpo) {
    const Json o = objetoDe(cuerpo);
    // Only the first element of "data" is read.
    if (const Json* datos = Mensaje::lista(o, "data"); datos && !datos->empty())
        if (const auto b64 = Mensaje::texto((*datos)[0], "b64_json"))
            if (auto src = urlDatos("image/png", *b64)) return {std::move(src), std::nullopt};
    return {std::nullopt, mensajeError(o)};
}

Lectura leerGemini(std::string_view cuerpo) {
    const Json o = objetoDe(cuerpo);
    const Json* candidatos = Mensaje::lista(o, "candidates");
    if (candidatos && !candidatos->empty()) {
        const Json* contenido = Mensaje::objeto((*candidatos)[0], "content");
        const Json* partes = contenido ? Mensaje::lista(*contenido, "parts") : nullptr;
        if (partes)
            for (const auto& parte : *partes) {
                // The camel-case name, when present, is the one read.
                const Json* datos = parte.contains("inlineData") ? Mensaje::objeto(parte, "inlineData")
                                                                 : Mensaje::objeto(parte, "inline_data");
                if (!datos) continue;
                // mimeType is tried first, then mime_type, then image/png.
                const std::string tipo = Mensaje::texto(*datos, "mimeType")
                                             .value_or(Mensaje::texto(*datos, "mime_type").value_or("image/png"));
                if (auto src = urlDatos(tipo, Mensaje::texto(*datos, "data").value_or("")))
                    return {std::move(src), std::nullopt};
                // The first part with inline data decides the answer; data outside the base64
                // alphabet gives no image.
                break;
            }
    }
    // The error text comes from error.message, as with OpenAI.
    return {std::nullopt, mensajeError(o)};
}

}  // namespace sorvenia::Imagenes
