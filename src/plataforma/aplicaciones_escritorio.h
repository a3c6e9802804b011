#pragma once
// Installed desktop applications, found through their desktop entries (the
// XDG applications folders), and opening files with one of them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sorvenia::AplicacionesEscritorio {

// The id ("x.desktop") of the first installed entry, in the system's order,
// for which `acepta` says yes given its id.
std::optional<std::string> buscar(const std::function<bool(const std::string& id)>& acepta);

// Starts the entry `id` on `ruta`. False when there is no such entry or it
// could not be started. Returns at once; main thread.
bool abrirCon(const std::string& id, const std::filesystem::path& ruta);

}  // namespace sorvenia::AplicacionesEscritorio
