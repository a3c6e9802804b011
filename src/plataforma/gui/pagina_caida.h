#pragma once
// The page a view shows once its own page fell twice in a row (see
// web_vista.h): the sentence `texto` and one «Volver a cargar» button, whose
// click posts {"tipo": "volverACargar"} the way our pages post messages.
// Self-contained: it needs no file, font or style of the page that fell.

#include <string>

namespace sorvenia {

std::string paginaCaida(const std::string& texto);

}  // namespace sorvenia
