#pragma once
// A folder of the user's own at a fixed name in a place other local users
// can write to (the shared temporary folder, where anyone may create that
// name first): made with mode 0700, or an existing one taken only when it is
// really ours and private.

#include <sys/types.h>

#include <filesystem>

#include "plataforma/resultado.h"

namespace sorvenia {

// Makes `ruta` (its parent must exist) with mode 0700. When something is
// already there it is taken only if it is a real folder, not a link, owned by
// `uid`; a mode other than 0700 is then set to 0700 through the opened folder,
// never by path, so a link swapped in cannot turn the change onto another
// folder. Anything else fails with code "carpeta_ajena" and is left as it is.
Hecho asegurarCarpetaPrivada(const std::filesystem::path& ruta, uid_t uid);

}  // namespace sorvenia
