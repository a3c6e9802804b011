#pragma once
// The state (ias/estado_ias.h) of each AI client in which the bridge can be
// registered, and of each command-line tool, read from the client's own
// configuration: a command-line tool is connected only when it is found and
// its client's file names the bridge; the Claude desktop app, which has no
// Linux build, is never available; another client is connected or not by
// its file alone. Whether a tool is found is the shared state's last
// detection (EstadoIAs::compartido()), which the callers read on the main
// thread and pass in. Blocking: the calls that read files say so.

#include <optional>
#include <vector>

#include "ias/estado_ias.h"
#include "ias/ia.h"
#include "integraciones/agentes.h"

namespace sorvenia::EstadoAgentes {

using Estado = EstadoIAs::Estado;

// The client entry of a command-line tool (claude: Claude Code, codex:
// Codex); nothing for gemini, in which the bridge is not registered.
std::optional<Agentes> agenteDe(IA::Tipo tipo);
// The command-line tool of a client; nothing for the others.
std::optional<IA::Tipo> tipoDe(Agentes agente);

// The state of a command-line tool whose detection found it or not; reads
// its client's configuration. Blocking (file reads).
Estado deIA(IA::Tipo tipo, bool instalada);

// The state of a client in Ajustes → Agentes: a command-line tool's is
// deIA for the tools a detection found (`encontradas`), or «Buscando…»
// while no detection has ended (nothing). Blocking.
Estado deAgente(Agentes agente, const std::optional<std::vector<IA>>& encontradas);

}  // namespace sorvenia::EstadoAgentes
