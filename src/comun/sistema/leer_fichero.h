#pragma once
// Reading a whole file at once.

#include <filesystem>
#include <optional>
#include <string>

namespace sorvenia {

// Every byte of `ruta`, unchanged; none when it cannot be opened or a read
// fails.
std::optional<std::string> leerFichero(const std::filesystem::path& ruta);

}  // namespace sorvenia
