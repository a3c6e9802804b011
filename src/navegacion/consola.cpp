/*
 * Builds the answers printed on the console for "--help" or "-h" and "--version", judged from the
 * argument list alone. The help text takes its template ids from Plantilla::ids(), so it lists
 * whatever the template table holds.
 */
#include "navegacion/consola.h"

#include "navegacion/plantilla.h"
#include "plataforma/argumentos.h"
#include "sorvenia_config.h"

namespace sorvenia {
namespace {

std::string textoAyuda() {
    // Built at each call rather than as a constant, because the template list is joined in from
    // Plantilla::ids().
    return "Uso: sorvenia-tarvel [opción]\n"
           "Sorvenia Code: diseña tu web en directo con tu propia IA.\n"
           "\n"
           "Opciones:\n"
           "  --nuevo [plantilla]  Abre un diseño nuevo de esa plantilla (" +
           Plantilla::ids() +
           "); sin plantilla, escritorio.\n"
           "  --abrir <id>         Abre el diseño de tu cuenta con ese identificador.\n"
           "  --servidores         Abre la pantalla de servidores.\n"
           "  --version            Muestra la versión y termina.\n"
           "  -h, --help           Muestra esta ayuda y termina.\n"
           "\n"
           "Las opciones que abren una pantalla necesitan una sesión iniciada; sin ella se abre la página para "
           "conectar tu cuenta. Con Sorvenia Code ya abierto, su ventana hace lo que pide la opción y pasa al "
           "frente.\n";
}

}  // namespace

std::string versionYCompilacion() {
    // Both parts come from the build configuration header's macros, so they change only with a new
    // build.
    return std::string(SORVENIA_VERSION) + " (compilación " + SORVENIA_COMPILACION + ")";
}

std::optional<std::string> respuestaDeConsola(const std::vector<std::string>& argumentos) {
    // Help is checked first, so "--version --help" prints the help. Each answer ends with a
    // newline.
    if (Argumentos::contiene(argumentos, "--help") || Argumentos::contiene(argumentos, "-h")) return textoAyuda();
    if (Argumentos::contiene(argumentos, "--version")) return "Sorvenia Code " + versionYCompilacion() + "\n";
    return std::nullopt;
}

}  // namespace sorvenia
