#pragma once
// The device bridge's server as the kernel shows it: the listeners on its
// port and the processes behind them, read from /proc. Only this user's
// processes are ever looked into or signalled; another account's listener is
// only reported, so that nothing of ours talks to it.

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace sorvenia::AdbPropio {

struct Escucha {
    uid_t uid = 0;
    std::uint64_t inodo = 0;
};

// The listeners that take connections to 127.0.0.1 or ::1 on `puerto` (the
// client may reach the server through either), each once.
std::vector<Escucha> escuchas(int puerto);

// This user's processes that hold the socket `inodo` open.
std::vector<pid_t> procesosConSocket(std::uint64_t inodo);

// This user's processes running the bridge's server for `puerto`, whether
// it listens already or is still starting.
std::vector<pid_t> servidores(int puerto);

}  // namespace sorvenia::AdbPropio
