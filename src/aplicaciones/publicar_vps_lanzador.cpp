/*
 * Writes one shell script per server alias that execs ssh to that alias with the application's
 * configuration and passes on the script's own arguments. lanzador checks the alias first, since
 * textoLanzador puts it into the script unquoted. It then makes raiz()/ssh/bin, sets both folders
 * to 0700, and rewrites the script only when its bytes differ.
 */
#include "aplicaciones/publicar_vps_lanzador.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "comun/shell.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/motivo_sistema.h"

namespace sorvenia::PublicarVPS {
namespace fs = std::filesystem;

namespace {

// Accepts only the prefix followed by at least one ASCII digit: "tarvel-vps-12" passes, while
// "tarvel-vps-" and "tarvel-vps-1 x" fail.
bool aliasValido(std::string_view alias) {
    constexpr std::string_view prefijo = "tarvel-vps-";
    if (!alias.starts_with(prefijo) || alias.size() == prefijo.size()) return false;
    alias.remove_prefix(prefijo.size());
    return std::all_of(alias.begin(), alias.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

Fallo falloArchivo(const fs::path& ruta, const std::error_code& ec) {
    return Fallo{"No se ha podido preparar «" + ruta.string() + "»: " + motivoDelSistema(ec) + ".", "fichero"};
}

// A missing or unreadable file counts as different, so it gets written.
bool contiene(const fs::path& fichero, const std::string& texto) {
    std::ifstream entrada(fichero, std::ios::binary);
    if (!entrada) return false;
    const std::string actual((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    return actual == texto;
}

}  // namespace

std::string textoLanzador(std::string_view alias) {
    return "#!/bin/sh\n"
           "# Lo escribe Sorvenia Code: la única orden que puede usar la IA con "
           "este VPS.\n"
           "exec /usr/bin/ssh -F " +
           comillasShell(rutaConfiguracion().string()) + " -o BatchMode=yes " + std::string(alias) + " -- \"$@\"\n";
}

Resultado<fs::path> lanzador(std::string_view alias) {
    if (!aliasValido(alias)) return Fallo{"Servidor no válido.", "alias"};
    const fs::path carpeta = raiz() / "ssh" / "bin";
    std::error_code ec;
    fs::create_directories(carpeta, ec);
    if (ec) return falloArchivo(carpeta, ec);
    // Runs on every call, because create_directories leaves the mode of folders that already exist
    // as it was.
    for (const fs::path& nivel : {raiz() / "ssh", carpeta})
        if (::chmod(nivel.c_str(), 0700) != 0)
            return falloArchivo(nivel, std::error_code(errno, std::generic_category()));
    const fs::path fichero = carpeta / alias;
    const std::string texto = textoLanzador(alias);
    if (!contiene(fichero, texto))
        if (auto escrito = escribirPrivado(fichero, texto); !escrito) return escrito.fallo();
    // Runs even when nothing was rewritten, so a script found with other permissions becomes
    // owner-only and executable again.
    if (::chmod(fichero.c_str(), 0700) != 0)
        return falloArchivo(fichero, std::error_code(errno, std::generic_category()));
    return fichero;
}

}  // namespace sorvenia::PublicarVPS
