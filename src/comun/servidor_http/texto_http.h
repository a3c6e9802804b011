#pragma once
// Small text helpers shared by the local HTTP servers' framing and the MCP
// endpoint's answering.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/texto.h"

namespace sorvenia {

// The parts of `texto` between occurrences of `separador`, leaving out
// empty parts.
std::vector<std::string_view> partir(std::string_view texto, std::string_view separador);

// `texto` without leading and trailing tabs and space separators (U+0020,
// U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000). Line breaks
// are kept.
std::string_view recortarEspacios(std::string_view texto);

// `texto` without leading and trailing HTTP blanks: space and tab only.
std::string_view recortarBlancos(std::string_view texto);

// Part `indice` of partir(texto, separador), without building the list;
// nothing when there are not that many parts.
std::optional<std::string_view> parte(std::string_view texto, std::string_view separador, std::size_t indice);

// `texto` equals, or begins with, `minusculas` (given in lower case) in
// any ASCII case.
bool igualSinCaso(std::string_view texto, std::string_view minusculas);
bool empiezaSinCaso(std::string_view texto, std::string_view minusculas);

// Every byte is ASCII: the text is valid UTF-8 as it is.
bool soloAscii(std::string_view texto);

}  // namespace sorvenia
