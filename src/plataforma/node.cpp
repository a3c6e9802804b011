/*
 * Node.js is located here. The application's own copy is put first on the terminal's PATH, but
 * only when its node is executable and SoloDelUsuario::revisarPrograma gives its tree the seguro
 * verdict. Each PATH folder's node is then run in order with a version script, and the first that
 * succeeds wins. buscarNode does this off the main thread.
 */
#include "plataforma/node.h"

#include <unistd.h>

#include <filesystem>

#include "plataforma/arbol_del_usuario.h"
#include "plataforma/carpetas.h"
#include "plataforma/correr_corto.h"
#include "plataforma/path_terminal.h"

namespace sorvenia {
namespace {

// Prints the version and exits with 0 for 22.13 or newer, else with 3.
constexpr const char* guionVersion =
    "const [a,b]=process.versions.node.split('.').map(Number);console.log(process.version);"
    "process.exit(a>22||(a===22&&b>=13)?0:3)";

std::string recortar(std::string texto) {
    const auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!texto.empty() && blanco(texto.back())) texto.pop_back();
    std::size_t i = 0;
    while (i < texto.size() && blanco(texto[i])) ++i;
    return texto.substr(i);
}

// The verdict that leaves out the copy whose node_modules/.bin is
// `carpeta`; nothing when it may run.
std::optional<SoloDelUsuario::Arbol> rechazoDe(const std::filesystem::path& carpeta) {
    // The tree checked is the prefix two levels above node_modules/.bin; for example, .../node for
    // .../node/node_modules/.bin.
    auto arbol = SoloDelUsuario::revisarPrograma(carpeta.parent_path().parent_path(), carpeta / "node");
    if (arbol.veredicto == SoloDelUsuario::Arbol::Veredicto::seguro) return std::nullopt;
    return arbol;
}

bool ejecutable(const std::string& ruta) {
    std::error_code ec;
    return std::filesystem::is_regular_file(ruta, ec) && ::access(ruta.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path prefijoNodePropio() { return Carpetas::aplicacion() / "node"; }

std::filesystem::path carpetaNodePropio() { return prefijoNodePropio() / "node_modules" / ".bin"; }

bool nodeDelUsuario(const std::filesystem::path& carpeta) {
    return ::access((carpeta / "node").c_str(), X_OK) == 0 && !rechazoDe(carpeta);
}

std::optional<std::string> rechazoNode(const std::filesystem::path& carpeta) {
    // A missing or non-executable node is not a rejection, so a copy that was never installed gets
    // no message.
    if (::access((carpeta / "node").c_str(), X_OK) != 0) return std::nullopt;
    const auto arbol = rechazoDe(carpeta);
    if (!arbol) return std::nullopt;
    return "El Node.js propio de la aplicación en " + carpeta.parent_path().parent_path().string() + " " +
           SoloDelUsuario::porQueRechazada(*arbol, false) +
           ": no se usa. Bórralo y vuelve a instalarlo con scripts/node-propio.sh.";
}

std::string pathConNodeEn(const std::filesystem::path& carpeta, const std::string& path) {
    if (!nodeDelUsuario(carpeta)) return path;
    std::string resultado = carpeta.string();
    // The own folder goes first and any repeat of it in PATH is dropped: "/a:<carpeta>:/b" becomes
    // "<carpeta>:/a:/b".
    for (const auto& otra : carpetasDelPath(path))
        if (otra != carpeta.string()) resultado += ":" + otra;
    return resultado;
}

std::string pathParaNode() { return pathConNodeEn(carpetaNodePropio(), pathDeTerminal()); }

std::optional<NodeEncontrado> buscarNodeEn(const std::string& path) {
    for (const auto& carpeta : carpetasDelPath(path)) {
        const std::string candidato = carpeta + "/node";
        if (!ejecutable(candidato)) continue;
        // A node older than 22.13 exits with 3 instead of 0. When correr reports that as not ok,
        // the next folder is tried.
        const auto [ok, salida] = Hijos::correr(candidato, {"-e", guionVersion}, {}, std::nullopt);
        // The printed version, such as "v22.13.0", is kept with its trailing newline trimmed.
        if (ok) return NodeEncontrado{candidato, recortar(salida)};
    }
    return std::nullopt;
}

Tarea<std::optional<NodeEncontrado>> buscarNode() {
    co_return co_await enSegundoPlano([] { return buscarNodeEn(pathParaNode()); });
}

std::string npmJuntoA(const std::string& rutaNode) {
    // npm is taken from beside node without checking that it exists: /usr/bin/node gives
    // /usr/bin/npm.
    return std::filesystem::path(rutaNode).replace_filename("npm").string();
}

}  // namespace sorvenia
