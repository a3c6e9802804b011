#pragma once
// What the program answers on its console and ends with, before any window
// or connection is made: its version and build for "--version", its options
// for "--help" ("-h").

#include <optional>
#include <string>
#include <vector>

namespace sorvenia {

// "1.0 (compilación 1)": the version people read and the build number the
// update check compares.
std::string versionYCompilacion();

// The text to print and end with; nothing when the launch opens the
// application. `argumentos` holds all of them, the program path first.
std::optional<std::string> respuestaDeConsola(const std::vector<std::string>& argumentos);

}  // namespace sorvenia
