/*
 * Builds a child process's environment from the application's own: PATH from pathParaNode,
 * NO_COLOR and HYPERFRAMES_NO_TELEMETRY set to "1", CLAUDECODE removed, and then the caller's
 * extra variables laid over all of these, so an extra PATH or NO_COLOR replaces the value set
 * here.
 */
#include "ias/entorno_hijo.h"

#include "ias/node_propio.h"

namespace sorvenia::IAsLocales {

Entorno entornoDeHijo(const Entorno& adicional) {
    Entorno entorno = entornoPropio();
    entorno["PATH"] = pathParaNode();
    entorno["NO_COLOR"] = "1";
    entorno["HYPERFRAMES_NO_TELEMETRY"] = "1";
    entorno.erase("CLAUDECODE");
    for (const auto& [nombre, valor] : adicional) entorno[nombre] = valor;
    return entorno;
}

}  // namespace sorvenia::IAsLocales
