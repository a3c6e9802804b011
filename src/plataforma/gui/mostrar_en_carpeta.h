#pragma once
// Showing a file in the desktop's file manager.

#include <filesystem>
#include <functional>

namespace sorvenia {

// Asks the file manager to show `ruta` selected; failures are ignored.
void mostrarEnCarpeta(const std::filesystem::path& ruta);

using MostradorCarpeta = std::function<void(const std::filesystem::path& ruta)>;

// Puts another way of showing in place (the test build records each path
// instead); returns the one it replaces. An empty one restores the file
// manager.
MostradorCarpeta usarMostradorCarpeta(MostradorCarpeta mostrador);

}  // namespace sorvenia
