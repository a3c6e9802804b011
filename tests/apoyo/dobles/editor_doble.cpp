/*
 * Records each tool call and answers it with the canned respuesta. Counts saves, optionally
 * delaying each one, and kills the agent process when asked to stop.
 */
#include "editor_doble.h"

namespace sorvenia::prueba {

Tarea<nlohmann::json> EditorDoble::herramienta(std::string nombre, nlohmann::json argumentos,
                                               std::optional<std::string> externo) {
    llamadas.push_back({std::move(nombre), std::move(argumentos), std::move(externo)});
    co_return respuesta;
}

Tarea<bool> EditorDoble::guardarAhora() {
    ++guardados;
    if (tardaGuardar > 0) co_await dormir(tardaGuardar);
    // pendiente stays set through the delay, so a test can see a save still in progress.
    pendiente = false;
    co_return true;
}

void EditorDoble::pararAgente() { Hijos::matar(proceso); }

}  // namespace sorvenia::prueba
