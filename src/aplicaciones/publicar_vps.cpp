/*
 * Derives the application's ssh paths and server aliases below one folder in the user's home, and
 * puts its configuration and batch mode before a caller's ssh arguments.
 */
#include "aplicaciones/publicar_vps.h"

#include <iterator>
#include <utility>

#include "comun/conexion_tarvel.h"

namespace sorvenia::PublicarVPS {
namespace fs = std::filesystem;

const fs::path& raiz() {
    // Computed once, on the first call; later calls return the same path.
    static const fs::path valor = ConexionTarvel::casa() / ".sorvenia-tarvel";
    return valor;
}

std::string alias(std::int64_t servicio) { return "tarvel-vps-" + std::to_string(servicio); }

fs::path rutaConfiguracion() { return raiz() / "ssh" / "config"; }

std::vector<std::string> argumentosSsh(std::vector<std::string> resto) {
    std::vector<std::string> a{"-F", rutaConfiguracion().string(), "-o", "BatchMode=yes"};
    a.insert(a.end(), std::make_move_iterator(resto.begin()), std::make_move_iterator(resto.end()));
    return a;
}

}  // namespace sorvenia::PublicarVPS
