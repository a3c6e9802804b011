/*
 * Reads, deletes and writes the channel folder's files. leerPeticion gives back text only after
 * every check passes, and the other two give no result at all.
 */
#include "app/canal_pruebas/archivos_canal.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "plataforma/gui/canal_pruebas.h"
#include "app/canal_pruebas/orden_canal.h"

namespace sorvenia::CanalPruebas {

std::filesystem::path enCarpeta(std::string_view nombre) { return carpeta() / nombre; }

std::optional<std::string> leerPeticion(const std::filesystem::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    if (!entrada) return std::nullopt;
    // The whole file is read in one pass as raw bytes. Binary mode keeps any carriage return, so
    // the UTF-8 check and later trimming see the text as it was written.
    std::string texto((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    if (entrada.bad() || texto.empty() || !esUtf8(texto)) return std::nullopt;
    return texto;
}

void borrar(const std::filesystem::path& archivo) {
    std::error_code ec;
    // The error_code overload never throws, so an absent file or a failed removal is simply left
    // as it is.
    std::filesystem::remove(archivo, ec);
}

void escribirAtomico(const std::filesystem::path& archivo, std::string_view bytes) {
    // The null GError drops any failure. The size is passed explicitly, so the bytes need no
    // terminating zero.
    g_file_set_contents(archivo.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

}  // namespace sorvenia::CanalPruebas
