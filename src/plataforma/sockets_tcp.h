#pragma once
// Who owns a TCP socket on this computer, read from the kernel's tables
// (/proc/net/tcp and /proc/net/tcp6). A port on the loopback address is
// open to every account of the computer, so a listener found there is not
// this user's until its owner says so, and a connection that arrives there
// may come from another account.
//
// The reader of a table is pure, so that the fuzz build can feed it any
// bytes; the rest reads the live tables.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plataforma/direccion_ip.h"

namespace sorvenia::SocketsTCP {

inline constexpr int estadoEscucha = 0x0A;  // TCP_LISTEN in the kernel's tables

struct Socket {
    DireccionIP local;
    int puertoLocal = 0;
    DireccionIP remota;
    int puertoRemoto = 0;
    int estado = 0;
    uid_t uid = 0;
    std::uint64_t inodo = 0;
};

// The rows of one table in the kernel's text form: `v6` for tcp6. Lines
// that do not read as a row are left out.
std::vector<Socket> leerTabla(std::string_view texto, bool v6);

// Every TCP socket of both live tables.
std::vector<Socket> todos();

// Whether a listener at `local` takes connections made to `destino`: the
// same address, or the wildcard of its family (an IPv6 wildcard also takes
// IPv4 connections, as dual-stack sockets do).
bool escuchaCubre(const DireccionIP& local, const DireccionIP& destino);

// The owners of the listeners that would take a connection to 127.0.0.1 (or
// ::1 when `v6`) on `puerto`; empty when none listens.
std::vector<uid_t> duenosDeEscucha(int puerto, bool v6 = false);

// True when something listens for 127.0.0.1:`puerto` and every listener
// there belongs to this process's user.
bool escuchaPropia(int puerto);

// The owner of the connecting end of a connection accepted on this
// computer: the socket whose local end is `remota`:`puertoRemoto` and whose
// remote end is `local`:`puertoLocal`. Nothing when it is not found (the
// peer closed, or it is on another computer).
std::optional<uid_t> duenoDelPar(const DireccionIP& local, int puertoLocal, const DireccionIP& remota,
                                 int puertoRemoto);

// The socket inodes a process holds open (its /proc/<pid>/fd links
// "socket:[N]"); empty when the process is gone or not ours to read.
std::vector<std::uint64_t> inodosDeProceso(pid_t pid);

// The processes of process group `grupo` running now; none for a group
// below 1.
std::vector<pid_t> procesosDelGrupo(pid_t grupo);

// The listening sockets among those the processes `pids` hold open.
std::vector<Socket> escuchasDe(const std::vector<pid_t>& pids);

}  // namespace sorvenia::SocketsTCP
