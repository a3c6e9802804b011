#include "proceso.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "espera.h"

extern char** environ;

namespace sorvenia::prueba {
namespace {

// The groups started and not yet stopped, for matarGruposVivos(), which runs
// on another thread.
std::mutex gruposMutex;
std::set<pid_t>& gruposVivos() {
    static std::set<pid_t> grupos;
    return grupos;
}

// Whether a process of group `grupo` is still running (zombies, which hold
// nothing open, do not count).
bool grupoVivo(pid_t grupo) {
    if (kill(-grupo, 0) != 0) return false;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), fin; !ec && it != fin; it.increment(ec)) {
        std::ifstream estado(it->path() / "stat");
        std::string linea;
        if (!std::getline(estado, linea)) continue;
        // pid (comm) state ppid pgrp ...: comm may hold spaces and parentheses.
        const auto cierre = linea.rfind(')');
        if (cierre == std::string::npos) continue;
        std::istringstream resto(linea.substr(cierre + 1));
        char situacion = 0;
        pid_t padre = 0, grupoDe = 0;
        if (resto >> situacion >> padre >> grupoDe && grupoDe == grupo && situacion != 'Z') return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> entornoCon(const std::map<std::string, std::string>& cambios) {
    std::vector<std::string> entorno;
    for (char** e = environ; *e != nullptr; ++e) entorno.emplace_back(*e);
    cambiarEntorno(entorno, cambios);
    return entorno;
}

void cambiarEntorno(std::vector<std::string>& entorno, const std::map<std::string, std::string>& cambios) {
    std::erase_if(entorno, [&](const std::string& v) { return cambios.contains(v.substr(0, v.find('='))); });
    for (const auto& [nombre, valor] : cambios)
        if (!valor.empty()) entorno.push_back(nombre + "=" + valor);
}

Proceso::Proceso(const std::string& programa, const std::vector<std::string>& argumentos,
                 const std::vector<std::string>& entorno, const std::string& salida, const std::string& errores) {
    std::vector<char*> argv{const_cast<char*>(programa.c_str())};
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : entorno) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&atributos, 0);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    if (!salida.empty())
        posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!errores.empty())
        posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    {
        const std::lock_guard cerrojo(gruposMutex);
        if (posix_spawn(&pid_, programa.c_str(), &acciones, &atributos, argv.data(), envp.data()) != 0) pid_ = -1;
        if (pid_ > 0) gruposVivos().insert(pid_);
    }
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
}

void matarGruposVivos() {
    const std::lock_guard cerrojo(gruposMutex);
    for (const pid_t grupo : gruposVivos()) kill(-grupo, SIGKILL);
}

Proceso::~Proceso() { parar(); }

std::optional<int> Proceso::esperar(std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + holgura(limite);
    while (pid_ > 0 && !estado_) {
        int estado = 0;
        const pid_t r = waitpid(pid_, &estado, WNOHANG);
        if (r == pid_) {
            estado_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
            break;
        }
        if (std::chrono::steady_clock::now() >= fin) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return estado_;
}

bool Proceso::vivo() { return pid_ > 0 && !esperar(std::chrono::milliseconds(0)); }

void Proceso::senal(int s) {
    if (vivo()) kill(pid_, s);
}

// The signal goes to the program alone, as a session manager sends it: a
// signal to the whole group would also end the web views' helper processes
// while the program is still quitting, and WebKit starts new ones then,
// after the signal, which nobody would end. What is left of the group once
// the program has ended (a helper still starting up, say) is killed and
// waited for: its standard error is the test's, and the test is not over
// while something holds that open.
void Proceso::parar() {
    if (pid_ <= 0 || grupoParado_) return;
    if (vivo()) {
        kill(pid_, SIGTERM);
        if (!esperar(std::chrono::seconds(5))) {
            kill(-pid_, SIGKILL);
            esperar(std::chrono::seconds(5));
        }
    }
    kill(-pid_, SIGKILL);
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (grupoVivo(pid_) && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    grupoParado_ = true;  // its number may belong to another group later
    const std::lock_guard cerrojo(gruposMutex);
    gruposVivos().erase(pid_);
}

}  // namespace sorvenia::prueba
