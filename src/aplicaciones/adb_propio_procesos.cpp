/*
 * Reads the kernel's TCP socket table and this user's processes to find the device bridge's server
 * on a port. escuchas keeps loopback listeners; procesosConSocket maps a listener's inode back to
 * this user's pids; servidores matches command lines instead.
 */
#include "aplicaciones/adb_propio_procesos.h"

#include <algorithm>
#include <string>

#include "aplicaciones/lecturas_movil.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"

namespace sorvenia::AdbPropio {

std::vector<Escucha> escuchas(int puerto) {
    std::vector<Escucha> halladas;
    for (const auto& s : SocketsTCP::todos()) {
        if (s.estado != SocketsTCP::estadoEscucha || s.puertoLocal != puerto) continue;
        if (!SocketsTCP::escuchaCubre(s.local, SocketsTCP::direccionBucle(false)) &&
            !SocketsTCP::escuchaCubre(s.local, SocketsTCP::direccionBucle(true)))
            continue;
        // A socket whose inode was already kept is skipped, so each listener appears once, with
        // the uid of its first entry.
        if (std::none_of(halladas.begin(), halladas.end(), [&s](const Escucha& e) { return e.inodo == s.inodo; }))
            halladas.push_back({s.uid, s.inodo});
    }
    return halladas;
}

std::vector<pid_t> procesosConSocket(std::uint64_t inodo) {
    std::vector<pid_t> pids;
    for (const pid_t pid : Procesos::propios()) {
        const auto inodos = SocketsTCP::inodosDeProceso(pid);
        // Several pids can match when processes share the socket.
        if (std::find(inodos.begin(), inodos.end(), inodo) != inodos.end()) pids.push_back(pid);
    }
    return pids;
}

std::vector<pid_t> servidores(int puerto) {
    std::vector<pid_t> pids;
    for (const pid_t pid : Procesos::propios())
        if (LecturasMovil::servidorAdb(Procesos::leer(pid, "cmdline"), puerto)) pids.push_back(pid);
    return pids;
}

}  // namespace sorvenia::AdbPropio
