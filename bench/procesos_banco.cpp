/*
 * Reads a process tree and what it costs from /proc, and starts child programs. tabla takes one
 * snapshot of every pid's parent and CPU ticks. arbolEn walks parent links within a snapshot, and
 * cpuEnReposo compares two snapshots taken around a wait. memoria sums smaps_rollup figures over
 * the tree. lanzar makes each child the leader of a new process group, which lets Hijo's
 * destructor signal the child and everything it started at once.
 */
#include "procesos_banco.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sorvenia::banco {
namespace {

namespace fs = std::filesystem;

// One process's parent pid and its user plus system CPU time, in clock ticks.
struct Proceso {
    pid_t padre = 0;
    long long ticks = 0;
};

// Every process in /proc now, with its parent and CPU ticks.
std::map<pid_t, Proceso> tabla() {
    std::map<pid_t, Proceso> procesos;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string nombre = e.path().filename();
        if (nombre.empty() || !std::all_of(nombre.begin(), nombre.end(), ::isdigit)) continue;
        std::ifstream f(e.path() / "stat");
        std::string linea;
        // A process that exits between the listing and the read is skipped.
        if (!std::getline(f, linea)) continue;
        // The command name sits in parentheses and may itself hold spaces or ')', so fields are
        // split only after the last ')'. From there v[0] is the state, v[1] the parent pid, and
        // v[11] and v[12] are utime and stime.
        const auto cierre = linea.rfind(')');
        if (cierre == std::string::npos || cierre + 2 > linea.size()) continue;
        std::istringstream campos(linea.substr(cierre + 2));
        std::vector<std::string> v;
        for (std::string c; campos >> c;) v.push_back(c);
        if (v.size() < 13) continue;
        procesos[std::stoi(nombre)] = {std::stoi(v[1]), std::stoll(v[11]) + std::stoll(v[12])};
    }
    return procesos;
}

// The value in kB of field `campo` ("Pss:") of /proc/<pid>/smaps_rollup.
long long campoKb(pid_t pid, const std::string& campo) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string linea; std::getline(f, linea);) {
        // This is a prefix test. atoll skips the spaces and stops at " kB", so "Pss:     1234 kB"
        // gives 1234. An unreadable file or an absent field gives 0.
        if (linea.rfind(campo, 0) == 0) return std::atoll(linea.c_str() + campo.size());
    }
    return 0;
}

}  // namespace

std::string nombreDe(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
    std::string nombre;
    std::getline(f, nombre);
    return nombre;
}

double residenteMb(pid_t pid) { return static_cast<double>(campoKb(pid, "Rss:")) / 1024.0; }

namespace {

// `raiz` and its descendants in `procesos`.
std::vector<pid_t> arbolEn(const std::map<pid_t, Proceso>& procesos, pid_t raiz) {
    std::vector<pid_t> r;
    for (const auto& [pid, datos] : procesos) {
        // Climbs from each pid until it meets `raiz`, which includes the root itself. It stops at
        // pid 1 or 0, or at a parent missing from the snapshot.
        for (pid_t p = pid; p > 1;) {
            if (p == raiz) {
                r.push_back(pid);
                break;
            }
            const auto it = procesos.find(p);
            if (it == procesos.end()) break;
            p = it->second.padre;
        }
    }
    return r;
}

}  // namespace

std::vector<pid_t> arbol(pid_t raiz) { return arbolEn(tabla(), raiz); }

// One reading of /proc for both the tree and its ticks.
std::map<pid_t, long long> ticksBajo(pid_t raiz) {
    const auto todos = tabla();
    std::map<pid_t, long long> r;
    for (pid_t p : arbolEn(todos, raiz))
        if (p != raiz) r[p] = todos.at(p).ticks;
    return r;
}

Cpu cpuEnReposo(const std::function<std::vector<pid_t>()>& procesos, const std::function<void(int)>& esperar,
                int segundos) {
    const auto antes = tabla();
    const auto t0 = std::chrono::steady_clock::now();
    esperar(segundos * 1000);
    const double pasado = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto despues = tabla();
    // Percent of one core per tick, over the measured time rather than the requested one. At 100
    // ticks a second and 2.0 s elapsed, a tick is 0.5%, so 30 ticks read as 15%.
    const double porTick = 100.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) / pasado;
    Cpu r;
    // procesos() is called after the wait. A pid gone by then is left out, and one started during
    // the wait counts all of its ticks.
    for (pid_t p : procesos()) {
        const auto d = despues.find(p);
        if (d == despues.end()) continue;
        const auto a = antes.find(p);
        const long long usados = d->second.ticks - (a == antes.end() ? 0 : a->second.ticks);
        r.procesos.push_back({nombreDe(p), static_cast<double>(usados) * porTick});
        r.total += r.procesos.back().cpu;
    }
    std::sort(r.procesos.begin(), r.procesos.end(), [](const auto& a, const auto& b) { return a.cpu > b.cpu; });
    return r;
}

