#pragma once
// The request log's files: "registro.jsonl" and the rotated ".1" and ".2",
// readable and writable by the user alone (0600). A line goes in whole or
// not at all, so every line of the files is one entry: on a full disk an
// entry is lost, never torn, and the next one starts a line of its own.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace sorvenia::cuenta_local {

// The file at `ruta` itself (0), or its rotated ".1" or ".2".
std::filesystem::path rutaRotada(const std::filesystem::path& ruta, int viejo);

class FicheroRegistro {
public:
    // The rotated files kept besides the current one: ".1" and ".2".
    static constexpr int viejos = 2;

    // `maximo`: the bytes the current file may hold. The files there are
    // already become the user's alone, and a last line an earlier run left
    // unfinished (a crash in the middle of a write) is cut off.
    FicheroRegistro(std::filesystem::path ruta, std::uintmax_t maximo);

    // Appends `linea` (one entry, ending in a line break, at most `maximo`
    // bytes), first rotating when it would take the file past `maximo`:
    // ".1" becomes ".2" (the ".2" before goes), the file ".1". A line that
    // cannot go whole leaves nothing of it in the file. Not for two threads
    // at once.
    void anadir(std::string_view linea);

private:
    void rotar() const;

    std::filesystem::path ruta_;
    std::uintmax_t maximo_;
};

}  // namespace sorvenia::cuenta_local
