#include "ias/node_propio.h"

#include <unistd.h>

#include "ias/path_terminal.h"
#include "plataforma/carpetas.h"

namespace sorvenia::IAsLocales {

std::filesystem::path prefijoNodePropio() { return Carpetas::aplicacion() / "node"; }

std::filesystem::path carpetaNodePropio() { return prefijoNodePropio() / "node_modules" / ".bin"; }

std::string pathConNodeEn(const std::filesystem::path& carpeta, const std::string& path) {
    const std::string node = (carpeta / "node").string();
    if (::access(node.c_str(), X_OK) != 0) return path;
    std::string resultado = carpeta.string();
    for (const auto& otra : carpetasDelPath(path))
        if (otra != carpeta.string()) resultado += ":" + otra;
    return resultado;
}

std::string pathParaNode() { return pathConNodeEn(carpetaNodePropio(), pathDeTerminal()); }

}  // namespace sorvenia::IAsLocales
