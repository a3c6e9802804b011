#pragma once
// What the server refuses by the route table (rutas.h), before a route's
// handler runs, and the headers every answer of a route carries for the
// browser.

#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "estado.h"
#include "peticion.h"
#include "rutas.h"

namespace sorvenia::cuenta_local {

// From the header block, before the body is read:
//   - a route a browser opens (every route but the API's) answers only a
//     Host of this computer's at the service's port, 403
//     "host_no_admitido": a page whose own name was rebound to this
//     computer reads nothing of it;
//   - a route that changes state is refused to a page of another origin
//     (procedencia.h), 403 "origen_no_admitido", whatever credential comes
//     with it: a browser sends the cookie of a page's victim along. The
//     panel's entry is the one route that is not, since the application
//     opens it from wherever it is (its one-time token is the proof);
//   - the credentials the headers carry: a valid key (401
//     "clave_invalida"), a live panel session's cookie (403
//     "sesion_no_valida").
// Takes Estado::datos to look the credentials up.
std::optional<Respuesta> rechazoAntesDelCuerpo(const Ruta& ruta, const Peticion& p, Estado& e);

// With the body, holding Estado::datos: the customer the route's
// credential names (the key's, the panel session's), null for a route
// whose credential names none; or the refusal of a panel form that lacks
// its session's token, 403 "sesion_no_valida".
std::variant<Respuesta, nlohmann::json> llamanteDe(const Ruta& ruta, const Peticion& p, Estado& e);

// The headers of every answer of a route (`ruta` null: a request that no
// route declares, answered as the service's own):
//   - the service's own answers "Content-Security-Policy: frame-ancestors
//     'none'" and "X-Frame-Options: DENY": no other page frames «Permitir»
//     or «Pagar» under a click meant for something of its own;
//   - users' pages "Content-Security-Policy: sandbox" with scripts, forms,
//     popups and dialogs allowed but not "allow-same-origin": the page gets
//     an opaque origin, and its scripts run without reaching anything of
//     the service's origin (the panel's cookie, the sign-in page, the API).
//     "Access-Control-Allow-Origin: null" lets that origin load its own
//     module scripts and fetch its own files, which it asks for with CORS;
//   - inert answers "Content-Security-Policy: sandbox": nothing runs;
//   - both sandboxed kinds "X-Content-Type-Options: nosniff", so that a
//     file is taken for its stated type only.
void marcarParaElNavegador(const Ruta* ruta, Respuesta& r);

}  // namespace sorvenia::cuenta_local
