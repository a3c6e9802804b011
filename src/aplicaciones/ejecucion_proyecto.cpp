// A project's local run, stopping it, the line runner and the project tests:
// the project model's side of ejecucion_local.h and en_vivo.h.

#include "aplicaciones/en_vivo.h"
#include "aplicaciones/proyecto_aplicacion.h"
#include "comun/sistema/procesos.h"
#include "plataforma/node.h"

namespace sorvenia {

// Forwards the project's run, stop and test calls to its EjecucionLocal, and wraps the free
// Node.js lookup and line runner in the project's own types. buscarNode turns the found runtime
// into a Node of path and version, or nullopt when none is found; enVivo waits for the run on a
// background thread and answers (exit status, collected output); pararTodos stops each project
// that vivos() lists.
Tarea<void> ProyectoAplicacion::arrancar() { return ejecucion_->arrancar(); }

void ProyectoAplicacion::parar() { ejecucion_->parar(); }

Tarea<std::pair<bool, std::string>> ProyectoAplicacion::comprobar() { return ejecucion_->comprobar(); }

Tarea<std::optional<ProyectoAplicacion::Node>> ProyectoAplicacion::buscarNode() {
    // The sorvenia:: qualifier picks the free function, not this member of the same name.
    const auto encontrado = co_await sorvenia::buscarNode();
    if (!encontrado) co_return std::nullopt;
    co_return Node{encontrado->ruta, encontrado->version};
}

void ProyectoAplicacion::matarArbol(pid_t pid) { Procesos::matarArbol(pid); }

void ProyectoAplicacion::pararTodos() {
    for (const auto& proyecto : vivos()) proyecto->parar();
}

Tarea<std::pair<std::int32_t, std::string>> ProyectoAplicacion::enVivo(std::string programa,
                                                                      std::vector<std::string> argumentos,
                                                                      std::optional<std::filesystem::path> en,
                                                                      std::optional<Entorno> entorno,
                                                                      std::function<void(const std::string&)> linea) {
    auto fin = co_await sorvenia::enVivo(std::move(programa), std::move(argumentos), std::move(en), std::move(entorno),
                                         [linea = std::move(linea)](std::string l) {
                                             // An empty handler is skipped here, so callers may
                                             // pass none.
                                             if (linea) linea(l);
                                         });
    co_return std::pair<std::int32_t, std::string>{fin.estado, std::move(fin.salida)};
}

}  // namespace sorvenia
