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

// `path` with `carpeta` in front when it holds an executable node; a folder
// already in `path` is moved to the front, never listed twice.
std::string pathConNodeEn(const std::filesystem::path& carpeta, const std::string& path);

// The login-shell PATH with the application's own Node.js first, for the
// children that run app projects and the video tool. Blocks as
// pathDeTerminal does: never on the main thread.
std::string pathParaNode();

}  // namespace sorvenia::IAsLocales
