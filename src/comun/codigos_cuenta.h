#pragma once
// Codes of the account service's error answers that both sides must spell
// the same way: the application branches on them, and the local account
// service (tools/cuenta-local) sends them.

#include <string_view>

namespace sorvenia::CodigosCuenta {

// A new design refused because the customer's plan holds no more designs.
// The service's own message says which limit; the editor shows it after
// "No se guarda: ".
inline constexpr std::string_view limiteDisenos = "limite_docs";

}  // namespace sorvenia::CodigosCuenta
