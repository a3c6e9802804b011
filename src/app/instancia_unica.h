#pragma once
// One running application per id and session: a start registers on the
// session bus and either becomes the running one or finds one running, and
// then hands it what it was started with and ends. The hand-over never waits
// for the running one to act: the arguments were checked before (they mean
// the same in both starts), and what depends on the running one (who is
// signed in) is its to decide, as it would have been at its own start.

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace sorvenia::InstanciaUnica {

// The running application's action that takes a second start's arguments:
// all of them, the program path first, as a list of texts.
inline constexpr const char* accionLanzamiento = "lanzamiento";

// The addresses of the application's own scheme (a sign-in's return), which
// the desktop hands over and GApplication opens.
bool esEnlace(std::string_view argumento);

// Registers `app` on the session bus. Gives up after `segundos` when the bus
// or the running one does not answer (it may be busy, or ending), with the
// sentence to print before ending.
Hecho registrar(GApplication* app, double segundos);

// A second start: hands all its arguments to the running one's
// accionLanzamiento, which brings the window to the front and does what they
// ask. g_application_run() then hands over the addresses as the desktop's
// "open" (or activates the running one), sends what waits and ends at once.
void pasarArgumentos(GApplication* app, const std::vector<std::string>& argumentos);

}  // namespace sorvenia::InstanciaUnica
