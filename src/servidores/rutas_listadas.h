#pragma once
// What the file browser last listed on each server. An action on an entry
// names it by the path the listing gave, never by a path put together from
// what the page shows, and only a path listed here is acted on: a name that
// forged something in the page cannot point an action at another file.
//
// The page holds each path as it received it (text made valid UTF-8) and
// sends that back; this gives the path's bytes as the server wrote them.
// Two entries whose paths read the same once repaired are both refused:
// which one the page meant cannot be told.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "servidores/archivos_remotos.h"

namespace sorvenia {

class RutasListadas {
public:
    // Replaces what `servidor` had: the page shows one folder at a time.
    void recordar(std::int64_t servidor, const ArchivosRemotos::Listado& listado);

    // The bytes of a listed entry's path, from its spelling in the page.
    std::optional<std::string> entrada(std::int64_t servidor, std::string_view pedida) const;

    // The bytes of the listed folder's own path.
    std::optional<std::string> carpeta(std::int64_t servidor, std::string_view pedida) const;

private:
    struct Ultimo {
        std::string carpetaPagina;
        std::string carpeta;
        // Page spelling → bytes; nothing when two entries share the spelling.
        std::map<std::string, std::optional<std::string>, std::less<>> entradas;
    };
    std::map<std::int64_t, Ultimo> ultimos_;
};

}  // namespace sorvenia
