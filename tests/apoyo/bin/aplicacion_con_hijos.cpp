// Stand-in for the application as far as its children go: it becomes a run
// with its guardian and its record, as the application does at start, and
// starts one child the way the application does.
//   aplicacion_con_hijos <guardián> <carpeta de registros> <orden> [esperar]
// The child is `/bin/sh -c <orden>`. Without "esperar" it exits 0 once the
// child has ended and been reaped (an orderly quit); with it, it runs until
// a signal ends it, for a test to kill it.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "plataforma/guardia_hijos.h"
#include "plataforma/proceso.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "uso: %s guardián carpeta orden [esperar]\n", argv[0]);
        return 2;
    }
    using namespace sorvenia;
    if (!GuardiaHijos::arrancar(std::filesystem::path(argv[1]), argv[2])) return 3;
    Lanzamiento l;
    l.programa = "/bin/sh";
    l.argumentos = {"-c", argv[3]};
    auto hijo = Proceso::lanzar(l);
    if (!hijo) return 4;
    if (argc > 4 && std::string(argv[4]) == "esperar") {
        for (;;) ::pause();
    }
    // The watcher reaps it, and the guardian forgets it, before the wait
    // returns.
    (*hijo)->esperar(std::numeric_limits<double>::infinity());
    return 0;
}
