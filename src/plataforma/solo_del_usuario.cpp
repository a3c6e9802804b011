/*
 * Decides whether a file or folder could have been changed by an account other than the effective
 * user, from its owner and its write bits. programaSeguro makes the root, the program and the
 * program's folder canonical, then walks every folder between them.
 */
#include "plataforma/solo_del_usuario.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sorvenia::SoloDelUsuario {
namespace {

namespace fs = std::filesystem;

// `ruta` and every folder from `raiz` down to it are `seguro`, and `ruta`
// lies inside `raiz`; both are canonical.
bool caminoSeguro(const fs::path& raiz, const fs::path& ruta) {
    // lexically_relative gives an empty path when the two paths have different roots, and a path
    // starting with ".." when ruta lies outside raiz. When ruta equals raiz it gives ".", which
    // the loop skips, so only raiz itself is checked.
    const fs::path relativa = ruta.lexically_relative(raiz);
    if (relativa.empty() || *relativa.begin() == "..") return false;
    fs::path paso = raiz;
    // Each step uses the default rule, so every folder from raiz down must belong to the user
    // alone, never to root. For example, with a program at raiz/bin/tool the checks are raiz, then
    // raiz/bin, then raiz/bin/tool.
    if (!seguro(paso)) return false;
    for (const auto& parte : relativa) {
        if (parte == ".") continue;
        paso /= parte;
        if (!seguro(paso)) return false;
    }
    return true;
}

}  // namespace

bool esDe(const struct stat& datos, Dueno dueno) {
    return datos.st_uid == ::geteuid() || (dueno == Dueno::usuarioORoot && datos.st_uid == 0);
}

bool seguro(const struct stat& datos, Dueno dueno) {
    // Group write is tolerated only for the user's own effective group.
    const bool grupoAjeno = (datos.st_mode & S_IWGRP) != 0 && datos.st_gid != ::getegid();
    return esDe(datos, dueno) && (datos.st_mode & S_IWOTH) == 0 && !grupoAjeno;
}

bool seguro(const fs::path& ruta, Dueno dueno) {
    struct stat datos {};
    return ::stat(ruta.c_str(), &datos) == 0 && seguro(datos, dueno);
}

std::optional<fs::path> programaSeguro(const fs::path& raiz, const fs::path& programa) {
    std::error_code ec;
    const fs::path raizReal = fs::canonical(raiz, ec);
    if (ec) return std::nullopt;
    const fs::path carpeta = fs::canonical(programa.parent_path(), ec);
    if (ec) return std::nullopt;
    fs::path real = fs::canonical(programa, ec);
    // The folder of programa is walked as well as the real file, because programa may be a link
    // whose folder differs from the target's. A failure to resolve any of the three paths gives
    // nothing.
    if (ec || !caminoSeguro(raizReal, carpeta) || !caminoSeguro(raizReal, real)) return std::nullopt;
    return real;
}

}  // namespace sorvenia::SoloDelUsuario
