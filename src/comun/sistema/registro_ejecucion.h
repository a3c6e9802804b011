#pragma once
// The record of one run of the application: what it announced to its
// guardian (each child group as it starts, each lone daemon it watches) and
// forgot again (each child as it is reaped), kept as a small file of its own
// in a private folder of the user's. A run that ends cleanly leaves none: its
// guardian removes it once every group is gone. The file of a run that died
// with its guardian is how the next start knows what that run left running,
// and the only thing it goes by: a process that merely descends from one of
// the run's children (a terminal multiplexer's server, a server an agent
// left running with nohup) was never announced, and is the user's.
//
// The file is one header line and then one line per announcement, in the
// order they happened:
//   "sorvenia-ejecucion 1 <arranque>"  <arranque> is the boot's id
//   "g <pid> <inicio>"                 the process group headed by <pid>
//   "p <pid> <inicio>"                 the lone process <pid>
//   "- <pid>"                          <pid> is forgotten: it was reaped
// where <inicio> is the process's start time in /proc/<pid>/stat. The boot's
// id keeps a record written before a restart from naming the processes of
// the new boot (start times count from the boot).
//
// Anyone running as the user could write such a file, so it is read as
// outside bytes: strictly, with bounds, and whatever it names is checked
// against the process table before it is signalled.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/sistema/procesos.h"

namespace sorvenia::RegistroEjecucion {

// The largest record read: a run's record is compacted well below this.
inline constexpr std::size_t tamanoMaximo = 1 << 20;

// The highest process id Linux can give (PID_MAX_LIMIT on 64 bits).
inline constexpr pid_t pidMaximo = 4 * 1024 * 1024;

// A process the run announced, for good: a group's head or a lone process.
struct Anunciado {
    Procesos::Identidad proceso;
    bool grupo = false;
    bool operator==(const Anunciado&) const = default;
};

// What a record says once its lines are replayed: the boot it was written
// in, and what it announced and did not forget, by ascending id.
struct Registro {
    std::string arranque;
    std::vector<Anunciado> anunciados;
    bool operator==(const Registro&) const = default;
};

// The lines as the application writes them, each with its end of line.
std::string cabecera(std::string_view arranque);
std::string lineaAnuncio(const Anunciado& anunciado);
std::string lineaOlvido(pid_t pid);

// One line after the header, without its end of line (the guardian reads
// the same lines from the application): what it announces, or the id it
// forgets. Nothing when it is not one of the forms exactly, or its id is
// outside 2..pidMaximo.
struct Linea {
    std::optional<Anunciado> anuncio;
    pid_t olvido = 0;
};
std::optional<Linea> leerLinea(std::string_view linea);

// The whole text of a record holding `registro` as it stands.
std::string texto(const Registro& registro);

// The record in `bytes`, or nothing when they are not one: a missing or
// unknown header, a line that is not one of the three forms exactly, an id
// outside 2..pidMaximo, a number that does not fit, more than tamanoMaximo
// bytes. A last line without its end of line (a write cut short) is left
// out; any other line that does not read voids the whole record.
std::optional<Registro> leer(std::string_view bytes);

// The file name of a run's record ("<pid>-<inicio>"), and the run a name
// gives, when it is one such name exactly.
std::string nombreDe(const Procesos::Identidad& ejecucion);
std::optional<Procesos::Identidad> ejecucionDe(std::string_view nombre);

// This boot's id, or empty when the kernel does not tell it.
std::string arranqueActual();

// Ends what the record files `ficheros` announced that still runs as it
// was announced, and removes each file that could be opened. A file is
// read only when it is a regular file of this user's, not a link, of at
// most tamanoMaximo bytes; one that does not read as a record, or that was
// written in another boot, ends nothing. Of what it announced, only a
// process of this user's that still has the announced start time is
// signalled (never the caller itself, never an id below 2), and with a
// group's head so identified, the members of its group that are this
// user's: SIGTERM, then SIGKILL to what still runs after `segundos`.
// Blocks for that long at most. How many processes were signalled.
int barrer(const std::vector<std::filesystem::path>& ficheros, double segundos);

}  // namespace sorvenia::RegistroEjecucion
