#pragma once
// Framing of the local MCP endpoint: when the bytes received on a connection
// hold one complete HTTP/1.1 request, and the bytes of a response. Pure
// functions over bytes; the server feeds them what the socket gives.
//
// A request is the header block up to the first blank line, then exactly
// Content-Length bytes of body (none without the header). Chunked bodies are
// not supported. Bytes after the body belong to the next request, which is
// read only when the connection stays open (see leerCabecerasMCP).

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvenia {

// The largest request accepted, header block and body together: 16 MiB
// plus 64 KiB.
inline constexpr std::size_t limitePeticion = 16'842'752;

inline constexpr std::string_view estadoDemasiadoGrande = "413 Payload Too Large";
inline constexpr std::string_view estadoMalFormada = "400 Bad Request";
// A request given up so that others fit in the server's memory.
inline constexpr std::string_view estadoSinSitio = "503 Service Unavailable";

struct PeticionCompleta {
    std::string cabecera;  // the header block as UTF-8 text, without the blank line
    std::string cuerpo;    // exactly Content-Length bytes
    bool operator==(const PeticionCompleta&) const = default;
};

// More bytes are needed.
struct Incompleta {
    bool operator==(const Incompleta&) const = default;
};

// The request is refused before it is read to its end; answered with this
// status and an empty body.
struct Rechazada {
    std::string_view estado;
    bool operator==(const Rechazada&) const = default;
};

using EstadoLectura = std::variant<Incompleta, PeticionCompleta, Rechazada>;

// The read state of one connection. Feed it what each receive gives until
// it answers something other than Incompleta; after that it must not be fed.
class LectorPeticion {
public:
    EstadoLectura agregar(std::string_view trozo);

    // Whether the blank line ending the header block has arrived.
    bool cabeceraCompleta() const { return finCabecera_.has_value(); }
    // The bytes held now, and the bytes that would be held once `cuantos`
    // more were added: the buffer grows by doubling, never past the limit.
    std::size_t capacidad() const { return acumulado_.capacity(); }
    std::size_t capacidadTras(std::size_t cuantos) const;
    // Once agregar has answered PeticionCompleta: the bytes that came after
    // that request's body, the start of the next one. At most one receive's
    // worth, since the reader answers after every receive.
    std::string_view restante() const { return vista().substr(std::min(finPeticion_, acumulado_.size())); }

private:
    EstadoLectura examinar();
    std::string_view vista() const { return {acumulado_.data(), acumulado_.size()}; }

    std::vector<char> acumulado_;
    std::size_t buscarDesde_ = 0;          // the blank line is not before this offset
    std::optional<std::size_t> finCabecera_;  // offset of the blank line once found
    std::int64_t longitud_ = 0;
    std::size_t finPeticion_ = 0;  // offset just past the complete request's body
};

// A complete request seen in the bytes it came in, without copying them.
struct VistaPeticion {
    std::string_view cabecera;  // the header block, without the blank line
    std::string_view cuerpo;
    std::size_t largo = 0;  // of the whole request: what follows belongs to the next one
};

// The request that a new LectorPeticion fed `bytes` in one piece answers
// as PeticionCompleta, when its header block is plain ASCII (so the text
// is the bytes themselves); nothing in every other case, which the reader
// then decides.
std::optional<VistaPeticion> peticionEnTrozo(std::string_view bytes);

// The framing rule on its own: the request the bytes begin with, if it is
// complete (whatever its size).
std::optional<PeticionCompleta> peticionCompleta(std::string_view bytes);

// The body length the header block declares: the first line that begins,
// in any case, with "content-length:"; 0 without one or when its value is
// not a signed decimal integer. May be negative.
std::int64_t longitudDeclarada(std::string_view cabecera);

// The header lines after the request line: names trimmed and in lower
// case, values trimmed; lines without ":" are ignored and a later line
// replaces an earlier one of the same name.
std::map<std::string, std::string> cabeceras(std::string_view cabecera);

// How many header lines after the request line carry the name `nombre`
// (given in lower case), by the same reading as cabeceras().
std::size_t vecesCabecera(std::string_view cabecera, std::string_view nombre);

// The header lines the endpoint acts on, read in one pass over the header
// block, without building a map. Names match in any case; names and values
// are trimmed of HTTP's blanks only (space and tab), so a name or a value
// padded with any other character is not the header it looks like. The
// views point into the header block given.
struct CabecerasMCP {
    std::optional<std::string_view> host;  // the last Host line's value
    std::size_t hosts = 0;                 // how many Host lines
    bool origen = false;                   // any Origin line, empty or not
    std::optional<std::string_view> autorizacion;  // the last Authorization line's value
    std::size_t autorizaciones = 0;
    // The client asks to keep the connection for more requests: an
    // HTTP/1.1 request line and a Connection header listing "keep-alive"
    // and not "close". HTTP/1.0, or a client that does not ask, gets one
    // response and the connection closes, as always.
    bool mantener = false;
    // A line whose name, once trimmed, is not an HTTP token (a space or a
    // byte outside ASCII inside it): no reader can tell which header it
    // is, so the request is not served.
    bool malformada = false;
};
CabecerasMCP leerCabecerasMCP(std::string_view cabecera);

// A whole response: status line, exactly the headers Content-Type,
// Content-Length and Connection (close, or keep-alive when `mantener`),
// then the body.
std::string respuestaHTTP(std::string_view estado, std::string_view cuerpo,
                          std::string_view tipo = "application/json", bool mantener = false);
// The same response's bytes up to its body, added to `destino`.
void agregarCabeceraRespuesta(std::string& destino, std::string_view estado, std::size_t largoCuerpo,
                              std::string_view tipo = "application/json", bool mantener = false);

}  // namespace sorvenia
