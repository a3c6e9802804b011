/*
 * Returns the first of up to three candidate paths for a named file, tried in fixed order: beside
 * the running program, in lib/sorvenia-tarvel beside its parent folder, then the build's library
 * folder. The first two are skipped when /proc/self/exe cannot be read.
 */
#include "plataforma/junto_al_programa.h"

#include <vector>

#include "plataforma/solo_del_usuario.h"
#include "sorvenia_config.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

// This user's or the system's (installed under /usr), and no one else may
// write it.
bool segura(const fs::path& ruta) { return SoloDelUsuario::seguro(ruta, SoloDelUsuario::Dueno::usuarioORoot); }

}  // namespace

std::optional<fs::path> juntoAlPrograma(std::string_view nombre) {
    std::vector<fs::path> candidatas;
    std::error_code ec;
    const fs::path programa = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidatas.push_back(programa.parent_path() / nombre);
        candidatas.push_back(programa.parent_path().parent_path() / "lib" / "sorvenia-tarvel" / nombre);
    }
    candidatas.push_back(fs::path(SORVENIA_BIBLIOTECAS_COMPILADAS) / nombre);
    for (const auto& c : candidatas)
        if (segura(c) && segura(c.parent_path())) return c;
    return std::nullopt;
}

}  // namespace sorvenia
