#include "integraciones/estado_agentes.h"

#include "integraciones/conexion_agente.h"

namespace sorvenia::EstadoAgentes {

using EstadoIAs::estadoDe;

std::optional<Agentes> agenteDe(IA::Tipo tipo) {
    switch (tipo) {
        case IA::Tipo::claude: return Agentes::claudeCode;
        case IA::Tipo::codex: return Agentes::codex;
        case IA::Tipo::gemini: break;
    }
    return std::nullopt;
}

std::optional<IA::Tipo> tipoDe(Agentes agente) {
    for (const auto tipo : {IA::Tipo::claude, IA::Tipo::codex, IA::Tipo::gemini})
        if (agenteDe(tipo) == agente) return tipo;
    return std::nullopt;
}

Estado deIA(IA::Tipo tipo, bool instalada) {
    const auto agente = agenteDe(tipo);
    return estadoDe(instalada, instalada && agente && ConexionAgente::conectado(*agente));
}

namespace detalle {

Estado deAgenteEn(Agentes agente, const IAsLocales::detalle::Lugares& lugares) {
    // The desktop app has no Linux build: whatever its folder holds.
    if (agente == Agentes::claudeApp) return Estado::noDisponible;
    if (const auto tipo = tipoDe(agente))
        return deIA(*tipo, !IAsLocales::detalle::candidatasEn(*tipo, lugares).empty());
    return ConexionAgente::conectado(agente) ? Estado::conectada : Estado::sinConectar;
}

}  // namespace detalle

Estado deAgente(Agentes agente) {
    if (!tipoDe(agente)) return detalle::deAgenteEn(agente, {});
    return detalle::deAgenteEn(agente, IAsLocales::detalle::lugaresDelSistema());
}

}  // namespace sorvenia::EstadoAgentes
