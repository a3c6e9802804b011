#pragma once
// The browser sign-in on the account site: the one-time secret the
// application asks for first (invitaciones.h), the page its link opens
// ("/conectar-app/"), where a local customer agrees or refuses, and the
// redirect back to the application's "sorvenia-tarvel" scheme.

#include "estado.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

// POST ?accion=invitacion (no key), {"reto": challenge}: a secret for the
// sign-in link, to a request that is JSON and addressed to this computer at
// the service's port, which a page in the browser cannot send.
Respuesta invitacion(Estado& estado, const Peticion& p);
// The page lists the customers, and its form grants a code, only with a
// live secret bound to the link's challenge; the form spends it.
Respuesta paginaConectar(Estado& estado, const Peticion& p);
Respuesta decidirConexion(Estado& estado, const Peticion& p);

}  // namespace sorvenia::cuenta_local
