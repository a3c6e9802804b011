#pragma once
// TCP on this computer for the application's local servers: a free port on
// the loopback interface, the address a local server is reached at, and who
// owns a socket. A port on the loopback address is open to every account of
// the computer, so a listener found there is not this user's until its
// owner says so, and a connection that arrives there may come from another
// account.
//
// Listeners and a process's sockets are read from the kernel's tables
// (/proc/net/tcp and /proc/net/tcp6); the socket at the other end of one
// connection is asked of the kernel's socket diagnostics by its two ends
// (diagnostico_tcp.h), which costs microseconds where a table costs
// milliseconds. The reader of a table is pure, so that the fuzz build can
// feed it any bytes; the rest reads the live kernel.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comun/sistema/direccion_ip.h"
#include "comun/sistema/socket_tcp.h"

namespace sorvenia::SocketsTCP {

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

// Both ends of a connected socket; nothing when `descriptor` is none.
struct Extremos {
    DireccionIP local;
    int puertoLocal = 0;
    DireccionIP remota;
    int puertoRemoto = 0;
};
std::optional<Extremos> extremosDe(int descriptor);

// The socket at the other end of a connection on this computer: the one
// whose local end is `remota`:`puertoRemoto` and whose remote end is
// `local`:`puertoLocal`, never a listener. Nothing when there is none (the
// peer has gone, or it is on another computer) or the kernel will not say.
std::optional<Socket> socketDelPar(const DireccionIP& local, int puertoLocal, const DireccionIP& remota,
                                   int puertoRemoto);
// Its owner, as the kernel names it.
std::optional<uid_t> duenoDelPar(const DireccionIP& local, int puertoLocal, const DireccionIP& remota,
                                 int puertoRemoto);

// The check a local server makes of each connection it accepts, before it
// reads a byte: whether the socket at the other end of connection
// `descriptor` is held by a process of this process's effective user. Not
// when that cannot be told: the other end has gone, the kernel will not
// say, or no process holds that socket any more (its process closed it):
// such a socket has no file, and older kernels name root as its owner.
bool otroExtremoDelUsuario(int descriptor);
// The same check in two steps, for a server that accepts many connections
// at once. The first asks only the kernel's socket diagnostics, which cost
// microseconds: nothing where this kernel has none. The second tells any
// number of connections, reading the tables (milliseconds, tens of them
// while another account holds thousands of sockets) at most once for them
// all: never on a thread that serves connections.
std::optional<bool> otroExtremoDelUsuarioAlPunto(int descriptor);
std::vector<bool> otrosExtremosDelUsuario(std::span<const int> descriptores);

// Whether an address is a loopback one (127.0.0.0/8, ::1, or 127.x in its
// IPv4-mapped form): only this computer answers there.
bool esBucle(const DireccionIP& ip);

// Whose the socket at the other end of a connection this computer opened
// is: the end at `remota`:`puertoRemoto`, reached from `local`:`puertoLocal`.
//   propio: a socket of this user's;
//   ajeno:  another account's, or a loopback end that cannot be found (only
//           this computer answers on loopback, so a socket nobody can vouch
//           for there is no proof of this user's);
//   fuera:  not on this computer (it is not in the tables, and not loopback).
enum class Extremo { propio, ajeno, fuera };
Extremo extremoRemoto(const DireccionIP& local, int puertoLocal, const DireccionIP& remota, int puertoRemoto);
// The same for a connected socket. Where the kernel has no socket
// diagnostics it reads /proc: never on the main thread.
Extremo extremoRemoto(int descriptor);

// The socket inodes a process holds open (its /proc/<pid>/fd links
// "socket:[N]"); empty when the process is gone or not ours to read.
std::vector<std::uint64_t> inodosDeProceso(pid_t pid);

// The listening sockets among those the processes `pids` hold open.
std::vector<Socket> escuchasDe(const std::vector<pid_t>& pids);

// The address of the listener on `puerto` that belongs to a process of the
// process group `grupo` (a wildcard address as the loopback one); nothing
// when no process of the group holds one. Reads /proc: never on the main
// thread.
std::optional<DireccionIP> escuchaDelGrupo(pid_t grupo, int puerto);

// The first of `desde`, `desde` + 1, ... (200 ports in all, none above
// 65535) that sockets can bind on 127.0.0.1 and on ::1 right now (a server
// of ours may take either); `desde` itself when none can. The port is not
// held: another program may take it before the caller uses it.
int puertoLibre(int desde);

// The loopback address, the one place it is written: as text, the host by
// which a URL, a Host header or a child's environment names this computer's
// local servers; and as an address of one family, 127.0.0.1 or (`v6`) ::1.
inline constexpr std::string_view hostBucle = "127.0.0.1";
DireccionIP direccionBucle(bool v6 = false);

// "http://127.0.0.1:<puerto>" followed by `ruta` (which starts with "/"):
// where a local server of ours is reached.
std::string urlBucle(int puerto, std::string_view ruta = "/");

}  // namespace sorvenia::SocketsTCP
