/*
 * Reads a whole file as raw bytes. A file that cannot be opened, or a read error, gives nullopt,
 * while an empty file gives an empty string.
 */
#include "plataforma/leer_fichero.h"

#include <fstream>
#include <iterator>

namespace sorvenia {

std::optional<std::string> leerFichero(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
    if (entrada.bad()) return std::nullopt;
    return bytes;
}

}  // namespace sorvenia
