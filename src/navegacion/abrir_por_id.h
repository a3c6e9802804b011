#pragma once
// A design asked for by its id from outside the window (the "--abrir"
// launch argument, in a first start or handed over by a second one). The id
// is checked against a fresh listing of the account before the window
// leaves what it shows: a mistyped one would otherwise close the open design
// for an editor that can only fail to load. When the account does not list
// it, or cannot be asked, the screen stays as it is and says why; at a first
// start that screen is home.

#include <memory>
#include <string>

#include "cuenta/cuenta.h"
#include "navegacion/navegacion.h"
#include "plataforma/tarea.h"

namespace sorvenia {

// Opens the design `id` once the account lists it, unless another screen was
// asked for meanwhile (the later request stays). Otherwise a notice on the
// screen shown (Navegacion::avisar) tells the user; nothing at all when the
// customer was signed out meanwhile.
Tarea<void> abrirPorId(std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav, std::string id);

// The notices, written once for the tests too.
std::string avisoSinDiseno(const std::string& id);
std::string avisoSinCuenta(const std::string& id, const std::string& motivo);

}  // namespace sorvenia
