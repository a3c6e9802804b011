// The program entry of Sorvenia Code and of its test build (which adds the
// file-driven test channel).

#include <cstdio>
#include <string>
#include <vector>

#include "app/sorvenia_tarvel_app.h"
#include "navegacion/argumentos_lanzamiento.h"
#include "navegacion/consola.h"
#include "plataforma/cripto.h"
#include "plataforma/identidad.h"
#include "plataforma/pintura_web.h"

#ifdef SORVENIA_CANAL_PRUEBAS
#include "app/canal_pruebas/canal.h"
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> argumentos(argv, argv + argc);
    // "--version" and "--help" answer on the console without a display, and
    // never reach a running Sorvenia Code.
    if (const auto texto = sorvenia::respuestaDeConsola(argumentos)) {
        std::fputs(texto->c_str(), stdout);
        return 0;
    }
    // Arguments that cannot be carried out end the start before anything
    // else, whether a window is open or not: that window changes nothing.
    if (const auto comprobados = sorvenia::comprobarArgumentosLanzamiento(argumentos); !comprobados) {
        std::fprintf(stderr, "%s\n", comprobados.fallo().mensaje.c_str());
        return 2;
    }
    sorvenia::elegirPinturaWeb();  // before any thread or web process
    sorvenia::prepararOpenSSL();   // before any library reaches OpenSSL
    sorvenia::fijarIdAplicacion(SORVENIA_ID_APLICACION);
#ifdef SORVENIA_CANAL_PRUEBAS
    sorvenia::CanalPruebas::activar();
#endif
    sorvenia::SorveniaTarvelApp app;
    return app.correr(argc, argv);
}
