#include "comun/sistema/procesos.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <thread>

#include "comun/sistema/leer_fichero.h"

namespace sorvenia::Procesos {
namespace {

namespace fs = std::filesystem;

template <class T>
std::optional<T> numero(std::string_view texto) {
    T valor{};
    const auto* fin = texto.data() + texto.size();
    const auto [ptr, ec] = std::from_chars(texto.data(), fin, valor);
    if (texto.empty() || ec != std::errc{} || ptr != fin) return std::nullopt;
    return valor;
}

// The space-separated fields after the command name, from the state on;
// the line's own end is no part of the last one.
std::vector<std::string_view> camposTrasNombre(std::string_view texto) {
    std::vector<std::string_view> campos;
    const auto cierre = texto.rfind(')');
    if (cierre == std::string_view::npos) return campos;
    std::string_view resto = texto.substr(cierre + 1);
    if (resto.ends_with('\n')) resto.remove_suffix(1);
    while (!resto.empty()) {
        const auto inicio = resto.find_first_not_of(' ');
        if (inicio == std::string_view::npos) break;
        resto.remove_prefix(inicio);
        const auto fin = std::min(resto.find(' '), resto.size());
        campos.push_back(resto.substr(0, fin));
        resto.remove_prefix(fin);
    }
    return campos;
}

// The one walk of /proc: the numbered folders whose process `admite` (given
// its id and folder) takes, in ascending id order. Reading these files
// never blocks the way a child program would.
template <class Admite>
std::vector<pid_t> recorrer(Admite admite) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), fin; !ec && it != fin; it.increment(ec)) {
        const auto pid = numero<pid_t>(it->path().filename().native());
        if (pid && *pid > 0 && admite(*pid, it->path())) pids.push_back(*pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// Whether a process's /proc folder is this user's.
bool delUsuario(const fs::path& carpeta) {
    struct stat datos {};
    return ::stat(carpeta.c_str(), &datos) == 0 && datos.st_uid == ::getuid();
}

}  // namespace

std::optional<Stat> leerStat(std::string_view texto) {
    // Fields 3 (state), 4 (parent), 5 (group) and 22 (start time) of
    // proc(5), counted from the id: the state is the first after the name.
    const auto campos = camposTrasNombre(texto);
    if (campos.size() < 20 || campos[0].size() != 1) return std::nullopt;
    const auto padre = numero<pid_t>(campos[1]);
    const auto grupo = numero<pid_t>(campos[2]);
    const auto inicio = numero<std::uint64_t>(campos[19]);
    if (!padre || !grupo || !inicio) return std::nullopt;
    return Stat{campos[0][0], *padre, *grupo, *inicio};
}

std::string leer(pid_t pid, std::string_view archivo) {
    return leerFichero(fs::path("/proc") / std::to_string(pid) / archivo).value_or("");
}

std::optional<Stat> statDe(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    return leerStat(leer(pid, "stat"));
}

std::vector<pid_t> propios() {
    return recorrer([](pid_t, const fs::path& carpeta) { return delUsuario(carpeta); });
}

bool propio(pid_t pid) { return pid > 0 && delUsuario(fs::path("/proc") / std::to_string(pid)); }

std::vector<pid_t> hijos(pid_t pid) {
    return recorrer([pid](pid_t id, const fs::path&) {
        const auto s = statDe(id);
        return id != pid && s && s->padre == pid;
    });
}

std::vector<pid_t> delGrupo(pid_t grupo) {
    if (grupo < 1) return {};
    return recorrer([grupo](pid_t id, const fs::path&) {
        const auto s = statDe(id);
        return s && s->grupo == grupo;
    });
}

void matarArbol(pid_t pid) {
    if (pid <= 0) return;
    for (const pid_t hijo : hijos(pid)) matarArbol(hijo);
    ::kill(pid, SIGTERM);
}

std::optional<Identidad> identidad(pid_t pid) {
    const auto s = statDe(pid);
    if (!s) return std::nullopt;
    return Identidad{pid, s->inicio};
}

bool sigue(const Identidad& proceso) {
    const auto s = statDe(proceso.pid);
    return s && s->inicio == proceso.inicio && s->estado != 'Z' && s->estado != 'X';
}

void terminar(const std::vector<Identidad>& procesos, double segundos) {
    const auto senalar = [&procesos](int senal) {
        for (const auto& p : procesos)
            if (sigue(p)) ::kill(p.pid, senal);
    };
    senalar(SIGTERM);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
    const auto quedan = [&procesos] { return std::any_of(procesos.begin(), procesos.end(), sigue); };
    while (quedan() && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    senalar(SIGKILL);
}

}  // namespace sorvenia::Procesos
