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
// Which state a client is in (its configuration read) is decided by
// integraciones/estado_agentes.h, which knows the clients.

#include <string_view>

#include <nlohmann/json.hpp>

#include "ias/ia.h"

namespace sorvenia::EstadoIAs {

enum class Estado { noDisponible, noInstalada, instalada, conectada, sinConectar };

// The words shown for the state.
std::string_view palabras(Estado estado);

// The raw value sent to the pages ("noDisponible", ..., "sinConectar").
std::string_view texto(Estado estado);

// The state of a command-line tool found or not, registered or not.
Estado estadoDe(bool instalada, bool conectada);

// The page form of a state: {"estado": texto, "texto": palabras}.
nlohmann::json json(Estado estado);

// The page form of a tool's install help, {"orden", "nota"}
// (IAsLocales::instalacion, which asks the machine's Node.js). Blocking.
nlohmann::json instalar(IA::Tipo tipo);

}  // namespace sorvenia::EstadoIAs
