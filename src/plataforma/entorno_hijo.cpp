/*
 * Builds a child's environment from the application's own: it sets PATH and two flags, removes
 * CLAUDECODE, then applies the caller's entries last.
 */
#include "plataforma/entorno_hijo.h"

#include "plataforma/node.h"

namespace sorvenia::Hijos {

Entorno entornoDeHijo(const Entorno& adicional) {
    Entorno entorno = entornoPropio();
    entorno["PATH"] = pathParaNode();
    entorno["NO_COLOR"] = "1";
    entorno["HYPERFRAMES_NO_TELEMETRY"] = "1";
    entorno.erase("CLAUDECODE");
    for (const auto& [nombre, valor] : adicional) entorno[nombre] = valor;
    return entorno;
}

}  // namespace sorvenia::Hijos
