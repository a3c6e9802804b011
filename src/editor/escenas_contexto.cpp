// The scenes passage of an agent's brief.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/escenas.h"

namespace sorvenia::Escenas {

// Only names ending in ".mp4" count, by their stem: "intro.mp4" adds "intro", and a poster with no
// video is not listed. The listing stops at its first error, so a missing or unreadable folder
// leaves the list empty and the passage says there are none yet.
std::string contexto(const std::optional<std::string>& doc) {
    const auto carpetaEscenas = carpeta(doc);
    std::vector<std::string> hechas;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(carpetaEscenas, ec), fin; !ec && it != fin; it.increment(ec)) {
        const auto nombre = it->path().filename();
        if (nombre.extension() == ".mp4") hechas.push_back(nombre.stem().string());
    }
    // Sorted so the passage names the scenes in one fixed order, whatever order the directory
    // gives.
    std::ranges::sort(hechas);
    std::string texto =
        "[Escenas de vídeo de este diseño: renderiza cada escena a <id>.mp4 con su póster <id>.jpg y "
        "déjalos en " +
        carpetaEscenas.string() +
        " (el id en minúsculas, cifras y guiones, hasta 40). El proyecto de Remotion de las escenas "
        "va dentro de esa carpeta, en «remotion». En el tarvel, cada escena es <video "
        "data-escena=\"<id>\" src=\"escenas/<id>.mp4\" poster=\"escenas/<id>.jpg\" autoplay muted "
        "loop playsinline>.";
    if (hechas.empty()) {
        texto += " Aún no hay ninguna.]";
    } else {
        texto += " Ya hay: ";
        // A comma goes only between names: "a" and "b" give "a, b".
        for (std::size_t i = 0; i < hechas.size(); ++i) texto += (i ? ", " : "") + hechas[i];
        texto += ".]";
    }
    return texto;
}

}  // namespace sorvenia::Escenas
