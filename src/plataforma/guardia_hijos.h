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
//   - The run's record (comun/sistema/registro_ejecucion.h), for when the
//     guardian was killed too: the application writes each announcement to a
//     file of its own run in a private folder as it makes it; the guardian
//     removes the file once it has ended what is left; the next start ends
//     what a dead run's file still names, checked by start time, and removes
//     the file.
// What was never announced is never ended by either: a process a child left
// outside its group (a terminal multiplexer's server, anything that makes a
// session of its own) is the user's, unless the application learnt of it
// and watches it on its own (vigilarProceso). A child meant to outlive the
// application (an IDE or an emulator window the user asked for) is not
// announced at all.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace sorvenia::GuardiaHijos {

// The application's own file name of the guardian program.
inline constexpr std::string_view nombrePrograma = "sorvenia-guardia";

// The private folder of the runs' records: "ejecuciones" in the
// application's data folder, which stays put across sessions and restarts
// (the records say which boot wrote them).
std::filesystem::path carpetaRegistros();

// Makes this process the application's run: from now on what it announces
// goes to its record in `registros` (made with mode 0700 when missing) and,
// when `programa` is given, to the guardian started from it. False when the
// guardian could not be started (the record is still kept). Called once,
// before the first child starts.
bool arrancar(const std::optional<std::filesystem::path>& programa, const std::filesystem::path& registros);

// The file of this run's record, once arrancar made it.
std::optional<std::filesystem::path> registro();

// The guardian watches the process group headed by `pid` (a child just
// started at the head of its own group)...
void vigilarGrupo(pid_t pid);
// ...or the lone process `pid` (a daemon a child left behind).
void vigilarProceso(pid_t pid);
// ...and forgets `pid` just before the application reaps it (its id may be
// reused after).
void olvidar(pid_t pid);

// Ends what earlier runs of the application that no longer exist announced
// in their records in `registros` and left running, and removes those
// records; what no record names is left alone. SIGTERM, then SIGKILL after
// `segundos`. Blocks for that long at most: on a worker. How many processes
// were signalled.
int barrerRestos(const std::filesystem::path& registros, double segundos = 3.0);

}  // namespace sorvenia::GuardiaHijos
