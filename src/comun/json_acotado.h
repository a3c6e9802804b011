#pragma once
// The one reader of the JSON files kept on this computer. Agents run as the
// user, so every file the application reads back (settings, connections,
// the agency file, chats, copies of designs, an app project's record and
// package.json, the templates, the video tool's lockfile, the connection
// file, the fonts index, the AI clients' configurations) may hold whatever
// an agent wrote. A file is read within three bounds: its size, checked
// before a byte is parsed; its nesting and its count of values, both
// counted by the parser's own events as it builds the value (nlohmann's
// event interface, feeding its own builder). Past any of them the reading
// stops at once: a hostile file costs time linear in what was read and
// memory bounded by the bounds, and what is refused is never built whole,
// so nothing later walks, copies, re-indents or destroys a deep or vast
// value. No parser callback is used: with one, nlohmann's parser walks the
// whole enclosing array or object at the end of each object, which made a
// list of 1 MB of empty objects cost a minute and a half.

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
    std::size_t valores;      // the most values (arrays, objects and scalars, at any depth; keys are not counted)
};

// The bounds of each kind of file: well above the most the application
// itself writes there, so that only a file it never wrote is refused.
//
// The count of values bounds the memory a text may take once built, which
// its size alone does not: a value costs 16 bytes in its array and an empty
// object 48 more, so 3 bytes of "{}," become 64 and 12 bytes of a member
// `"123456":{},` about 160 (nlohmann 3.11 on x86-64, measured). A text of
// `n` bytes holds at most (n + 1) / 2 values ("[0,0,…]").
//
// Records the application writes itself: settings, the user's connections,
// the agency file, an app project's record, the fonts index, the account
// record, the connection file. The application nests them fewer than ten
// levels deep; the largest, the agency file, stops at 8 MiB and refuses to
// write more values than this bound (its records run to tens of bytes a
// value, so 8 MiB of them is a few hundred thousand); the others hold
// hundreds, the fonts index one entry of a few values per font file. A
// million values costs at most about 170 MB once built.
inline constexpr Limites registros{.bytes = 16u << 20, .profundidad = 64, .valores = 1u << 20};
// Files that carry design documents or conversations: local copies of
// designs, chats, the design templates. A design document nests at most
// 512 levels (JSONValor's bound) one level inside its copy, and a chat keeps
// agents' tool arguments, at most 256 levels (the hub's bound), a few levels
// inside it; a design is at most 64 MiB (the HTTP client's bound on an
// answer). A design keeps each mesa's markup and styles as two texts, so
// even one of 50 mesas of 200 elements each is some 600 values, and a
// chat's message with its tool calls a few dozen: four million values is
// thousands of times the one and a hundred thousand messages of the other,
// and costs at most about 670 MB once built (256 MiB of "{}," would cost
// 5.7 GB).
inline constexpr Limites documentos{.bytes = 256u << 20, .profundidad = 1024, .valores = 1u << 22};
// Other programs' files the application reads and at times edits: the AI
// clients' configurations, an app project's package.json and the video
// tool's lockfile. Their owners nest them a few levels deep, and
// ~/.claude.json, which keeps each project's history, grows to tens of
// megabytes, mostly of the texts of that history: four million values
// leaves 16 bytes a value at the size bound, and costs at most about 670 MB
// once built (64 MiB of "{}," would cost 1.4 GB).
inline constexpr Limites ajenos{.bytes = 64u << 20, .profundidad = 128, .valores = 1u << 22};

// One JSON value in `texto` (the whole text); nothing when it is not JSON
// (ill-formed UTF-8 included), is longer than limites.bytes, opens more
// than limites.profundidad arrays and objects at once, or holds more than
// limites.valores values. Time linear in the text read.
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
