#pragma once
// Small ASCII text helpers shared by both programs and the local services:
// URL percent-encoding, case folding and dates that never look at the locale,
// and splitting a text at one byte.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenia {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~"),
// and "/" too unless `dejarBarras`, as "%XX" with upper-case digits.
std::string codificarURL(std::string_view texto, bool dejarBarras = false);

// The value of one hexadecimal digit, or -1.
int valorHex(char c);

// "A" to "Z" lowered; every other byte (UTF-8 included) left as it is.
std::string enMinusculas(std::string_view texto);

// Whether `parte` occurs in `texto`.
bool contiene(std::string_view texto, std::string_view parte);

// Whether the two texts are equal with "A" to "Z" taken as "a" to "z".
bool igualSinMayusculas(std::string_view a, std::string_view b);

// The text without the spaces and tabs at either end (an HTTP header's value).
std::string_view sinBlancosAlBorde(std::string_view texto);

// The moment in UTC to the second, as ISO 8601: "2025-03-01T09:30:00Z".
std::string fechaISO(std::chrono::system_clock::time_point instante);

// The non-empty pieces of `texto` between `separador` bytes, in order: a
// PATH's folders (':'), an output's lines ('\n'). They view `texto`.
std::vector<std::string_view> piezasNoVacias(std::string_view texto, char separador);

}  // namespace sorvenia
