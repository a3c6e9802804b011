/*
 * Keeps one table of states with their page values and shown words, and the rules that turn a
 * tool's detection and a client's configuration into one state. deAgente searches the system's
 * places for a command-line tool through detalle::deAgenteEn, and gives other clients empty
 * places. json and instalar build the page forms.
 */
#include "integraciones/estado_ias.h"

#include "ias/instalacion.h"
#include "integraciones/conexion_agente.h"

namespace sorvenia::EstadoIAs {

namespace {

struct FilaEstado {
    Estado estado;
    std::string_view texto;
    std::string_view palabras;
};

constexpr FilaEstado filasEstado[] = {
    {Estado::noDisponible, "noDisponible", "No disponible en Linux"},
    {Estado::noInstalada, "noInstalada", "No instalada"},
    {Estado::instalada, "instalada", "Instalada"},
    {Estado::conectada, "conectada", "Conectada a Sorvenia"},
    {Estado::sinConectar, "sinConectar", "Sin conectar"},
};

const FilaEstado& filaDe(Estado estado) {
    for (const auto& f : filasEstado)
        if (f.estado == estado) return f;
    // A value with no row falls back to the first row, noDisponible.
    return filasEstado[0];
}

}  // namespace

std::string_view palabras(Estado estado) { return filaDe(estado).palabras; }

std::string_view texto(Estado estado) { return filaDe(estado).texto; }

Estado estadoDe(bool instalada, bool conectada) {
    if (!instalada) return Estado::noInstalada;
    return conectada ? Estado::conectada : Estado::instalada;
}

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
    // The && chain short-circuits: a tool not found never reads its client's file, and gemini,
    // which has no client entry, is at most instalada.
    return estadoDe(instalada, instalada && agente && ConexionAgente::conectado(*agente));
}

namespace detalle {

Estado deAgenteEn(Agentes agente, const IAsLocales::detalle::Lugares& lugares) {
    // The desktop app has no Linux build: whatever its folder holds.
    if (agente == Agentes::claudeApp) return Estado::noDisponible;
    // A tool counts as installed when the same search as the detection's yields at least one
    // candidate.
    if (const auto tipo = tipoDe(agente)) return deIA(*tipo, !IAsLocales::detalle::candidatasEn(*tipo, lugares).empty());
    return ConexionAgente::conectado(agente) ? Estado::conectada : Estado::sinConectar;
}

}  // namespace detalle

Estado deAgente(Agentes agente) {
    // A client with no command-line tool is not looked for, so the system's places are not
    // gathered for it.
    if (!tipoDe(agente)) return detalle::deAgenteEn(agente, {});
    return detalle::deAgenteEn(agente, IAsLocales::detalle::lugaresDelSistema());
}

nlohmann::json json(Estado estado) { return {{"estado", texto(estado)}, {"texto", palabras(estado)}}; }

nlohmann::json instalar(IA::Tipo tipo) {
    const auto ayuda = IAsLocales::instalacion(tipo);
    return {{"orden", ayuda.orden}, {"nota", ayuda.nota}};
}

}  // namespace sorvenia::EstadoIAs
