#pragma once
// The one state of each AI tool and AI client, and the words for it, that
// the home screen and Ajustes → Agentes both show, so that no screen says
// a tool is missing while another says it is connected:
//   noDisponible  «No disponible en Linux»  the Claude desktop app: no Linux build
//   noInstalada   «No instalada»            a command-line tool the detection does not find
//   instalada     «Instalada»               found, the bridge not registered in it
//   conectada     «Conectada a Sorvenia»    found (or, for a client whose
//                                           installation is not looked for,
//                                           just) with the bridge registered
//   sinConectar   «Sin conectar»            a client whose installation is not
//                                           looked for, without the bridge
// A command-line tool that is not found is «No instalada» even when its
// configuration file names the bridge: nothing would read that file.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ias/deteccion.h"
#include "ias/ia.h"
#include "integraciones/agentes.h"

namespace sorvenia::EstadoIAs {

enum class Estado { noDisponible, noInstalada, instalada, conectada, sinConectar };

// The words shown for the state.
std::string_view palabras(Estado estado);

// The raw value sent to the pages ("noDisponible", ..., "sinConectar").
std::string_view texto(Estado estado);

// The state of a command-line tool found or not, registered or not.
Estado estadoDe(bool instalada, bool conectada);

// The client entry of a command-line tool (claude: Claude Code, codex:
// Codex); nothing for gemini, in which the bridge is not registered.
std::optional<Agentes> agenteDe(IA::Tipo tipo);
// The command-line tool of a client; nothing for the others.
std::optional<IA::Tipo> tipoDe(Agentes agente);

// The state of a command-line tool whose detection found it or not; reads
// its client's configuration. Blocking (file reads).
Estado deIA(IA::Tipo tipo, bool instalada);

// The state of a client in Ajustes → Agentes: a command-line tool's is
// deIA with the same search as the detection's (candidatas). Blocking.
Estado deAgente(Agentes agente);

// The page form of a state: {"estado": texto, "texto": palabras}.
nlohmann::json json(Estado estado);

// The page form of a tool's install help, {"orden", "nota"}
// (IAsLocales::instalacion, which asks the machine's Node.js). Blocking.
nlohmann::json instalar(IA::Tipo tipo);

namespace detalle {
// deAgente searching where `lugares` says.
Estado deAgenteEn(Agentes agente, const IAsLocales::detalle::Lugares& lugares);
}  // namespace detalle

}  // namespace sorvenia::EstadoIAs
