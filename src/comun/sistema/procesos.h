#pragma once
// This user's processes as the kernel shows them in /proc, and ending them.
// A process id alone may name another process a moment later (ids are
// reused once a process is reaped); an id with the process's start time
// names one process for good, so everything here that signals a process it
// found earlier checks both first. Reading these files never blocks the way
// a child program would, but walking /proc takes a while: never on the main
// thread.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenia::Procesos {

// What a /proc/<id>/stat line says of its process.
struct Stat {
    char estado = '?';  // R, S, D, Z, T...
    pid_t padre = 0;
    pid_t grupo = 0;
    std::uint64_t inicio = 0;  // clock ticks after boot
};

// The fields of a stat line, or nothing when the text is not one. The
// command name in parentheses may hold any byte, parentheses and spaces
// included, so the fields are read after the last ")".
std::optional<Stat> leerStat(std::string_view texto);

// The stat of process `pid`, or nothing when it is gone.
std::optional<Stat> statDe(pid_t pid);

// The bytes of /proc/<pid>/<archivo>, empty when the process is gone or the
// file cannot be read (another account's environment, say).
std::string leer(pid_t pid, std::string_view archivo);

// The walks of the process table, each in ascending id order and as the
// table is right now (a process born after the call is not listed).
// This user's processes, by the owner of their /proc folder, the caller's
// own included.
std::vector<pid_t> propios();
// Whether process `pid` is this user's, by the same test as propios().
bool propio(pid_t pid);
// The direct children of `pid`.
std::vector<pid_t> hijos(pid_t pid);
// The processes of process group `grupo`, whoever owns them; none for a
// group below 1.
std::vector<pid_t> delGrupo(pid_t grupo);

// One process for good: its id and its start time.
struct Identidad {
    pid_t pid = 0;
    std::uint64_t inicio = 0;
    bool operator==(const Identidad&) const = default;
};

// The identity of `pid` now, or nothing when it is gone.
std::optional<Identidad> identidad(pid_t pid);

// Whether that very process still runs (a zombie waiting for its parent
// does not).
bool sigue(const Identidad& proceso);

// SIGTERM to every descendant of `pid`, depth first (each child's own
// descendants before the child, the children in the order listed), then to
// `pid` itself: the way an app's local server is stopped. Ids of 0 and
// below are ignored. Returns at once: nothing waits for a process to end,
// nothing escalates to SIGKILL, and a process that is already gone is no
// error. Each process's children are listed just before its own subtree is
// handled.
void matarArbol(pid_t pid);

// SIGTERM to each process that still runs, then SIGKILL to those that have
// not ended within `segundos`. Blocks for up to that long.
void terminar(const std::vector<Identidad>& procesos, double segundos);

}  // namespace sorvenia::Procesos
