// sorvenia-guardia: ends the application's children once the application
// is gone, however it went. The application starts it first thing with the
// reading end of a pipe as its standard input and keeps the writing end,
// which no other program holds; when the application's process ends, the
// kernel closes that end and this program reads the end of its input.
//
// Each line names one thing to end, or one to forget, in the form of the
// run's record (comun/sistema/registro_ejecucion.h):
//   "g <pid> <inicio>"  the process group headed by <pid>
//   "p <pid> <inicio>"  the lone process <pid> (a daemon left by a child)
//   "- <pid>"           forget it: the application is about to reap it
// where <inicio> is the process's start time in /proc/<pid>/stat: an id is
// only acted on while it still names the process that was announced.
//
// At the end of the input: SIGTERM to each, then SIGKILL to what still runs
// after a grace period. Then the run's record, the file named by its one
// argument when it has one, is swept the same way (it holds what a line
// lost on a full pipe did not bring) and removed: the run is over and
// nothing it announced runs. Then it exits. SIGINT and SIGHUP are ignored:
// they reach a terminal's jobs, and this program must outlive the
// application.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "comun/sistema/procesos.h"
#include "comun/sistema/registro_ejecucion.h"

namespace {

using sorvenia::Procesos::Identidad;

struct Vigilado {
    bool grupo = false;
    std::uint64_t inicio = 0;
};

constexpr double gracia = 3.0;

// Whether a signal to what was announced as `pid` still reaches it and no
// stranger: the process itself while it runs with the announced start time;
// for a group, also when its head is gone but members remain (the group's
// id cannot be taken by a new process while the group exists).
bool alcanzable(pid_t pid, const Vigilado& v) {
    const auto s = sorvenia::Procesos::statDe(pid);
    if (s) return s->inicio == v.inicio;
    return v.grupo && ::kill(-pid, 0) == 0;
}

// What still runs of it: a head not yet a zombie, or, for a group, any
// member that is not.
bool quedaAlgo(pid_t pid, const Vigilado& v) {
    if (!alcanzable(pid, v)) return false;
    if (!v.grupo) return sorvenia::Procesos::sigue(Identidad{pid, v.inicio});
    for (const pid_t otro : sorvenia::Procesos::propios()) {
        const auto s = sorvenia::Procesos::statDe(otro);
        if (s && s->grupo == pid && s->estado != 'Z' && s->estado != 'X') return true;
    }
    return false;
}

void senalar(const std::map<pid_t, Vigilado>& vigilados, int senal) {
    for (const auto& [pid, v] : vigilados)
        if (pid > 1 && alcanzable(pid, v)) ::kill(v.grupo ? -pid : pid, senal);
}

void terminarTodos(std::map<pid_t, Vigilado> vigilados) {
    senalar(vigilados, SIGTERM);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(gracia);
    for (;;) {
        std::erase_if(vigilados, [](const auto& par) { return !quedaAlgo(par.first, par.second); });
        if (vigilados.empty() || std::chrono::steady_clock::now() >= limite) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    senalar(vigilados, SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    std::map<pid_t, Vigilado> vigilados;
    std::string linea;
    while (std::getline(std::cin, linea)) {
        const auto leida = sorvenia::RegistroEjecucion::leerLinea(linea);
        if (!leida) continue;
        if (!leida->anuncio) {
            vigilados.erase(leida->olvido);
            continue;
        }
        const auto& [proceso, grupo] = *leida->anuncio;
        if (proceso.pid != ::getpid()) vigilados[proceso.pid] = Vigilado{grupo, proceso.inicio};
    }
    terminarTodos(std::move(vigilados));
    if (argc > 1) sorvenia::RegistroEjecucion::barrer({argv[1]}, gracia);
    return 0;
}
