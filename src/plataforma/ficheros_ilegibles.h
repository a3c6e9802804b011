#pragma once
// The files of the application's own folders that it rewrites whole
// (settings, the user's connections, chats, the fonts index) and that other
// programs of the user, agents among them, can also write. One that cannot
// be read as ours is moved aside before anything else happens: the next
// write would otherwise replace whatever it still holds, and the user can
// look at it.

#include <filesystem>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "comun/json_acotado.h"

namespace sorvenia {

// Moves the file to "<name>.ilegible-<date>" in its folder ("-2", "-3"...
// when that name is taken) and says so on standard error. Where it went;
// nothing when it could not be moved (also said on standard error).
std::optional<std::filesystem::path> apartarIlegible(const std::filesystem::path& fichero);

// The file's value when it is read within `limites` and `forma` accepts
// it; nothing when the file is missing. A file (or a link) that cannot be
// read, lies beyond the bounds or is of another shape is moved aside
// (apartarIlegible) and gives nothing too; anything else at the path (a
// folder, a FIFO) is left there and gives nothing.
std::optional<nlohmann::json> leerOApartar(const std::filesystem::path& fichero, const JsonAcotado::Limites& limites,
                                           bool (*forma)(const nlohmann::json&));

}  // namespace sorvenia
