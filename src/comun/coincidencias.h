#pragma once
// Every match of an RE2 pattern in a text. Patterns over outside text (a
// design's HTML, an agent's answer) run on RE2, whose time grows linearly
// with the text; this is the one walk over their matches.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace sorvenia {

// One match: where it starts and how long it is, in bytes of the text, and
// its first group (empty when the pattern has none or the group took no
// part). Views into the text the match was found in.
struct Coincidencia {
    std::size_t inicio = 0;
    std::string_view todo;
    std::string_view grupo;
    std::size_t fin() const { return inicio + todo.size(); }
};

// The matches left to right, none overlapping the one before. An empty
// match moves the search on by one byte (one whole character for a UTF-8
// pattern), so the walk always ends.
std::vector<Coincidencia> coincidencias(const re2::RE2& patron, std::string_view texto);

// The first match, or nothing.
std::optional<Coincidencia> primeraCoincidencia(const re2::RE2& patron, std::string_view texto);

}  // namespace sorvenia
