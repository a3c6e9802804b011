#pragma once
// Patterns over the texts a test reads (addresses, pages, answers), in RE2's
// syntax. They are compiled behind these functions, in one file: the
// standard library's regular expressions cost every test file that used them
// seconds of compiling, and RE2 is what the product itself runs its patterns
// on. A pattern that does not compile throws std::invalid_argument, naming
// it, and the test fails with that.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenia::prueba {

// What one match found: [0] the whole match, then each group in order (empty
// for a group that took no part).
using Grupos = std::vector<std::string>;

// True when the whole text matches.
bool coincideEntero(std::string_view texto, std::string_view patron);

// The whole text's match, or nothing when the text does not match.
std::optional<Grupos> gruposEntero(std::string_view texto, std::string_view patron);

// The first match anywhere in the text, or nothing.
std::optional<Grupos> buscar(std::string_view texto, std::string_view patron);

// Every match, left to right, none overlapping the one before.
std::vector<Grupos> buscarTodas(std::string_view texto, std::string_view patron);

// The text with every match replaced by `por`, taken as it is written.
std::string sustituir(std::string_view texto, std::string_view patron, std::string_view por);

// A pattern that matches exactly `texto`.
std::string literal(std::string_view texto);

// A query item of a URL, still percent-encoded ("" when it has none).
std::string itemDeUrl(std::string_view url, std::string_view nombre);

}  // namespace sorvenia::prueba
