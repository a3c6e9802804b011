/*
 * Locates the application's own Node.js under its data folder. pathConNodeEn puts that folder
 * first on a search path, but only when nodeDelUsuario accepts the node there.
 */
#include "ias/node_propio.h"

#include <unistd.h>

#include "ias/path_terminal.h"
#include "plataforma/carpetas.h"
#include "plataforma/solo_del_usuario.h"

namespace sorvenia::IAsLocales {

std::filesystem::path prefijoNodePropio() { return Carpetas::aplicacion() / "node"; }

std::filesystem::path carpetaNodePropio() { return prefijoNodePropio() / "node_modules" / ".bin"; }

bool nodeDelUsuario(const std::filesystem::path& carpeta) {
    const auto node = carpeta / "node";
    // Two folders up from node_modules/.bin is the prefix, where the ownership check starts.
    return ::access(node.c_str(), X_OK) == 0 &&
           SoloDelUsuario::programaSeguro(carpeta.parent_path().parent_path(), node).has_value();
}

std::string pathConNodeEn(const std::filesystem::path& carpeta, const std::string& path) {
    if (!nodeDelUsuario(carpeta)) return path;
    std::string resultado = carpeta.string();
    for (const auto& otra : carpetasDelPath(path))
        if (otra != carpeta.string()) resultado += ":" + otra;
    return resultado;
}

std::string pathParaNode() { return pathConNodeEn(carpetaNodePropio(), pathDeTerminal()); }

}  // namespace sorvenia::IAsLocales
