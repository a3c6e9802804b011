/*
 * Answers two questions about a package.json text: whether it lists runtime dependencies and
 * whether it declares a test script. Each call parses the text again within the bounded limits.
 */
#include "aplicaciones/lecturas_ejecucion.h"

#include <nlohmann/json.hpp>

#include "comun/json_acotado.h"

namespace sorvenia::LecturasEjecucion {
namespace {

nlohmann::json objeto(std::string_view texto) {
    auto j = JsonAcotado::analizar(texto, limitesPaquete);
    // A failed bounded parse or a non-object becomes an empty object, so both callers simply find
    // no member and answer false.
    return j && j->is_object() ? std::move(*j) : nlohmann::json::object();
}

}  // namespace

bool hayDependencias(std::string_view paquete) {
    const auto j = objeto(paquete);
    const auto it = j.find("dependencies");
    return it != j.end() && it->is_object() && !it->empty();
}

bool hayPruebas(std::string_view paquete) {
    const auto j = objeto(paquete);
    const auto it = j.find("scripts");
    return it != j.end() && it->is_object() && it->contains("test");
}

}  // namespace sorvenia::LecturasEjecucion
