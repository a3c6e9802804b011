/*
 * Finds the AI command-line tools installed on this machine (claude, codex, gemini) and whether
 * each one is signed in. lugaresDelSistema builds the search places: the PATH used for node plus
 * install folders taken from npm's global prefix, the application's own node and fixed home and
 * /usr/local folders. candidatasEn turns those places into the executable paths for one tool,
 * conSesionCon runs a status probe on one path and reads its output, and detectarEn walks the
 * table, keeping one entry for each tool that has any candidate. detectar runs all of this off the
 * main thread.
 */
#include "ias/deteccion.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "comun/conexion_tarvel.h"
#include "comun/texto.h"
#include "plataforma/correr_corto.h"
#include "plataforma/node.h"
#include "plataforma/path_terminal.h"

namespace sorvenia::IAsLocales {
namespace {

// A path counts only as a regular file this process may execute; a filesystem error is taken as
// false instead of being thrown.
bool esEjecutable(const std::string& ruta) {
    std::error_code ec;
    return std::filesystem::is_regular_file(ruta, ec) && access(ruta.c_str(), X_OK) == 0;
}

// claude and codex report their login state; gemini only prints its version, so for gemini only
// the exit status is read.
std::vector<std::string> argumentosDeSonda(IA::Tipo tipo) {
    switch (tipo) {
        case IA::Tipo::claude: return {"auth", "status"};
        case IA::Tipo::codex: return {"login", "status"};
        case IA::Tipo::gemini: return {"--version"};
    }
    return {};
}

bool contiene(const std::string& texto, std::string_view parte) {
    return texto.find(parte) != std::string::npos;
}

// Only ASCII space, tab, CR and LF are trimmed, which is enough for npmrc lines.
std::string recortar(std::string_view texto) {
    const auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!texto.empty() && blanco(texto.front())) texto.remove_prefix(1);
    while (!texto.empty() && blanco(texto.back())) texto.remove_suffix(1);
    return std::string(texto);
}

// npm's own expansions of a configured path: "${NAME}" from the environment,
// then a leading "~" for the home folder.
std::string expandirNpm(const std::string& valor, const Entorno& entorno, const std::filesystem::path& casa) {
    // A "${NAME}" whose name is not in the environment expands to nothing, and a "${" with no
    // later "}" is copied as it is. With HOME=/h, "${HOME}/x" gives "/h/x".
    std::string resultado;
    for (std::size_t i = 0; i < valor.size();) {
        const auto fin = valor.find('}', i);
        if (valor.compare(i, 2, "${") == 0 && fin != std::string::npos) {
            const auto variable = entorno.find(valor.substr(i + 2, fin - i - 2));
            if (variable != entorno.end()) resultado += variable->second;
            i = fin + 1;
        } else {
            resultado += valor[i++];
        }
    }
    // The "~" is expanded only at the start of the already expanded text: with the home folder
    // /home/a, "~/npm" gives "/home/a/npm".
    if (resultado == "~" || resultado.rfind("~/", 0) == 0) resultado = casa.string() + resultado.substr(1);
    return resultado;
}

// The last "prefix" of an npmrc file, or nothing.
std::optional<std::string> prefijoDeNpmrc(const std::filesystem::path& fichero) {
    // A missing file reads as empty and gives nothing. Lines starting with ";" or "#" are skipped,
    // and each later "prefix" line replaces the one before.
    std::ifstream entrada(fichero);
    std::optional<std::string> prefijo;
    std::string linea;
    while (std::getline(entrada, linea)) {
        const std::string limpia = recortar(linea);
        if (limpia.empty() || limpia.front() == ';' || limpia.front() == '#') continue;
        const auto igual = limpia.find('=');
        if (igual == std::string::npos || recortar(limpia.substr(0, igual)) != "prefix") continue;
        std::string valor = recortar(limpia.substr(igual + 1));
        // A value wrapped in matching quotes loses them: "'/opt/n'" gives /opt/n.
        if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') && valor.back() == valor.front())
            valor = valor.substr(1, valor.size() - 2);
        prefijo = valor;
    }
    return prefijo;
}

struct FilaDeteccion {
    IA::Tipo tipo;
    const char* detalle;
};

// The order of these rows is the order of the list detectarEn returns.
constexpr FilaDeteccion tablaDeteccion[] = {
    {IA::Tipo::claude, "Claude Code · tu cuenta de Claude"},
    {IA::Tipo::codex, "Codex · tu cuenta de ChatGPT"},
    // Offered for one-shot designs; it answers "--version" whether signed in
    // or not, so a turn is what tells a signed-out gemini apart.
    {IA::Tipo::gemini, "Gemini CLI · tu cuenta de Google"},
};

}  // namespace

