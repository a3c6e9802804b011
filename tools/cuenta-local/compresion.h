#pragma once
// How the service compresses its answers: gzip at zlib's fastest level, as a
// web server does on the fly, and only what is worth it. Brotli at its
// slowest quality, which an HTTP library picks for a client that takes it,
// spent about five seconds on a 7 MB design list that goes out uncompressed
// in a fifth of a second.

#include <optional>
#include <string>
#include <string_view>

namespace sorvenia::cuenta_local {

// Whether an Accept-Encoding header admits gzip ("gzip;q=0" refuses it).
bool aceptaGzip(std::string_view aceptadas);

// Text, JSON, scripts and SVG: what gzip makes smaller.
bool tipoComprimible(std::string_view tipo);

// The bytes as a gzip stream at the fastest level; nothing when zlib fails.
std::optional<std::string> comprimirGzip(std::string_view bytes);

}  // namespace sorvenia::cuenta_local
