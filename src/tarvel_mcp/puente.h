#pragma once
// The bridge's handling of one line of standard input, apart from the HTTP
// transport so that it can be tested and fuzzed on its own.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comun/conexion_tarvel.h"

namespace sorvenia::puente {

// What one forward to the application's server gave: the body to write
// (possibly empty) or nothing, and the HTTP status (0 when no HTTP answer
// came at all).
struct Reenvio {
    std::optional<std::string> cuerpo;
    long codigo = 0;
};

using Reenviador = std::function<Reenvio(std::string_view mensaje)>;

// Handles one input line (line feed and a carriage return before it already
// removed). Returns the bytes to write, ending in a line feed, or nothing.
std::optional<std::string> atender(std::string_view linea, const Reenviador& reenviar);

// The one client a bridge serves. It notes the name the client's
// "initialize" gives, so that when the client has gone (its standard input
// ended) the application can be told which one: its "working" indicator
// then goes at once.
class Cliente {
public:
    // Notes the client's name when `linea` is an "initialize" naming it.
    void mirar(std::string_view linea);
    // The notification to forward once the client has gone; nothing when no
    // "initialize" named the client.
    std::optional<std::string> despedida() const;

private:
    std::optional<std::string> nombre_;
};

// The server's endpoint path for a connection ("/mcp/<token>"), or nothing
// when the token cannot be a URL path segment.
std::optional<std::string> rutaDe(const ConexionTarvel::Conexion& conexion);


// The largest answer body taken from the application; a longer one is cut
// off while it arrives.
inline constexpr std::size_t limiteRespuesta = 64 * 1024 * 1024;

// Turns a forward's HTTP outcome into what the bridge writes: 200 gives the
// body on one line, 202 an empty body, anything else nothing. A 200 body
// that is not one JSON value, or is larger than limiteRespuesta, did not
// come from the application: it counts as no HTTP answer at all (status 0).
Reenvio resultadoHTTP(long codigo, std::string cuerpo);

}  // namespace sorvenia::puente
