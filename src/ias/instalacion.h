#pragma once
// How to install a local AI command-line tool on Linux: the npm command to
// paste in a terminal and one sentence around it. The tools are npm
// packages; the command depends on whether the system's Node.js is new
// enough for the tool, whether npm's global folder can be written without
// administrator rights, and whether the application's own Node.js (which
// the set-up installs when the system's is too old) can do it instead.

#include <filesystem>
#include <optional>
#include <string>

#include "ias/ia.h"

namespace sorvenia::IAsLocales {

struct Instalacion {
    std::string orden;  // one line for a terminal
    std::string nota;   // one sentence: what the command does or needs first

    bool operator==(const Instalacion&) const = default;
};

// The npm package of the tool ("@anthropic-ai/claude-code", "@openai/codex",
// "@google/gemini-cli").
std::string_view paquete(IA::Tipo tipo);

// The oldest Node.js major version the package runs or installs with.
int nodeMinimo(IA::Tipo tipo);

// What the machine offers for an install, as read at one moment.
struct NodeDisponible {
    bool sistemaBasta = false;      // the login shell's node is new enough for the tool
    bool globalEscribible = false;  // npm's global folder is writable by the user
    // The folder of the application's own node, when it is new enough.
    std::optional<std::filesystem::path> propio;
};

// The help for `tipo`, given what the machine offers and the prefix the
// application's own npm installs into (its bin is among the detection's
// folders):
//   system node new enough, global folder writable: npm install -g <package>
//   system node new enough, not writable: the same into ~/.local (its bin
//     is on most search paths and among the detection's folders), no sudo
//   system node too old or missing, own node ready: npm run with the own
//     node in front of the search path, into `prefijoPropio`
//   neither: the plain command, after installing Node.js.
Instalacion instalacionCon(IA::Tipo tipo, const NodeDisponible& node, const std::filesystem::path& prefijoPropio);

namespace detalle {
// Whether the node at `ruta` reports a major version of at least `minimo`
// (node judges its own version and answers with its exit status). Blocking.
bool nodeBasta(const std::string& ruta, int minimo);
}  // namespace detalle

// The help for this machine: asks the login shell's node and the
// application's own one for their versions and looks at npm's global
// folder. Blocks for up to a few seconds: never on the main thread.
Instalacion instalacion(IA::Tipo tipo);

}  // namespace sorvenia::IAsLocales
