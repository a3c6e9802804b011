/*
 * Holds the fixed table of page templates and finds rows by id. buscar reports a miss as nothing,
 * while conId and web fall back to the first row. Both return references into a function-local
 * static that lives for the whole run. documentoInicial reads a template's starting design from
 * the bundled resources through the bounded JSON reader.
 */
#include "navegacion/plantilla.h"

#include "comun/json_acotado.h"
#include "plataforma/recursos.h"

namespace sorvenia {

const std::vector<Plantilla>& Plantilla::todas() {
    // Built on the first call and never changed, so the references returned by conId and web stay
    // valid. web depends on "web" being the first row.
    static const std::vector<Plantilla> tabla{
        {"web", "Página web", 1440, 900, true},
        {"webmovil", "Web móvil", 390, 844, true},
        {"escritorio", "Pantalla", 1440, 900, false},
        {"tableta", "Tableta", 834, 1194, false},
        {"movil", "Móvil", 390, 844, false},
        {"redes", "Post redes", 1080, 1350, false},
        {"presentacion", "Diapositiva", 1920, 1080, false},
        {"aplicacion", "Aplicación", 1440, 900, true},
        {"appmovil", "App de móvil", 390, 844, false},
    };
    return tabla;
}

std::optional<Plantilla> Plantilla::buscar(std::string_view id) {
    for (const auto& p : todas())
        if (p.id == id) return p;
    return std::nullopt;
}

const Plantilla& Plantilla::conId(std::string_view id) {
    for (const auto& p : todas())
        if (p.id == id) return p;
    // A miss gives the web row, not an error: conId("foto") yields the 1440×900 template whose
    // height follows its content.
    return web();
}

const Plantilla& Plantilla::web() { return todas().front(); }

std::string Plantilla::ids() {
    std::string texto;
    // The separator goes before every id but the first: the text grows "web", then "web,
    // webmovil".
    for (const auto& p : todas()) texto += (texto.empty() ? "" : ", ") + p.id;
    return texto;
}

Plantilla Plantilla::bienvenida() { return {"bienvenida", "Bienvenida", 1440, 900, true}; }

std::optional<nlohmann::json> Plantilla::documentoInicial() const {
    const auto archivo = Recursos::ruta("plantillas/" + id + ".json");
    if (!archivo) return std::nullopt;
    // A template is a design document; the resources may be a build tree of
    // the user's own, which agents can write.
    auto lectura = JsonAcotado::leer(*archivo, JsonAcotado::documentos);
    // A missing file, a read outside the document bounds, and a valid array all give nothing. Only
    // a read JSON object becomes the starting document.
    if (lectura.estado != JsonAcotado::Estado::leido || !lectura.valor.is_object()) return std::nullopt;
    return std::move(lectura.valor);
}

}  // namespace sorvenia
