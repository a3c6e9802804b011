/*
 * Makes a design record's fresh reference from a new UUID.
 */
#include "editor/gui/diseno_abierto.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "plataforma/cripto.h"

namespace sorvenia {

std::string DisenoAbierto::refNueva() {
    auto u = uuid();
    // Getting no UUID throws with the failure's message, so an empty reference is never returned.
    if (!u) throw std::runtime_error(u.fallo().mensaje);
    std::string texto = *std::move(u);
    std::ranges::transform(texto, texto.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texto;
}

}  // namespace sorvenia
