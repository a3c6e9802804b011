#pragma once
// One TCP socket of this computer as the kernel describes it, whether read
// from its tables (sockets_tcp.h) or asked of its socket diagnostics
// (diagnostico_tcp.h).

#include <sys/types.h>

#include <cstdint>

#include "comun/sistema/direccion_ip.h"

namespace sorvenia::SocketsTCP {

inline constexpr int estadoEscucha = 0x0A;  // TCP_LISTEN in the kernel's tables

struct Socket {
    DireccionIP local;
    int puertoLocal = 0;
    DireccionIP remota;
    int puertoRemoto = 0;
    int estado = 0;
    uid_t uid = 0;
    // The socket's file; 0 when no process holds it any more.
    std::uint64_t inodo = 0;
    bool operator==(const Socket&) const = default;
};

}  // namespace sorvenia::SocketsTCP
