#pragma once
// Every route the service answers, in one table: its method, its path, who
// may call it, whether it changes anything, what its answer may run, and its
// handler. The server finds a request's route here before it reads the body
// and refuses what the table does not allow (guardia_rutas.h); a request no
// route declares gets 404, or 405 for a method its path does not take. A
// new route is a new line, and the table's own rule, checked as it is
// compiled, keeps a route that changes anything from being a GET or open
// to anyone:
//   - a route that changes state is a POST with a credential, or the one
//     kind of link that is its own credential (the panel's entry, whose
//     one-time token the application puts in the address it opens);
//   - users' content (previews, sites) changes nothing.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "estado.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

// Who may call a route: the credential its request must carry.
enum class Quien {
    cualquiera,  // anyone: the route changes nothing
    clave,       // the bearer key of a customer (the application)
    panel,       // the panel's session cookie, and the token its page embedded, in the form
    enlace,      // a signed-in link's one-time token, in the address (the handler spends it)
    conexion,    // the sign-in's one-time secret, in the link and its form (the handler checks and spends it)
    aplicacion,  // JSON to this computer's address at the service's port (the handler checks both)
    codigo,      // the sign-in's code and its verifier, in the body (the handler checks and spends them)
};

// What an answer of the route holds, and so how a browser may run it.
enum class Contenido {
    propio,   // the service's own pages and answers: no other page may frame them
    usuario,  // pages an agent wrote (previews, sites): sandboxed, their scripts run at an opaque origin
    inerte,   // pictures and downloads: sandboxed, nothing in them runs
};

// How a route's path matches a request's.
enum class Coincide {
    exacta,
    barraOpcional,  // the path, with or without its final "/"
    prefijo,        // everything under the path, which ends in "/"
};

// A handler: `cliente` is the customer the credential names (a key's, a
// panel session's), null for the other routes.
using Atender = Respuesta (*)(Estado&, const Peticion&, const nlohmann::json& cliente);

struct Ruta {
    std::string_view metodo;  // "GET" (which takes HEAD too, unless it changes something) or "POST"
    std::string_view ruta;
    Coincide coincide = Coincide::exacta;
    std::string_view accion;  // the API's action ("accion" and the names of nombreDeAccion); "" elsewhere
    Quien quien = Quien::cualquiera;
    bool cambia = false;  // whether it changes anything, kept or in memory
    Contenido contenido = Contenido::propio;
    // The name for the log and the switches: the action's, "conectar",
    // "miniatura", "pagina".
    std::string_view nombre;
    // Whether the handler runs holding Estado::datos: all but the routes
    // that only send files, which a long save must not hold up.
    bool datos = true;
    Atender atender = nullptr;
};

// The table.
std::span<const Ruta> rutas();

// A request's route, or the refusal of a request no route declares: 404
// (an unknown page), 400 "accion_desconocida" (an unknown action of the
// API), 405 "metodo" (a path that takes other methods).
std::variant<const Ruta*, Respuesta> rutaDe(const Peticion& p);

// The route the table declares for the request, or null.
const Ruta* rutaDeclarada(const Peticion& p);

// The name of what a request asks for, for the log and the switches: its
// route's, or for a request no route declares, the API's action as asked,
// else "pagina".
std::string nombreDe(const Peticion& p);

// Whether the route is of the account API, which the application calls
// (any other route is opened by a browser).
bool esDeLaAPI(const Ruta& r);

}  // namespace sorvenia::cuenta_local
