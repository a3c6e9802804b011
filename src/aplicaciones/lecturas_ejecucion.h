#pragma once
// What the local run reads in a project's "package.json".

#include <string_view>

#include "comun/json_acotado.h"

namespace sorvenia::LecturasEjecucion {

// The bounds package.json is read within: those of other programs' files.
// Text beyond them is read as no object.
inline constexpr const JsonAcotado::Limites& limitesPaquete = JsonAcotado::ajenos;

// Whether the text asks for an install: a JSON object whose runtime
// dependencies field ("dependencies", not the development one) is an object
// with at least one entry.
bool hayDependencias(std::string_view paquete);

// Whether the text declares tests: a JSON object whose "scripts" member is an
// object with a member "test" (whatever its value).
bool hayPruebas(std::string_view paquete);

}  // namespace sorvenia::LecturasEjecucion
