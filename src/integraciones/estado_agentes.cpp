/*
 * Maps command-line tools to client entries and back, and derives each one's state from them.
 * deAgente returns noDisponible for the desktop app, sends a command-line tool through deIA with
 * the detection's list, and judges any other client by its configuration alone. deIA counts a tool
 * as connected only when it is installed, has a client entry and ConexionAgente reports the
 * bridge.
 */
#include "integraciones/estado_agentes.h"

#include <algorithm>

#include "integraciones/conexion_agente.h"

namespace sorvenia::EstadoAgentes {

std::optional<Agentes> agenteDe(IA::Tipo tipo) {
    switch (tipo) {
        case IA::Tipo::claude: return Agentes::claudeCode;
        case IA::Tipo::codex: return Agentes::codex;
        case IA::Tipo::gemini: break;
    }
    return std::nullopt;
}

std::optional<IA::Tipo> tipoDe(Agentes agente) {
    // The inverse of agenteDe, found by trying each tool in turn, so the first tool mapped to the
    // client wins.
    for (const auto tipo : {IA::Tipo::claude, IA::Tipo::codex, IA::Tipo::gemini})
        if (agenteDe(tipo) == agente) return tipo;
    return std::nullopt;
}

Estado deIA(IA::Tipo tipo, bool instalada) {
    const auto agente = agenteDe(tipo);
    return EstadoIAs::estadoDe(instalada, instalada && agente && ConexionAgente::conectado(*agente));
}

Estado deAgente(Agentes agente, const std::optional<std::vector<IA>>& encontradas) {
    // The desktop app has no Linux build: whatever its folder holds.
    if (agente == Agentes::claudeApp) return Estado::noDisponible;
    if (const auto tipo = tipoDe(agente)) {
        // No list means no detection has ended yet.
        if (!encontradas) return Estado::buscando;
        // The tool counts as installed when any found IA has its tipo, matched through the
        // &IA::tipo projection.
        return deIA(*tipo, std::ranges::find(*encontradas, *tipo, &IA::tipo) != encontradas->end());
    }
    return ConexionAgente::conectado(agente) ? Estado::conectada : Estado::sinConectar;
}

}  // namespace sorvenia::EstadoAgentes
