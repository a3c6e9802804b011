#include "aplicaciones/adb_propio_procesos.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "aplicaciones/lecturas_movil.h"
#include "plataforma/leer_fichero.h"
#include "plataforma/sockets_tcp.h"

namespace sorvenia::AdbPropio {
namespace {

namespace fs = std::filesystem;

DireccionIP bucleLocal(bool v6) {
    if (!v6) return DireccionIP::v4(0x7f000001);
    DireccionIP ip;
    ip.bytes[15] = 1;
    return ip;
}

// This user's processes, by the owner of their /proc folder.
std::vector<pid_t> procesosPropios() {
    std::vector<pid_t> pids;
    const uid_t yo = ::getuid();
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), fin; !ec && it != fin; it.increment(ec)) {
        const std::string nombre = it->path().filename().string();
        if (nombre.empty() || !std::all_of(nombre.begin(), nombre.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        struct stat datos {};
        if (::stat(it->path().c_str(), &datos) != 0 || datos.st_uid != yo) continue;
        pids.push_back(static_cast<pid_t>(std::stol(nombre)));
    }
    return pids;
}

// A /proc file of a process that may end meanwhile: empty when it is gone.
std::string leer(const fs::path& ruta) { return leerFichero(ruta).value_or(""); }

// Running and not yet a zombie waiting for its parent.
bool vive(pid_t pid) {
    const std::string estado = leer(fs::path("/proc") / std::to_string(pid) / "stat");
    const auto cierre = estado.rfind(')');
    return cierre != std::string::npos && cierre + 2 < estado.size() && estado[cierre + 2] != 'Z';
}

}  // namespace

std::vector<Escucha> escuchas(int puerto) {
    std::vector<Escucha> halladas;
    for (const auto& s : SocketsTCP::todos()) {
        if (s.estado != SocketsTCP::estadoEscucha || s.puertoLocal != puerto) continue;
        if (!SocketsTCP::escuchaCubre(s.local, bucleLocal(false)) && !SocketsTCP::escuchaCubre(s.local, bucleLocal(true)))
            continue;
        if (std::none_of(halladas.begin(), halladas.end(), [&s](const Escucha& e) { return e.inodo == s.inodo; }))
            halladas.push_back({s.uid, s.inodo});
    }
    return halladas;
}

std::vector<pid_t> procesosConSocket(std::uint64_t inodo) {
    std::vector<pid_t> pids;
    for (const pid_t pid : procesosPropios()) {
        const auto inodos = SocketsTCP::inodosDeProceso(pid);
        if (std::find(inodos.begin(), inodos.end(), inodo) != inodos.end()) pids.push_back(pid);
    }
    return pids;
}

std::vector<pid_t> servidores(int puerto) {
    std::vector<pid_t> pids;
    for (const pid_t pid : procesosPropios())
        if (LecturasMovil::servidorAdb(leer(fs::path("/proc") / std::to_string(pid) / "cmdline"), puerto)) pids.push_back(pid);
    return pids;
}

void terminar(const std::vector<pid_t>& procesos, double segundos) {
    for (const pid_t pid : procesos)
        if (vive(pid)) ::kill(pid, SIGTERM);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
    const auto quedan = [&procesos] { return std::any_of(procesos.begin(), procesos.end(), vive); };
    while (quedan() && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const pid_t pid : procesos)
        if (vive(pid)) ::kill(pid, SIGKILL);
}

}  // namespace sorvenia::AdbPropio
