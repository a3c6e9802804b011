#pragma once
// How the studio runs its video tool. The set-up installs the pinned version
// for the application once (scripts/herramienta-video.sh), so that no
// command asks the package registry again: the first opening does not wait
// for a download and the studio works without a network. Where that copy is
// missing or is another version, npx fetches the pinned one.

#include <filesystem>
#include <string>

namespace sorvenia::HerramientaVideo {

// The one pinned version of the tool.
inline constexpr const char* version = "0.9.84";
// The command that fetches it when there is no local copy.
inline constexpr const char* porNpx = "npx -y hyperframes@0.9.84";

// ~/.local/share/SorveniaTarvel/hyperframes, where the set-up installs it.
std::filesystem::path carpetaPropia();

// The shell words that run the tool: the local copy in `carpeta` when it
// holds the pinned version with its program, else `porNpx`.
std::string orden(const std::filesystem::path& carpeta);

// The same for the application's own copy.
std::string orden();

// True when orden() runs the local copy.
bool instalada();

}  // namespace sorvenia::HerramientaVideo
