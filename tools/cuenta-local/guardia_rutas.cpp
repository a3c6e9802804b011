/*
 * Checks a request against its route's rules and adds the browser headers to its answer.
 * rechazoAntesDelCuerpo runs its checks in order (Host, origin, then the key or panel session) and
 * returns the first refusal, locking Estado::datos only around each credential lookup. Once the
 * body is in, llamanteDe looks the same credential up again to get the customer itself, and for
 * the panel it also requires the form's token. marcarParaElNavegador chooses its headers by the
 * route's kind of content.
 */
#include "guardia_rutas.h"

#include <mutex>

#include "api.h"
#include "panel.h"
#include "procedencia.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

Respuesta sesionNoValida() {
    return respuestaError(403, "sesion_no_valida",
                          "Tu sesión del panel no vale para esto. Vuelve a abrir el panel desde Sorvenia Code.");
}

// The customer of the request's key, or nothing.
std::optional<json> clienteDeLaClave(const Peticion& p, const Estado& e) {
    // With no Bearer key the store is never asked.
    return p.clave ? e.almacen.clientePorClave(*p.clave) : std::nullopt;
}

}  // namespace

std::optional<Respuesta> rechazoAntesDelCuerpo(const Ruta& ruta, const Peticion& p, Estado& e) {
    // The port is read once, so the Host check and the origin check compare against the same
    // value.
    const std::uint16_t puerto = e.puerto.load();
    // Only API routes skip the Host check.
    if (!esDeLaAPI(ruta) && !hostDeEsteOrdenador(p.host, puerto))
        return respuestaError(403, "host_no_admitido",
                              "Esta dirección solo se abre en este ordenador, por su dirección local.");
    // Routes whose caller is `enlace` are exempt from the origin check even when they change
    // state.
    if (ruta.cambia && ruta.quien != Quien::enlace && deOtroOrigen(p, puerto))
        return respuestaError(403, "origen_no_admitido", "Esto solo se hace desde las páginas de este servicio.");
    // The lock is held just for the lookup; the customer itself is looked up again by llamanteDe.
    if (ruta.quien == Quien::clave) {
        std::lock_guard bloqueo(e.datos);
        if (!clienteDeLaClave(p, e)) return claveNoValida();
    }
    if (ruta.quien == Quien::panel) {
        std::lock_guard bloqueo(e.datos);
        if (!sesionDelPanel(e, p)) return sesionNoValida();
    }
    return std::nullopt;
}

// Takes no lock of its own, so the caller must already hold Estado::datos.
std::variant<Respuesta, json> llamanteDe(const Ruta& ruta, const Peticion& p, Estado& e) {
    if (ruta.quien == Quien::clave) {
        if (auto cliente = clienteDeLaClave(p, e)) return *cliente;
        return claveNoValida();
    }
    if (ruta.quien == Quien::panel) {
        const SesionDePanel* sesion = sesionDelPanel(e, p);
        // A panel request needs its form's token as well as a live session, and the session's
        // customer must still exist in the store; either failure gives the same refusal.
        const auto cliente = sesion && fichaDelPanel(*sesion, p) ? e.almacen.cliente(sesion->cliente) : std::nullopt;
        if (cliente) return *cliente;
        return sesionNoValida();
    }
    // Routes that need no credential get a null JSON, not a refusal.
    return json();
}

void marcarParaElNavegador(const Ruta* ruta, Respuesta& r) {
    // A null route is treated as the service's own content.
    switch (ruta ? ruta->contenido : Contenido::propio) {
        case Contenido::propio:
            r.cabeceras.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
            r.cabeceras.emplace_back("X-Frame-Options", "DENY");
            // Returning here skips nosniff: only the two sandboxed kinds get it.
            return;
        case Contenido::usuario:
            r.cabeceras.emplace_back("Content-Security-Policy",
                                     "sandbox allow-scripts allow-forms allow-popups allow-modals allow-downloads");
            // "null" is the origin a sandbox without allow-same-origin gives the page, so the
            // page's CORS requests to its own files are allowed.
            r.cabeceras.emplace_back("Access-Control-Allow-Origin", "null");
            break;
        case Contenido::inerte: r.cabeceras.emplace_back("Content-Security-Policy", "sandbox"); break;
    }
    r.cabeceras.emplace_back("X-Content-Type-Options", "nosniff");
}

}  // namespace sorvenia::cuenta_local
