#pragma once
// The launch arguments that open a screen at start: "--servidores",
// "--nuevo [plantilla]" and "--abrir <id>". Each needs a signed-in customer;
// the first rule that applies wins. Any other argument is left alone.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "navegacion/navegacion.h"

namespace sorvenia {

// `argumentos` holds all of them, the program path first. Nothing changes
// when nobody is signed in.
void aplicarArgumentosLanzamiento(const std::vector<std::string>& argumentos, bool conectado, Navegacion& nav);

// The screen the test build's own launch arguments open, asked before the
// rules above (nothing: they go on). The test channel sets it at start;
// the application sets none, so its options mean nothing to the product.
using LanzamientoEnPruebas = std::function<std::optional<Navegacion::Pantalla>(const std::vector<std::string>&)>;
void fijarLanzamientoEnPruebas(LanzamientoEnPruebas regla);

}  // namespace sorvenia
