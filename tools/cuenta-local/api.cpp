/*
 * Names the account API's actions and gives the answers they share: the path test, the clock in
 * seconds since the epoch, and the 401 for a bad key.
 */
#include "api.h"

#include <chrono>

namespace sorvenia::cuenta_local {

Respuesta claveNoValida() {
    return respuestaError(401, "clave_invalida", "La clave de esta aplicación ya no es válida. Vuelve a conectar.");
}

bool esRutaAPI(const std::string& ruta) { return ruta == "/api/v1/tarvel" || ruta == "/api/v1/tarvel/"; }

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string nombreDeAccion(const Peticion& p) {
    if (const auto it = p.consulta.find("accion"); it != p.consulta.end()) return it->second;
    if (p.consulta.empty()) return "cuenta";
    if (p.consulta.size() == 1 && p.consulta.count("id") == 1) return "abrir";
    // Any other query, such as ?id=3&x=1, names no action.
    return "";
}

}  // namespace sorvenia::cuenta_local
