/*
 * Runs one agent tool call on an open editor. Tools the catalogue gives to the editor's native
 * side go to image generation. Every other tool has its placeholders resolved, runs in the page's
 * script, hands back its change, and has its answer shaped into one content item. When the
 * catalogue marks the tool as a picture and the answer carries html, that markup is rendered to a
 * PNG item instead.
 */
#include "editor/gui/herramienta_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "comun/herramientas_tarvel.h"
#include "comun/item_texto.h"
#include "comun/lectura_mensajes.h"
#include "editor/gui/renderizador.h"
#include "integraciones/servicios_cliente.h"
#include "plataforma/cripto.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// With w 1440 and h 20000, the render is 1440 by 12000 with an output width of 1000.
constexpr int altoMaximoCaptura = 12000;
constexpr int anchoMaximoSalida = 1000;

// Without an error flag, the one-argument itemTexto builds the item, so no flag is written.
Json respuestaTexto(std::string texto, std::optional<bool> error = std::nullopt) {
    return Json::array({error ? itemTexto(std::move(texto), *error) : itemTexto(std::move(texto))});
}

Json itemError(std::string texto) { return respuestaTexto(std::move(texto), true); }

// The bounds of a whole number that must fit an int.
constexpr std::int64_t intMinimo = std::numeric_limits<int>::min();
// These bounds let the accepted values be cast to int below without overflow.
constexpr std::int64_t intMaximo = std::numeric_limits<int>::max();

Tarea<Json> captura(Renderizador& renderizador, const Json& respuesta, std::optional<std::string> id) {
    // A missing size falls back to 1440 by 900.
    const int w = static_cast<int>(Mensaje::enteroEntre(respuesta, "w", intMinimo, intMaximo).value_or(1440));
    const int h = static_cast<int>(Mensaje::enteroEntre(respuesta, "h", intMinimo, intMaximo).value_or(900));
    auto png = co_await renderizador.png(respuesta["html"].get<std::string>(), w, std::min(h, altoMaximoCaptura),
                                         std::min(w, anchoMaximoSalida), false, std::move(id));
    if (!png) co_return itemError("No se ha podido sacar la captura.");
    co_return Json::array({{{"type", "image"}, {"data", base64(*png)}, {"mimeType", "image/png"}}});
}

Json respuestaComun(const Json& respuesta) {
    const auto texto = respuesta.find("texto");
    const auto error = respuesta.find("error");
    // A missing or non-string texto becomes "hecho". Only a true boolean counts as an error, so
    // {"error": "sí"} is not one.
    return respuestaTexto(texto != respuesta.end() && texto->is_string() ? texto->get<std::string>() : "hecho",
                          error != respuesta.end() && error->is_boolean() && error->get<bool>());
}

// The markup a tool writes, with its logo and photo placeholders resolved
// before the page sees it.
Tarea<Json> resolverPlaceholders(Json argumentos, std::function<Tarea<std::string>(std::string)> fotos) {
    const auto html = argumentos.find("html");
    if (html == argumentos.end() || !html->is_string()) co_return argumentos;
    std::string texto = html->get<std::string>();
    // This is a plain substring test, so any of the three prefixes anywhere in the markup, even in
    // visible text, sends the markup to the resolver.
    const bool conPlaceholders = std::ranges::any_of(std::array{"foto:", "logo:", "photo:"}, [&](const char* p) {
        return texto.find(p) != std::string::npos;
    });
    if (!conPlaceholders) co_return argumentos;
    argumentos["html"] = co_await ServiciosCliente::resolver(std::move(texto), std::move(fotos));
    co_return argumentos;
}

