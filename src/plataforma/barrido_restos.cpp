// The sweep at start: what earlier runs of the application announced in
// their records and left running.
#include <vector>

#include "comun/sistema/procesos.h"
#include "comun/sistema/registro_ejecucion.h"
#include "plataforma/guardia_hijos.h"

namespace sorvenia::GuardiaHijos {
namespace {

// The most records one sweep reads: a run leaves one at most, and the
// folder is the user's own; more is something else filling it.
constexpr std::size_t maximoRegistros = 512;

}  // namespace

int barrerRestos(const std::filesystem::path& registros, double segundos) {
    std::vector<std::filesystem::path> muertas;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(registros, ec), fin;
         !ec && it != fin && muertas.size() < maximoRegistros; it.increment(ec)) {
        // A run that still exists (this one, or another instance) keeps its
        // record; so does a name that is no run's.
        const auto ejecucion = RegistroEjecucion::ejecucionDe(it->path().filename().native());
        if (ejecucion && !Procesos::sigue(*ejecucion)) muertas.push_back(it->path());
    }
    return RegistroEjecucion::barrer(muertas, segundos);
}

}  // namespace sorvenia::GuardiaHijos
