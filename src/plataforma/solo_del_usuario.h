#pragma once
// Whether a program the application runs as this user could have been
// changed by another account of the computer. Whoever can write a file the
// application runs, or a folder on its way (and so swap the file), runs
// code as this user; so a copy of a tool is run only when every such file
// and folder is this user's and no one else may write it.

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace sorvenia::SoloDelUsuario {

// Who besides the effective user may own the file: root, for what the
// system installs (a library under /usr/lib); no one, for the copies the
// application installs in the user's data folder.
enum class Dueno { usuario, usuarioORoot };

// True when `ruta` (a link is followed) belongs to the effective user (or
// root, when `dueno` allows it), others have no write permission, and its
// group has it only when that group is the user's own effective group: on
// systems whose umask is 002 each user has a group of their own, and their
// files are group-writable by that one user alone.
bool seguro(const std::filesystem::path& ruta, Dueno dueno = Dueno::usuario);
// The same for a status already taken (a walk's, which does not follow links).
bool seguro(const struct stat& datos, Dueno dueno);
// Whether its owner alone is the effective user (or root, when `dueno` allows it).
bool esDe(const struct stat& datos, Dueno dueno);

// The real file `programa` leads to (links resolved), when it lies inside
// `raiz` and it, the folder that holds `programa` and every folder from
// `raiz` down to both are `seguro`; nothing otherwise, or when any of them is
// missing.
std::optional<std::filesystem::path> programaSeguro(const std::filesystem::path& raiz,
                                                    const std::filesystem::path& programa);

}  // namespace sorvenia::SoloDelUsuario
