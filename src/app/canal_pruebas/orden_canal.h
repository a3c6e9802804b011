#pragma once
// Reading the test channel's request files: pure text work, no GLib, so the
// fuzz build can drive it with any bytes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvenia::CanalPruebas {

// The web view a script order names: its first non-empty line, when it
// starts with "// web:", gives the name (spaces and tabs trimmed from both
// ends; a carriage return is kept, so a CRLF file names no view); any other
// first line, or an empty file, means "editor".
std::string destinoOrden(std::string_view orden);

// The number a script order carries: a line "// numero: <digits>" (one to
// eighteen of them, spaces and tabs around them trimmed) among the order's
// first lines that start with "//", before any other line; nothing when
// there is none. The harness takes only the answer with its order's number.
std::optional<unsigned long long> numeroOrden(std::string_view orden);

// The file the answer to an order goes to: "respuesta-<n>.json" for an
// order with a number, "respuesta.json" for one without.
std::string archivoRespuesta(std::optional<unsigned long long> numero);

// A request trimmed of white space and line ends at both ends.
std::string_view recortarPeticion(std::string_view peticion);

// The web view a screenshot request names: "editor" when the trimmed
// request is empty. "ventana" means the window, not a view.
std::string destinoCaptura(std::string_view peticion);

// The shown window a screenshot request "ventana#<n>" names: its place
// in the list of shown windows, from 0 (one to four digits); nothing for any
// other text.
std::optional<int> ventanaPedida(std::string_view peticion);

// The window size a "ventana.tamano" request asks for: "<width>x<height>",
// whole points from 1 to 10000 each, spaces and line ends around it
// trimmed; nothing for any other text.
std::optional<std::pair<int, int>> tamanoPedido(std::string_view peticion);

// Whether `bytes` is well-formed UTF-8 (a request that is not is no request).
bool esUtf8(std::string_view bytes);

}  // namespace sorvenia::CanalPruebas
