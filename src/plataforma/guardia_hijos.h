#pragma once
// No child of the application outlives it, however the application ends: a
// quit, a crash, `kill -9`, the display lost. The children it starts (the
// video player, the local runs of app projects, the agents, the device
// bridge's server it started...) serve the user's files on ports and spend
// the machine; without the application nothing stops them or tells the user
// they run.
//
// Two mechanisms, because a process that is killed runs no code of its own:
//   - The guardian, a small program the application starts first thing
//     (sorvenia-guardia, beside the program). It reads a pipe whose writing
//     end only the application holds and learns from it each child group as
//     it starts and as it is reaped; when the application's process is gone
//     the kernel closes that end, and the guardian ends every group still
//     there (SIGTERM, then SIGKILL) and exits.
//   - The sweep at the next start, for what the guardian could not end (it
//     was killed too, or a grandchild left its group): every child carries
//     the variable SORVENIA_INSTANCIA naming the application's run (its
//     process id and start time), and a process of this user's that names a
//     run that no longer exists is ended.
// A child meant to outlive the application (an IDE or an emulator window
// the user asked for) is neither watched nor marked.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvenia::GuardiaHijos {

// The variable that marks a child with the run that started it.
inline constexpr std::string_view variableInstancia = "SORVENIA_INSTANCIA";

// The application's own file name of the guardian program.
inline constexpr std::string_view nombrePrograma = "sorvenia-guardia";

// Marks this process as the application: from now on its children carry
// the mark, and the guardian is started when `programa` is given. False
// when the guardian could not be started (the marks still apply). Called
// once, before the first child starts.
bool arrancar(const std::optional<std::filesystem::path>& programa);

// "SORVENIA_INSTANCIA=<pid>:<inicio>" for this run, or nothing when this
// process is not the application (tests of its parts, the bridge).
std::optional<std::string> marca();

// The run a mark's value names, parsed ("<pid>:<inicio>").
struct Instancia {
    pid_t pid = 0;
    std::uint64_t inicio = 0;
};
std::optional<Instancia> instanciaDe(std::string_view valor);

// The guardian watches the process group headed by `pid` (a child just
// started at the head of its own group)...
void vigilarGrupo(pid_t pid);
// ...or the lone process `pid` (a daemon a child left behind).
void vigilarProceso(pid_t pid);
// ...and forgets `pid` just before the application reaps it (its id may be
// reused after).
void olvidar(pid_t pid);

// Ends the processes of this user's that earlier runs of the application
// left: those marked with a run that no longer exists. SIGTERM, then
// SIGKILL after `segundos`. Blocks for that long at most: on a worker. How
// many were found.
int barrerRestos(double segundos = 3.0);

}  // namespace sorvenia::GuardiaHijos
