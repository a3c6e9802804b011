/*
 * Default check admitting any header block up to `limitePeticion`, and default refusal carrying
 * only the given status.
 */
#include "comun/servidor_http/manejador_http.h"

namespace sorvenia {

Admision ManejadorHTTP::comprobar(std::string_view, const CabecerasLeidas&) { return Admitida{limitePeticion}; }

RespuestaServidor ManejadorHTTP::rechazo(std::string_view estado) const {
    RespuestaServidor r;
    r.estado = estado;
    return r;
}

}  // namespace sorvenia
