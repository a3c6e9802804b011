/*
 * Decides from the Host, Origin and Sec-Fetch-Site headers whether a request names this computer's
 * service, and whether another origin's page sent it.
 */
#include "procedencia.h"

#include <string>

#include "comun/texto.h"

namespace sorvenia::cuenta_local {

bool hostDeEsteOrdenador(std::string_view host, std::uint16_t puerto) {
    if (puerto == 0) return false;
    const std::string conPuerto = ":" + std::to_string(puerto);
    for (const std::string_view nombre : {"127.0.0.1", "[::1]", "localhost"}) {
        const std::string con = std::string(nombre) + conPuerto;
        // The comparison ignores case, so "LOCALHOST:80" matches. On port 80, a bare name counts
        // too.
        if (igualSinMayusculas(host, con) || (puerto == 80 && igualSinMayusculas(host, nombre))) return true;
    }
    return false;
}

bool deOtroOrigen(const Peticion& p, std::uint16_t puerto) {
    constexpr std::string_view http = "http://";
    if (p.origen) {
        const std::string_view origen = *p.origen;
        // An Origin with another scheme, host or port counts as foreign, whatever Sec-Fetch-Site
        // says.
        if (!origen.starts_with(http) || !hostDeEsteOrdenador(origen.substr(http.size()), puerto)) return true;
    }
    if (p.sitio) return *p.sitio != "same-origin" && *p.sitio != "none";
    return false;
}

}  // namespace sorvenia::cuenta_local
