#pragma once
// The application's own Node.js. App projects and the video studio need a
// newer Node.js than some systems ship; when the system's is older, the
// set-up installs a pinned one for the application alone, under its data
// folder, and leaves the system's untouched. Every child that runs Node.js
// work for those features looks there first.

#include <filesystem>
#include <string>

namespace sorvenia::IAsLocales {

// ~/.local/share/SorveniaTarvel/node/node_modules/.bin: where the set-up
// puts node, npm and npx side by side.
std::filesystem::path carpetaNodePropio();

// ~/.local/share/SorveniaTarvel/node: the prefix of the application's own
// npm installs (the AI tools installed with its Node.js land in its "bin").
std::filesystem::path prefijoNodePropio();

// True when `carpeta` (a copy's node_modules/.bin) holds an executable node
// that no other account could have changed: `carpeta`, the real file its
// node link leads to (inside the copy's prefix, two folders up) and every
// folder between them and the prefix are this user's alone
// (SoloDelUsuario). A node others could write would run as this user.
bool nodeDelUsuario(const std::filesystem::path& carpeta);

// `path` with `carpeta` in front when it holds a node that nodeDelUsuario
// accepts; a folder already in `path` is moved to the front, never listed
// twice. The system's node on `path` is the user's own business and is not
// checked.
std::string pathConNodeEn(const std::filesystem::path& carpeta, const std::string& path);

// The login-shell PATH with the application's own Node.js first, for the
// children that run app projects and the video tool. Blocks as
// pathDeTerminal does: never on the main thread.
std::string pathParaNode();

}  // namespace sorvenia::IAsLocales
