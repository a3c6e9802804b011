#pragma once
// The launch arguments that open a screen: "--servidores", "--nuevo
// [plantilla]" and "--abrir <id>". They mean the same in a first start of
// the program and in a second one, which hands them to the window already
// open. Each needs a signed-in customer; the first rule that applies wins. An
// option's value is the argument after it, unless that one is an option
// itself (it starts with '-'). Any other argument is left alone.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "navegacion/navegacion.h"
#include "plataforma/resultado.h"

namespace sorvenia {

// Whether the arguments can be carried out at all: a template the table does
// not hold, or "--abrir" with no id, is refused with the sentence the program
// prints on its error output before it ends, whether a window is open or
// not. Who is signed in is not asked: that is for the window to know.
Hecho comprobarArgumentosLanzamiento(const std::vector<std::string>& argumentos);

// `argumentos` holds all of them, the program path first. Nothing changes
// when nobody is signed in, nor when comprobarArgumentosLanzamiento()
// refuses them. When "--abrir <id>" is the rule that applies, the screen is
// left as it is and the id is given back: the caller opens it with
// abrirPorId() (abrir_por_id.h), which asks the account first.
[[nodiscard]] std::optional<std::string> aplicarArgumentosLanzamiento(const std::vector<std::string>& argumentos,
                                                                      bool conectado, Navegacion& nav);

// The screen the test build's own launch arguments open, asked before the
// rules above (nothing: they go on). The test channel sets it at start;
// the application sets none, so its options mean nothing to the product.
using LanzamientoEnPruebas = std::function<std::optional<Navegacion::Pantalla>(const std::vector<std::string>&)>;
void fijarLanzamientoEnPruebas(LanzamientoEnPruebas regla);

}  // namespace sorvenia