namespace detalle {

// The PATH folders are tried in order, and the first executable match wins.
std::optional<std::string> buscarEn(const std::string& path, const std::string& nombre) {
    for (const auto& carpeta : carpetasDelPath(path)) {
        std::string ruta = carpeta + "/" + nombre;
        if (esEjecutable(ruta)) return ruta;
    }
    return std::nullopt;
}

// claude prefers the install folders over PATH, while codex and gemini try PATH first. A path
// found twice keeps its first place, and paths that are not executable are dropped only at the
// end.
std::vector<std::string> candidatasEn(IA::Tipo tipo, const Lugares& lugares) {
    std::vector<std::string> lista;
    const auto anadir = [&](const std::optional<std::string>& ruta) {
        if (ruta && std::find(lista.begin(), lista.end(), *ruta) == lista.end()) lista.push_back(*ruta);
    };
    const std::string nombre(IA::texto(tipo));
    const auto enLugares = [&] {
        for (const auto& carpeta : lugares.carpetas) anadir(carpeta + "/" + nombre);
    };
    switch (tipo) {
        case IA::Tipo::claude:
            enLugares();
            anadir(buscarEn(lugares.path, nombre));
            break;
        case IA::Tipo::codex:
        case IA::Tipo::gemini:
            anadir(buscarEn(lugares.path, nombre));
            enLugares();
            break;
    }
    std::erase_if(lista, [](const std::string& ruta) { return !esEjecutable(ruta); });
    return lista;
}

// The probe gets this process's environment with PATH replaced and CLAUDECODE removed.
Entorno entornoDeSonda(const std::string& path) {
    Entorno entorno = entornoPropio();
    entorno["PATH"] = path;
    entorno.erase("CLAUDECODE");
    return entorno;
}

// A probe that gives no result counts as signed out.
bool conSesionCon(IA::Tipo tipo, const std::string& ruta, const Entorno& entorno, double limite) {
    const auto salida = Hijos::correrCorto(ruta, argumentosDeSonda(tipo), entorno, limite);
    if (!salida) return false;
    switch (tipo) {
        case IA::Tipo::claude:
            return contiene(salida->texto, "\"loggedIn\": true") || contiene(salida->texto, "\"loggedIn\":true");
        case IA::Tipo::codex: {
            const std::string texto = enMinusculas(salida->texto);
            // "Not logged in" also contains "logged in", so the second test is what rejects a
            // signed-out codex.
            return contiene(texto, "logged in") && !contiene(texto, "not logged");
        }
        case IA::Tipo::gemini: return salida->estado == 0;
    }
    return false;
}

// A stop request is checked before each probe and returns the entries found so far. For each tool,
// the first signed-in candidate is used; if none is signed in, the first candidate is used and
// marked as signed out. With candidates [a, b] where only b is signed in, the entry is b, signed
// in.
std::vector<IA> detectarEn(const Lugares& lugares, const Entorno& entorno, double limite, std::stop_token parar) {
    std::vector<IA> lista;
    for (const auto& fila : tablaDeteccion) {
        const auto candidatas = candidatasEn(fila.tipo, lugares);
        if (candidatas.empty()) continue;
        std::optional<std::string> conCuenta;
        for (const auto& ruta : candidatas) {
            if (parar.stop_requested()) return lista;
            if (conSesionCon(fila.tipo, ruta, entorno, limite)) {
                conCuenta = ruta;
                break;
            }
        }
        lista.push_back(IA{fila.tipo, std::string(IA::nombreDe(fila.tipo)), fila.detalle, conCuenta.value_or(candidatas.front()),
                           conCuenta.has_value()});
    }
    return lista;
}

// The npm prefix comes from npm_config_prefix (name matched in any case, first non-empty value),
// then from ~/.npmrc, and only these two are expanded. Failing both, the prefix is two levels
// above node's real path: /usr/local/bin/node gives /usr/local/bin. An empty or relative prefix
// gives nothing.
std::optional<std::string> binGlobalNpm(const Entorno& entorno, const std::filesystem::path& casa,
                                        const std::string& path) {
    std::optional<std::string> prefijo;
    for (const auto& [nombre, valor] : entorno) {
        if (!valor.empty() && enMinusculas(nombre) == "npm_config_prefix") {
            prefijo = valor;
            break;
        }
    }
    if (!prefijo) prefijo = prefijoDeNpmrc(casa / ".npmrc");
    if (prefijo) {
        prefijo = expandirNpm(*prefijo, entorno, casa);
    } else if (const auto node = buscarEn(path, "node")) {
        std::error_code ec;
        const auto real = std::filesystem::canonical(*node, ec);
        if (!ec) prefijo = real.parent_path().parent_path().string();
    }
    if (!prefijo || prefijo->empty() || prefijo->front() != '/') return std::nullopt;
    return (std::filesystem::path(*prefijo) / "bin").string();
}

std::vector<std::string> lugaresPara(const std::filesystem::path& casa, const std::optional<std::string>& binNpm,
                                     const std::vector<std::string>& propias) {
    // The home folder is written as pathDeTerminal writes it, so that a
    // folder that is on both lists is recognised as the same.
    const std::string h = casa.string();
    std::vector<std::string> carpetas;
    const auto anadir = [&](std::string c) {
        if (std::find(carpetas.begin(), carpetas.end(), c) == carpetas.end()) carpetas.push_back(std::move(c));
    };
    // The order is npm's global bin, then the application's own folders, then the fixed folders; a
    // repeat keeps its first place.
    if (binNpm) anadir(*binNpm);
    for (const auto& c : propias) anadir(c);
    for (std::string c : {h + "/.local/bin", std::string("/usr/local/bin"), h + "/.npm-global/bin"}) anadir(std::move(c));
    return carpetas;
}

Lugares lugaresDelSistema() {
    const std::string path = pathParaNode();
    const auto& casa = ConexionTarvel::casa();
    const Entorno entorno = entornoPropio();
    // The application's own npm puts what it installs globally under the
    // prefix of its install help, or where it derives from its own node.
    std::vector<std::string> propias{(prefijoNodePropio() / "bin").string()};
    if (const auto derivada = binGlobalNpm(entorno, casa, carpetaNodePropio().string())) propias.push_back(*derivada);
    // binGlobalNpm is asked twice. For the application's own folders it searches its own node
    // folder, and for the first place it searches the terminal's PATH.
    return {path, lugaresPara(casa, binGlobalNpm(entorno, casa, pathDeTerminal()), propias)};
}

}  // namespace detalle

std::vector<std::string> lugaresDeInstalacion() {
    return detalle::lugaresDelSistema().carpetas;
}

std::optional<std::string> buscar(const std::string& nombre) {
    return detalle::buscarEn(pathDeTerminal(), nombre);
}

std::vector<std::string> candidatas(IA::Tipo tipo) {
    return detalle::candidatasEn(tipo, detalle::lugaresDelSistema());
}

bool conSesion(IA::Tipo tipo, const std::string& ruta) {
    return detalle::conSesionCon(tipo, ruta, detalle::entornoDeSonda(pathParaNode()), limiteSonda);
}

// An exception in the background work, or one thrown while waiting for it, ends as an empty list,
// so a caller always gets a list.
Tarea<std::vector<IA>> detectar() {
    try {
        co_return co_await enSegundoPlano([](std::stop_token parar) {
            try {
                const auto lugares = detalle::lugaresDelSistema();
                return detalle::detectarEn(lugares, detalle::entornoDeSonda(lugares.path), limiteSonda, parar);
            } catch (...) {
                return std::vector<IA>{};
            }
        });
    } catch (...) {
        co_return std::vector<IA>{};
    }
}

}  // namespace sorvenia::IAsLocales
