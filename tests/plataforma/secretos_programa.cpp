// Runs keyring operations in a process of its own, so a test can give it
// another session bus, or read back what the test process stored:
//   secretos_programa leer|guardar|borrar <servicio> <cuenta> [valor]
//   secretos_programa --ordenes
// The second form reads one operation a line from standard input (words
// split at spaces) and answers each, so that one process lives through
// whatever the test does to the keyring meanwhile.
// Prints "nada", "ok" or "ok <secreto>", or "fallo <codigo> <mensaje>".
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/secretos.h"

namespace {

void imprimir(const sorvenia::Fallo& f) { std::printf("fallo %s %s\n", f.codigo.c_str(), f.mensaje.c_str()); }

int correr(const std::string& orden, const std::string& servicio, const std::string& cuenta, const std::string& valor) {
    using namespace sorvenia;
    if (orden == "leer") {
        const auto r = leerSecreto(servicio, cuenta);
        if (!r) imprimir(r.fallo());
        else if (!*r) std::printf("nada\n");
        else std::printf("ok %s\n", (*r)->c_str());
        return 0;
    }
    const auto r = orden == "guardar" ? guardarSecreto(servicio, cuenta, valor) : borrarSecreto(servicio, cuenta);
    if (!r) imprimir(r.fallo());
    else std::printf("ok\n");
    return 0;
}

void correrOrdenes() {
    for (std::string linea; std::getline(std::cin, linea);) {
        std::istringstream palabras(linea);
        std::vector<std::string> p{std::istream_iterator<std::string>(palabras), {}};
        p.resize(4);
        correr(p[0], p[1], p[2], p[3]);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool ordenes = argc == 2 && std::string(argv[1]) == "--ordenes";
    if (argc < 4 && !ordenes) return 2;
    int estado = 0;
    // Off the main thread, where the keyring functions refuse to run.
    std::thread hilo([&] {
        if (ordenes) correrOrdenes();
        else estado = correr(argv[1], argv[2], argv[3], argc > 4 ? argv[4] : "");
    });
    hilo.join();
    return estado;
}
