// The program entry of Sorvenia Code and of its test build (which adds the
// file-driven test channel).

#include <cstdio>
#include <string>
#include <vector>

#include "app/sorvenia_tarvel_app.h"
#include "navegacion/consola.h"
#include "plataforma/cripto.h"
#include "plataforma/identidad.h"
#include "plataforma/pintura_web.h"

#ifdef SORVENIA_CANAL_PRUEBAS
#include "app/canal_pruebas/canal.h"
#endif

int main(int argc, char** argv) {
    // "--version" and "--help" answer on the console without a display.
    if (const auto texto = sorvenia::respuestaDeConsola(std::vector<std::string>(argv, argv + argc))) {
        std::fputs(texto->c_str(), stdout);
        return 0;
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
