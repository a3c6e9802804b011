#pragma once
// Answers of the bridge that never change, written as JSON text when the
// bridge is built (generar_respuestas.cpp), not built as a JSON tree at
// every start.

#include <string_view>

namespace sorvenia::puente {

// The members after "id" of the answer to "tools/list": the compact text
// {"result":{"tools":[...]}} of the whole catalogue, for mensajeConId.
std::string_view restoListaHerramientas();

}  // namespace sorvenia::puente
