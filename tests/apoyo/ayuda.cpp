/*
 * Gives tests the path of a support program in the source tree, a main-loop wait given in seconds,
 * and a look at processes and descriptors read from /proc. vivo and hijosPropios both parse
 * /proc/<pid>/stat the same way, taking the state letter that follows the last ')'.
 */
#include "ayuda.h"

#include <cmath>

#include "espera.h"
#include "esperar_bucle.h"

namespace sorvenia::prueba {

std::string apoyo(const std::string& nombre) {
    return std::string(SORVENIA_FUENTE) + "/tests/apoyo/bin/" + nombre;
}

bool iterarHasta(const std::function<bool()>& listo, double segundos, const char* archivo, unsigned linea) {
    // Seconds are rounded to whole milliseconds: 2.5 gives 2500 and 0.0004 gives 0.
    return esperarHasta(listo, std::chrono::milliseconds(std::lround(segundos * 1000)), archivo, linea);
}

bool vivo(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string linea;
    if (!std::getline(stat, linea)) return false;
    // The command name inside the parentheses may itself hold spaces or ')', so the last ')' is
    // used; the state letter sits two characters after it.
    const auto parentesis = linea.rfind(')');
    if (parentesis == std::string::npos || parentesis + 2 >= linea.size()) return false;
    const char estado = linea[parentesis + 2];
    return estado != 'Z' && estado != 'X';
}

int hijosPropios(bool conZombis) {
    int hijos = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string linea;
        if (!std::getline(stat, linea)) continue;
        const auto parentesis = linea.rfind(')');
        if (parentesis == std::string::npos) continue;
        std::istringstream resto(linea.substr(parentesis + 2));
        char estado = 0;
        pid_t padre = 0;
        resto >> estado >> padre;
        if (padre == getpid() && (conZombis || (estado != 'Z' && estado != 'X'))) ++hijos;
    }
    return hijos;
}

int descriptoresAbiertos() {
    int n = 0;
    // The count includes the descriptor this iteration holds open on the folder.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace sorvenia::prueba
