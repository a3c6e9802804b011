#pragma once
// The one reader of the JSON files kept on this computer. Agents run as the
// user, so every file the application reads back (settings, connections,
// the agency file, chats, copies of designs, an app project's record and
// package.json, the templates, the connection file, the fonts index, the AI
// clients' configurations) may hold whatever an agent wrote. A file is read
// within two bounds: its size, checked before a byte is parsed, and its
// nesting, checked by the parser itself as it opens each array or object.
// Past either the reading stops at once: a hostile file costs time linear in
// what was read and memory bounded by the bounds, and what is refused is
// never built whole, so nothing later walks, copies, re-indents or destroys
// a deep value recursively.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvenia::JsonAcotado {

struct Limites {
    std::size_t bytes;        // the longest text read
    std::size_t profundidad;  // the most arrays and objects open at once
};

// The bounds of each kind of file: well above the most the application
// itself writes there, so that only a file it never wrote is refused.
//
// Records the application writes itself: settings, the user's connections,
// the agency file, an app project's record, the fonts index, the account
// record, the connection file. The application nests them fewer than ten
// levels deep; the largest, the agency file, stops at 8 MiB.
inline constexpr Limites registros{.bytes = 16u << 20, .profundidad = 64};
// Files that carry design documents or conversations: local copies of
// designs, chats, the design templates. A design document nests at most
// 512 levels (JSONValor's bound) one level inside its copy, and a chat keeps
// agents' tool arguments, at most 256 levels (the hub's bound), a few levels
// inside it; a design is at most 64 MiB (the HTTP client's bound on an
// answer).
inline constexpr Limites documentos{.bytes = 256u << 20, .profundidad = 1024};
// Other programs' files the application reads and at times edits: the AI
// clients' configurations and an app project's package.json. Their owners
// nest them a few levels deep, and ~/.claude.json, which keeps each
// project's history, grows to tens of megabytes.
inline constexpr Limites ajenos{.bytes = 64u << 20, .profundidad = 128};

// One JSON value in `texto` (the whole text); nothing when it is not JSON
// (ill-formed UTF-8 included), is longer than limites.bytes, or opens more
// than limites.profundidad arrays and objects at once.
std::optional<nlohmann::json> analizar(std::string_view texto, const Limites& limites);

// What reading a file gave.
enum class Estado {
    ausente,   // nothing at the path
    ilegible,  // not a regular file, a failed read, beyond the bounds, or not JSON
    leido,
};
struct Lectura {
    Estado estado = Estado::ausente;
    nlohmann::json valor;  // null unless leido
};

// The file at `ruta`, a link followed. Opening never waits (a FIFO is
// refused, not waited on), and only a regular file is read.
Lectura leer(const std::filesystem::path& ruta, const Limites& limites);
// The same from a descriptor open for reading (the caller keeps it).
Lectura leerAbierto(int fd, const Limites& limites);

// Every byte of the regular file open at `fd`, at most `maximo` of them;
// nothing for a folder, a FIFO, a device, a failed read, or a file that is
// or grows longer.
std::optional<std::string> bytesDe(int fd, std::size_t maximo);
// The same for the file at `ruta` (a link followed; opening never waits),
// also nothing when there is none.
std::optional<std::string> bytesDe(const std::filesystem::path& ruta, std::size_t maximo);

// The value indented by two spaces as people edit such files, unless the
// indentation would make it longer than four times its compact form plus
// 64 KiB (each level of a deep value is indented again, so the indented
// text of a file grows with its size times its depth): then compact.
// Ill-formed UTF-8 in texts is written repaired.
std::string textoLegible(const nlohmann::json& valor);

}  // namespace sorvenia::JsonAcotado
