#pragma once
// Signing in to a local AI tool from one of our pages (home, Ajustes).

#include <functional>
#include <memory>

#include "ias/ia.h"
#include "plataforma/gui/pagina_nativa.h"

namespace sorvenia {

// Starts the tool's login with no code entry on the page: its sign-in page
// opens in the browser (or `pagina` shows the link when no browser took it)
// and `alTerminar` runs once the login ends, whatever its end. The handle is
// not kept: quitting the application ends a login still running. Main
// thread only.
void iniciarSesionDesdePagina(const IA& ia, std::weak_ptr<PaginaNativa> pagina, std::function<void()> alTerminar);

}  // namespace sorvenia
