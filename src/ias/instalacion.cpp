/*
 * Works out the install help for an AI tool on this machine. instalacion reads the machine into a
 * NodeDisponible, and instalacionCon turns that into one command and one note. The application's
 * own node is probed only when the system's is missing or too old, and npm's global bin is looked
 * at only when the system's is new enough. Each version check runs that node with a one-line
 * script and a limit of limiteVersion seconds.
 */
#include "ias/instalacion.h"

#include <unistd.h>

#include "comun/conexion_tarvel.h"
#include "ias/deteccion.h"
#include "plataforma/correr_corto.h"
#include "plataforma/node.h"
#include "plataforma/path_terminal.h"

namespace sorvenia::IAsLocales {
namespace {

// The limit of one version check of a node program, in seconds.
constexpr double limiteVersion = 10.0;

// A path as a shell word: in double quotes, with the home folder written
// as $HOME so that the line stays short and still pastes anywhere.
std::string palabraDeRuta(const std::filesystem::path& ruta) {
    const std::string casa = ConexionTarvel::casa().string();
    std::string texto = ruta.string();
    // The prefix must be followed by "/", so "/home/u2/x" does not match a home of "/home/u". With
    // that home, "/home/u/x" becomes "$HOME/x".
    if (!casa.empty() && texto.rfind(casa + "/", 0) == 0) texto = "$HOME" + texto.substr(casa.size());
    std::string palabra = "\"";
    for (const char c : texto) {
        // "$" is deliberately not escaped, so the $HOME put in above still expands inside the
        // double quotes.
        if (c == '"' || c == '\\' || c == '`') palabra += '\\';
        palabra += c;
    }
    return palabra + "\"";
}

// Whether npm can write its global folder (`bin` is its bin) without
// administrator rights: the bin itself when it exists, else its prefix.
bool escribible(const std::string& bin) {
    std::error_code ec;
    // A bin that does not exist yet would be created by npm, so its parent must be writable. An
    // error from exists counts as absent.
    const std::filesystem::path ruta = std::filesystem::exists(bin, ec) ? std::filesystem::path(bin)
                                                                        : std::filesystem::path(bin).parent_path();
    return ::access(ruta.c_str(), W_OK) == 0;
}

}  // namespace

std::string_view paquete(IA::Tipo tipo) {
    switch (tipo) {
        case IA::Tipo::claude: return "@anthropic-ai/claude-code";
        case IA::Tipo::codex: return "@openai/codex";
        case IA::Tipo::gemini: return "@google/gemini-cli";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

int nodeMinimo(IA::Tipo tipo) {
    // The packages' own "engines" requirements.
    switch (tipo) {
        case IA::Tipo::claude: return 22;
        case IA::Tipo::codex: return 16;
        case IA::Tipo::gemini: return 20;
    }
    return 22;
}

Instalacion instalacionCon(IA::Tipo tipo, const NodeDisponible& node, const std::filesystem::path& prefijoPropio) {
    const std::string paq(paquete(tipo));
    const std::string nombre(IA::nombreDe(tipo));
    const std::string minimo = std::to_string(nodeMinimo(tipo));
    // The cases are tried in this order and the first that holds wins. A writable global folder
    // alone, without a new enough system node, never gives the plain command.
    if (node.sistemaBasta && node.globalEscribible)
        return {"npm install -g " + paq, "Pega esta orden en una terminal."};
    if (node.sistemaBasta)
        return {"npm install -g --prefix ~/.local " + paq,
                "Pega esta orden en una terminal: instala en tu carpeta personal (~/.local/bin), sin permisos de "
                "administrador."};
    if (node.propio)
        return {"PATH=" + palabraDeRuta(*node.propio) + ":\"$PATH\" npm install -g --prefix " +
                    palabraDeRuta(prefijoPropio) + " " + paq,
                nombre + " necesita Node.js " + minimo +
                    " o más nuevo y el de tu sistema es más antiguo: esta orden usa el que trae Sorvenia Code."};
    return {"npm install -g " + paq, "Antes instala Node.js " + minimo +
                                         " o más nuevo (nodejs.org, versión LTS); después pega esta orden en una "
                                         "terminal."};
}

namespace detalle {

bool nodeBasta(const std::string& ruta, int minimo) {
    // The node judges its own major version: for "18.19.0" it compares 18 with the minimum and
    // exits 0 or 3.
    const std::string guion =
        "process.exit(Number(process.versions.node.split('.')[0]) >= " + std::to_string(minimo) + " ? 0 : 3)";
    const auto salida = Hijos::correrCorto(ruta, {"-e", guion}, std::nullopt, limiteVersion);
    // A node that cannot run, times out or exits 3 all count as not enough.
    return salida && salida->estado == 0;
}

}  // namespace detalle

Instalacion instalacion(IA::Tipo tipo) {
    const int minimo = nodeMinimo(tipo);
    const std::string& path = pathDeTerminal();
    NodeDisponible node;
    if (const auto sistema = detalle::buscarEn(path, "node")) node.sistemaBasta = detalle::nodeBasta(*sistema, minimo);
    if (node.sistemaBasta) {
        const auto bin = detalle::binGlobalNpm(entornoPropio(), ConexionTarvel::casa(), path);
        node.globalEscribible = bin && escribible(*bin);
    } else if (const auto propio = carpetaNodePropio();
               nodeDelUsuario(propio) && detalle::nodeBasta((propio / "node").string(), minimo)) {
        node.propio = propio;
    }
    return instalacionCon(tipo, node, prefijoNodePropio());
}

}  // namespace sorvenia::IAsLocales
