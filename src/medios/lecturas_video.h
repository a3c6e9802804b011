#pragma once
// What the video studio reads from the hyperframes tool's output and from
// the editor page's "video" messages, and the number texts it writes into
// the tool's command lines. Pure: no files, no processes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvenia::LecturasVideo {

// x rounded to three decimals (halves away from zero): a whole result as an
// integer ("3"), otherwise the decimals without trailing zeros ("1.5"). Never
// the process locale: a shell word must read "1.5" under es_ES too. Nothing
// for NaN or infinities, which no command may receive.
std::optional<std::string> num(double x);

// The display name of a project folder: its last path component with every
// "-" as a space, each word capitalised ("mi-video-nuevo" → "Mi Video
// Nuevo"). Letters beyond ASCII are kept as they are.
std::string nombreVisible(std::string_view ruta);

// The longest composition the studio shows, in seconds (a day), and the
// most rows of clips it hands the page.
inline constexpr double duracionMaxima = 86400.0;
inline constexpr std::size_t maximoFilas = 1000;

// The timeline that "timeline --json" printed: its "timeline" object, with
// "duration" and "tracks" as the tool gives them, but within bounds, since
// a composition's file says what it likes: a "duration", a row's "start"
// and "duration" past a day are cut to end at a day (the row marked
// "clamped": true), and rows beyond the first maximoFilas are dropped and
// counted in "omittedRows". Nothing when the text is not that JSON (a
// failed run, noise before the object).
std::optional<nlohmann::json> timeline(std::string_view salida);

// The undo receipt of a successful "move" or "trim" run with --json, as
// compact JSON text to hand back to "timeline undo". Nothing when the tool
// refused the edit or printed something else.
std::optional<std::string> recibo(std::string_view salida);

// True when a "timeline undo" run with --json says it restored the file.
bool deshecho(std::string_view salida);

// The longest reason of a refused edit shown, in characters.
inline constexpr std::size_t motivoMaximo = 240;

// Why the tool refused a clip edit, in its own words, as one line of
// plain text for the page: the "error" ("error.message", or "error" or
// "message" as a string) of the JSON it printed on standard output, else
// the last line of its standard error that names an error (else its last
// line that is not a stack frame). Colour codes and
// control characters go, runs of white space become one space, invalid
// UTF-8 is repaired, and past motivoMaximo characters it is cut with "…".
// Nothing when neither says anything.
std::optional<std::string> motivoRechazo(std::string_view salida, std::string_view error);

// How many packages the video tool's lockfile has npm fetch on this
// computer: the entries of its "packages" other than the root ("") and
// links that have a "version", less those whose "os", "cpu" or "libc"
// lists leave out Linux, `arquitectura` (npm's name: "x64", "arm64") or
// glibc. 0 for a text that is not such a lockfile or lies beyond the
// bounds of other programs' files (JsonAcotado::ajenos).
std::size_t paquetesDelCandado(std::string_view candado, std::string_view arquitectura);

// True when one line of `npm --loglevel=http` output says a package's
// archive (a ".tgz" address) came with a 2xx status: "npm http fetch GET
// 200 <address> 12ms (cache miss)".
bool paqueteDescargado(std::string_view linea);

// A clip reference the page may name in a command: 1 to 200 bytes of valid
// UTF-8, no control characters, not starting with "-" (the tool would read
// it as an option).
bool refValida(std::string_view ref);

// A time or duration from a page message: a finite JSON number from 0 up
// to a day (duracion: above 0).
std::optional<double> segundos(const nlohmann::json& mensaje, const char* clave, bool duracion);

// The port the player says it listens on, from its output so far: the
// number of its "Player    http://localhost:N" line (colour codes
// ignored). Nothing before that line is out, or for a port out of range.
std::optional<int> puertoAnunciado(std::string_view salida);

// True when the player's output says it found no free port.
bool sinPuertoLibre(std::string_view salida);

}  // namespace sorvenia::LecturasVideo
