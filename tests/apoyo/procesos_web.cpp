/*
 * Reads each process's name and parent from /proc once, into a map. It then keeps those whose name
 * starts with WebKit's web-process name and whose chain of parents reaches the given root.
 * derribarProcesosWeb kills those found under the calling process, using that one snapshot.
 */
#include "procesos_web.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace sorvenia::prueba {
namespace {

// A process's name and parent, from /proc/<pid>/stat.
struct Proceso {
    std::string nombre;
    pid_t padre = 0;
};

std::map<pid_t, Proceso> procesos() {
    std::map<pid_t, Proceso> todos;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entrada.path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entrada.path() / "stat");
        std::string linea;
        if (!std::getline(stat, linea)) continue;
        // The name sits in parentheses and may itself hold ')' or spaces, so the last ')' ends it.
        // The state and the parent's number follow after ") ".
        const auto abre = linea.find('('), cierra = linea.rfind(')');
        if (abre == std::string::npos || cierra == std::string::npos || cierra + 2 > linea.size()) continue;
        Proceso p{linea.substr(abre + 1, cierra - abre - 1)};
        std::istringstream resto(linea.substr(cierra + 2));
        char estado = 0;
        resto >> estado >> p.padre;
        todos[static_cast<pid_t>(std::stol(pid))] = p;
    }
    return todos;
}

bool desciendeDe(const std::map<pid_t, Proceso>& todos, pid_t pid, pid_t antepasado) {
    // The walk stops at 64 steps or at process 1, and fails on a process that has already gone
    // from the map.
    for (int paso = 0; paso < 64 && pid > 1; ++paso) {
        const auto it = todos.find(pid);
        if (it == todos.end()) return false;
        pid = it->second.padre;
        if (pid == antepasado) return true;
    }
    return false;
}

}  // namespace

std::vector<pid_t> procesosWebBajo(pid_t raiz) {
    const auto todos = procesos();
    std::vector<pid_t> web;
    for (const auto& [pid, p] : todos)
        if (p.nombre.starts_with("WebKitWebProces") && desciendeDe(todos, pid, raiz)) web.push_back(pid);
    return web;
}

int derribarProcesosWeb() {
    int derribados = 0;
    for (const pid_t pid : procesosWebBajo(::getpid()))
        if (::kill(pid, SIGKILL) == 0) ++derribados;
    return derribados;
}

}  // namespace sorvenia::prueba
