/*
 * Maps each IA::Tipo to its raw value and its shown name through one table. It converts an IA to
 * and from JSON, checking each field's type on the way in. It also builds the page list of tools,
 * adding each tool's icon, chosen model and model choices.
 */
#include "ias/ia.h"

#include "ias/icono.h"
#include "ias/modelos.h"

namespace sorvenia {

namespace {

struct FilaTipo {
    IA::Tipo tipo;
    std::string_view texto;
    std::string_view nombre;
};

// The rows follow the enum's order; filaDe falls back to the first row, claude, for a value left
// out.
constexpr FilaTipo filasTipo[] = {
    {IA::Tipo::claude, "claude", "Claude Code"},
    {IA::Tipo::codex, "codex", "Codex"},
    {IA::Tipo::gemini, "gemini", "Gemini CLI"},
};

const FilaTipo& filaDe(IA::Tipo tipo) {
    for (const auto& f : filasTipo)
        if (f.tipo == tipo) return f;
    return filasTipo[0];
}

}  // namespace

std::string_view IA::texto(Tipo tipo) { return filaDe(tipo).texto; }

std::string_view IA::nombreDe(Tipo tipo) { return filaDe(tipo).nombre; }

// Exact, case-sensitive match against the table: "claude" gives claude, while "Claude" or "
// claude" gives nothing.
std::optional<IA::Tipo> IA::tipoDesde(std::string_view texto) {
    for (const auto& f : filasTipo)
        if (f.texto == texto) return f.tipo;
    return std::nullopt;
}

void to_json(nlohmann::json& destino, const IA& ia) {
    destino = nlohmann::json::object();
    destino["tipo"] = ia.id();
    destino["nombre"] = ia.nombre;
    destino["detalle"] = ia.detalle;
    // An absent path leaves the key out rather than writing null; iaDesdeJson accepts both forms.
    if (ia.ruta) destino["ruta"] = *ia.ruta;
    destino["sesion"] = ia.sesion;
}

std::optional<IA> iaDesdeJson(const nlohmann::json& valor) {
    if (!valor.is_object()) return std::nullopt;
    // Points at the stored string only when the key exists and holds a string, so a number under
    // "tipo" fails the same way as a missing key.
    const auto texto = [&](const char* clave) -> const std::string* {
        const auto it = valor.find(clave);
        return it != valor.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const auto* tipo = texto("tipo");
    const auto* nombre = texto("nombre");
    const auto* detalle = texto("detalle");
    const auto sesion = valor.find("sesion");
    // "sesion" must be a real Boolean: 1 or "true" is rejected.
    if (tipo == nullptr || nombre == nullptr || detalle == nullptr || sesion == valor.end() || !sesion->is_boolean())
        return std::nullopt;
    const auto t = IA::tipoDesde(*tipo);
    if (!t) return std::nullopt;
    IA ia{*t, *nombre, *detalle, std::nullopt, sesion->get<bool>()};
    // A null "ruta" counts as missing; any other non-string value rejects the whole object.
    if (const auto ruta = valor.find("ruta"); ruta != valor.end() && !ruta->is_null()) {
        if (!ruta->is_string()) return std::nullopt;
        ia.ruta = ruta->get<std::string>();
    }
    return ia;
}

void from_json(const nlohmann::json& valor, IA& destino) {
    auto ia = iaDesdeJson(valor);
    // Wraps the optional result in nlohmann's exception type with id 501, so `get<IA>()` callers
    // see a library error.
    if (!ia) throw nlohmann::json::other_error::create(501, "no es una herramienta de IA", &valor);
    destino = std::move(*ia);
}

namespace IAsLocales {

nlohmann::json json(const std::vector<IA>& lista) {
    auto paginas = nlohmann::json::array();
    for (const auto& ia : lista) {
        // Computed once and used both as the page id and as the key for the chosen model.
        const std::string id = ia.id();
        paginas.push_back({
            {"id", id},
            {"nombre", ia.nombre},
            {"detalle", ia.detalle},
            {"sesion", ia.sesion},
            {"icono", icono(ia.tipo).value_or("")},
            {"modelo", modelo(id)},
            {"modelos", modelos(ia.tipo)},
        });
    }
    return paginas;
}

}  // namespace IAsLocales

}  // namespace sorvenia
