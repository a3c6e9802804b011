#pragma once
// The panel: the customer's pages on the account site, which the store
// window (or the user's browser) opens through a signed-in link of the
// "sesion" action.
//
// Its pages only show. What the customer does there (paying, cancelling)
// is one form posted to rutaPagar, carrying a token the page embedded for
// the panel's session: a page of another origin can make the browser send
// the cookie, never read the token. The entry sets the session's cookie
// "SameSite=Strict", so that no other site's page gets the browser to send
// it at all; since a Strict cookie set while arriving from another site's
// page (a link clicked anywhere) is not sent on a redirect of that same
// navigation, the entry answers a small page of its own that then goes on
// to the panel's page.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "estado.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

// Where the panel's pages post their form.
inline constexpr std::string_view rutaPagar = "/panel/pagar.php";

// GET "/panel/entrar.php?token=…": a live link's token is spent, a session
// begins (the cookie "panel") and the page goes on to the link's page; any
// other token goes to "/login/". Under Estado::datos.
Respuesta entrarEnPanel(Estado& e, const Peticion& p);

// Any other GET under "/panel/": the checkout pages (with the form when the
// panel is signed in), the thank-you page (which only shows) and a page
// naming its path. Under Estado::datos.
Respuesta paginaDelPanel(Estado& e, const Peticion& p);

// POST rutaPagar, from a signed-in page's form: "decision" "pagar" buys
// (a pack's "pack_dominio" adds a hosting on it to `cliente`, once per
// domain) and "cancelar" does not; either way a 303 to the thank-you page
// the store window knows, "/panel/gracias.php" with "pack_dominio=D" for a
// pack or "cancelado=1". Under Estado::datos.
Respuesta pagarEnPanel(Estado& e, const Peticion& p, const nlohmann::json& cliente);

// The session the request's cookie "panel" names, if any. Under Estado::datos.
const SesionDePanel* sesionDelPanel(const Estado& e, const Peticion& p);

// Whether the form posted with the request carries the session's token.
bool fichaDelPanel(const SesionDePanel& sesion, const Peticion& p);

}  // namespace sorvenia::cuenta_local
