#pragma once
// The application's own Node.js. App projects and the video studio need a
// newer Node.js than some systems ship; when the system's is older, the
// set-up installs a pinned one for the application alone, under its data
// folder, and leaves the system's untouched. Every child that runs Node.js
// work for those features looks there first. A local run of an app
// project looks for a Node.js new enough along that PATH.

#include <filesystem>
#include <optional>
#include <string>

#include "plataforma/tarea.h"

namespace sorvenia {

// ~/.local/share/SorveniaTarvel/node/node_modules/.bin: where the set-up
// puts node, npm and npx side by side.
std::filesystem::path carpetaNodePropio();

// ~/.local/share/SorveniaTarvel/node: the prefix of the application's own
// npm installs (the AI tools installed with its Node.js land in its "bin").
std::filesystem::path prefijoNodePropio();

// True when `carpeta` (a copy's node_modules/.bin) holds an executable node
// that no other account could have changed, nor anything it loads: the
// copy's prefix (two folders up) passes SoloDelUsuario::revisarPrograma
// with that node, so the way to its real file is the user's alone, and the
// whole tree (npm's files, the tools installed with it) is the user's, with
// no link out of the prefix; the record «node.revisado» beside the prefix
// spares the walk while the tree is as it was. A node others could write,
// or an npm file, would run as this user. Blocks on the disk.
bool nodeDelUsuario(const std::filesystem::path& carpeta);

// Why the node that `carpeta` holds is left out although it is there and
// can run, as the sentence the user reads; nothing when it is used, or
// there is none. Blocks on the disk.
std::optional<std::string> rechazoNode(const std::filesystem::path& carpeta);

// `path` with `carpeta` in front when it holds a node that nodeDelUsuario
// accepts; a folder already in `path` is moved to the front, never listed
// twice. The system's node on `path` is the user's own business and is not
// checked.
std::string pathConNodeEn(const std::filesystem::path& carpeta, const std::string& path);

// The login-shell PATH with the application's own Node.js first, for the
// children that run app projects and the video tool. Blocks as
// pathDeTerminal does: never on the main thread.
std::string pathParaNode();

struct NodeEncontrado {
    std::string ruta;     // the full path of the node program
    std::string version;  // what it printed for its own version, e.g. "v22.13.1"
};

// The first folder of `path` ("a:b:c", empty pieces left out) holding an
// executable "node" of version 22.13 or newer, asked to the program itself.
// A candidate that is too old, fails or cannot start is passed over.
// Blocks while each candidate runs: never on the main thread.
std::optional<NodeEncontrado> buscarNodeEn(const std::string& path);

// The same in pathParaNode(), off the main thread.
Tarea<std::optional<NodeEncontrado>> buscarNode();

// The npm that sits next to that node (its existence is not checked).
std::string npmJuntoA(const std::string& rutaNode);

// What the user reads when no usable Node.js is found for a local run.
inline constexpr const char* textoSinNode =
    "Hace falta Node.js 22.13 o más nuevo en este ordenador para probar la aplicación (nodejs.org, versión LTS).";

}  // namespace sorvenia