double asentarse(const std::function<std::vector<pid_t>()>& procesos, const std::function<void(int)>& esperar,
                 int limite) {
    constexpr double quieto = 3.0;
    int seguidos = 0;
    for (int s = 1; s <= limite; ++s) {
        // Any busy window resets the count. If windows 1 to 3 are busy and 4 and 5 are quiet, the
        // result is 3, the seconds before the quiet pair; two quiet windows at once give 0.
        seguidos = cpuEnReposo(procesos, esperar, 1).total < quieto ? seguidos + 1 : 0;
        if (seguidos == 2) return s - 2;
    }
    return -1;
}

std::string Cpu::detalle() const {
    std::string r;
    char cifra[32];
    for (const CpuProceso& p : procesos) {
        std::snprintf(cifra, sizeof cifra, " %.1f%%", p.cpu);
        r += (r.empty() ? "" : ", ") + p.nombre + cifra;
    }
    return r;
}

Memoria memoria(pid_t raiz) {
    Memoria m;
    std::vector<std::pair<double, std::string>> grandes;
    for (pid_t p : arbol(raiz)) {
        const double pss = static_cast<double>(campoKb(p, "Pss:")) / 1024.0;
        m.pss += pss;
        m.rss += residenteMb(p);
        ++m.procesos;
        // Processes under 1 MB of PSS still count in the totals but are left out of the detail.
        if (pss >= 1.0) grandes.emplace_back(pss, nombreDe(p));
    }
    std::sort(grandes.begin(), grandes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    char cifra[32];
    for (const auto& [pss, nombre] : grandes) {
        std::snprintf(cifra, sizeof cifra, " %.1f MB", pss);
        m.detalle += (m.detalle.empty() ? "" : ", ") + nombre + cifra;
    }
    return m;
}

namespace {

// Starts `argumentos` in a process group of its own, with `entorno` added to
// this process's environment (replacing the same names); its standard output
// thrown away when `callado`.
pid_t lanzar(const std::vector<std::string>& argumentos, const std::vector<std::string>& entorno, bool callado) {
    std::vector<std::string> variables = entorno;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        // The key keeps its '=', so an added LANG=C replaces the inherited LANG but not LANGUAGE.
        const std::string clave = v.substr(0, v.find('=') + 1);
        const bool cambiada =
            std::any_of(entorno.begin(), entorno.end(), [&](const std::string& n) { return n.rfind(clave, 0) == 0; });
        if (!cambiada) variables.push_back(v);
    }
    std::vector<char*> argv;
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    // Group id 0 makes the child's pid its group id, so -pid names the child and everything it
    // starts.
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&atributos, 0);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    if (callado) posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int error = posix_spawn(&pid, argv[0], &acciones, &atributos, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    if (error != 0) throw std::runtime_error("no se pudo lanzar " + argumentos.front());
    return pid;
}

}  // namespace

Hijo::Hijo(const std::vector<std::string>& argumentos, const std::vector<std::string>& entorno)
    : pid_(lanzar(argumentos, entorno, false)) {}

double hastaTerminar(const std::vector<std::string>& argumentos, const std::vector<std::string>& entorno) {
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t pid = lanzar(argumentos, entorno, true);
    int estado = 0;
    // Returns -1 when the wait fails, the program dies by a signal or it exits nonzero. The time
    // includes starting the program.
    if (::waitpid(pid, &estado, 0) != pid || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
}

Hijo::~Hijo() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    // SIGTERM went to the whole group first. The child gets 3 s to exit, polled every 20 ms while
    // WNOHANG returns 0, before the group is killed and the child reaped.
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= fin) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The web processes of the group may outlive their parent for a moment.
    ::kill(-pid_, SIGKILL);
}

}  // namespace sorvenia::banco