// An image made with the customer's own image service. A picture that comes
// back as bytes is stored in the design first: the agent gets its short
// reference, never the bytes.
Tarea<Json> generarImagen(std::function<std::string(const std::string&)> recurso, Json argumentos) {
    const auto prompt = argumentos.find("prompt");
    std::string texto = prompt != argumentos.end() && prompt->is_string() ? prompt->get<std::string>() : "";
    std::optional<std::string> src;
    std::string error;
    try {
        src = co_await ServiciosCliente::imagen(
            std::move(texto), std::nullopt,
            static_cast<int>(Mensaje::enteroEntre(argumentos, "ancho", intMinimo, intMaximo).value_or(1600)),
            static_cast<int>(Mensaje::enteroEntre(argumentos, "alto", intMinimo, intMaximo).value_or(1000)));
    } catch (const std::exception& e) {
        // A throwing service gives its message as the error. In every failure the agent is pointed
        // to foto: placeholders meanwhile.
        error = e.what();
    }
    if (!src) co_return itemError(error + " Usa foto:palabras mientras tanto.");
    // A picture returned as a data URL is stored through recurso, so the agent receives only the
    // short reference.
    if (src->starts_with("data:")) {
        if (!recurso) co_return itemError("El editor no está abierto.");
        src = recurso(*src);
    }
    co_return respuestaTexto("Imagen generada. Úsala con src=\"" + *src + "\"");
}

}  // namespace

Tarea<Json> herramientaEnEditor(PuertaEditor puerta, Renderizador& renderizador, std::string nombre, Json argumentos,
                                std::optional<std::string> externo) {
    // With no page to call, every tool fails here, the native ones included.
    if (!puerta.llamar) co_return itemError("El editor no está abierto.");
    // Only calls from an external agent are announced to the page; terminar is true just for the
    // tool of that name.
    if (externo && puerta.js)
        puerta.js("agenteExterno", {{"nombre", *externo}, {"herramienta", nombre}, {"terminar", nombre == "terminar"}});

    // A non-object argument is replaced by an empty object, so the find and contains calls below
    // work on an object.
    if (!argumentos.is_object()) argumentos = Json::object();
    // The catalogue says which tools the editor's native side answers: image
    // generation, served by the customer's image services. Every other goes
    // to the page.
    if (HerramientasTarvel::quienResponde(nombre) == HerramientasTarvel::Responde::editor)
        co_return co_await generarImagen(std::move(puerta.recurso), std::move(argumentos));

    argumentos = co_await resolverPlaceholders(std::move(argumentos), std::move(puerta.fotos));
    // The keys nombre and args are the names the call body reads.
    auto llamada = puerta.llamar(textoLlamadaHerramienta, {{"nombre", nombre}, {"args", argumentos}});
    const Resultado<Json> respuesta = co_await std::move(llamada);
    if (!respuesta) {
        const Fallo& fallo = respuesta.fallo();
        // An editor_caido failure already carries the agent's sentence; any other failure gets a
        // prefix.
        co_return itemError(fallo.codigo == "editor_caido" ? fallo.mensaje : "Error en el tarvel: " + fallo.mensaje);
    }
    // A part is taken only when the answer is an object holding an object under that key;
    // otherwise it is an empty object, and respuestaComun then says "hecho".
    const auto parte = [&](const char* clave) {
        const auto it = respuesta->is_object() ? respuesta->find(clave) : respuesta->end();
        return it != respuesta->end() && it->is_object() ? *it : Json::object();
    };
    // The change is handed over before the answer returns, so it is in native hands before the
    // agent hears the tool finished.
    if (const Json cambio = parte("cambio"); puerta.cambio && !cambio.empty()) puerta.cambio(cambio);
    const Json objeto = parte("respuesta");

    // The catalogue says which tool's answer is a picture's markup to render.
    const HerramientasTarvel::Ficha* ficha = HerramientasTarvel::ficha(nombre);
    if (ficha != nullptr && ficha->imagen && objeto.contains("html") && objeto["html"].is_string())
        co_return co_await captura(renderizador, objeto, std::move(puerta.id));
    co_return respuestaComun(objeto);
}

}  // namespace sorvenia
