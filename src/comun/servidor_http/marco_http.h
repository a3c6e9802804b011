#pragma once
// Framing of the local HTTP servers (the hub's MCP endpoint, the local
// account service): when the bytes received on a connection hold one
// complete HTTP/1.1 request, and the bytes of a response. Pure functions over
// bytes; the server feeds them what the socket gives.
//
// A request is the header block up to the first blank line, then exactly
// Content-Length bytes of body (none without the header). Chunked bodies are
// not supported. Bytes after the body belong to the next request, which is
// read only when the connection stays open (see leerCabeceras). The
// header block is bounded in bytes and in lines before it is stored; a
// server that checks a request's headers before its body has the reader
// stop at the end of the header block until the check admits the body.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sorvenia {

// The largest request a server reads without a check before its body,
// header block and body together, unless it sets another: 16 MiB plus
// 64 KiB.
inline constexpr std::size_t limitePeticion = 16'842'752;

inline constexpr std::string_view estadoDemasiadoGrande = "413 Payload Too Large";
inline constexpr std::string_view estadoCabeceraGrande = "431 Request Header Fields Too Large";
inline constexpr std::string_view estadoMalFormada = "400 Bad Request";
// A request given up so that others fit in the server's memory.
inline constexpr std::string_view estadoSinSitio = "503 Service Unavailable";

// How much of one request a reader takes.
struct MedidasPeticion {
    // Everything received for the request, header block and body together
    // (and what came behind them in the same receive); past it the request
    // is refused "413 Payload Too Large". A body a check admits may take it
    // further (LectorPeticion::admitir).
    std::size_t peticion = limitePeticion;
    // The header block, its blank line included, in bytes, and its lines
    // (the request line included; 0: no bound but the bytes'). Past either
    // the request is refused "431 Request Header Fields Too Large", before
    // the bytes past the bound are stored.
    std::size_t cabecera = limitePeticion;
    std::size_t lineas = 0;
    // Whether the body waits for a check of the header block: the reader
    // then answers CabeceraLista and takes no more bytes until admitir.
    bool comprobada = false;
};

struct PeticionCompleta {
    std::string cabecera;  // the header block as UTF-8 text, without the blank line
    std::string cuerpo;    // exactly Content-Length bytes
    bool operator==(const PeticionCompleta&) const = default;
};

// More bytes are needed.
struct Incompleta {
    bool operator==(const Incompleta&) const = default;
};

// The header block is complete and the body waits for the check
// (MedidasPeticion::comprobada): call admitir.
struct CabeceraLista {
    bool operator==(const CabeceraLista&) const = default;
};

// The request is refused before it is read to its end; answered with this
// status.
struct Rechazada {
    std::string_view estado;
    bool operator==(const Rechazada&) const = default;
};

using EstadoLectura = std::variant<Incompleta, PeticionCompleta, Rechazada, CabeceraLista>;

// The read state of one connection. Feed it what each receive gives until
// it answers something other than Incompleta; after CabeceraLista, call
// admitir and go on feeding it while that answers Incompleta; after
// anything else it must not be fed.
class LectorPeticion {
public:
    LectorPeticion() = default;
    explicit LectorPeticion(const MedidasPeticion& medidas) : medidas_(medidas), limite_(medidas.peticion) {}

    EstadoLectura agregar(std::string_view trozo);
    // The refusal agregar would answer for `trozo` before storing any of
    // it, or nothing when it would take it.
    std::optional<Rechazada> rechazo(std::string_view trozo) const;

    // After CabeceraLista: the body may come, up to `maximo` bytes. Answers
    // what the bytes held already make of the request.
    EstadoLectura admitir(std::size_t maximo);
    // After CabeceraLista: the header block as UTF-8 text, without the
    // blank line.
    std::string cabecera() const;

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
    EstadoLectura examinarCuerpo();
    std::string_view vista() const { return {acumulado_.data(), acumulado_.size()}; }

    MedidasPeticion medidas_;
    std::size_t limite_ = limitePeticion;  // of everything received, as the request stands
    std::vector<char> acumulado_;
    std::size_t buscarDesde_ = 0;             // the blank line is not before this offset
    std::size_t lineas_ = 0;                  // line breaks of the header block held
    std::optional<std::size_t> finCabecera_;  // offset of the blank line once found
    bool admitida_ = false;                   // a check let the body come
    std::int64_t longitud_ = 0;
    std::size_t finPeticion_ = 0;  // offset just past the complete request's body
};

// A complete request seen in the bytes it came in, without copying them.
struct VistaPeticion {
    std::string_view cabecera;  // the header block, without the blank line
    std::string_view cuerpo;
    std::size_t largo = 0;  // of the whole request: what follows belongs to the next one
};

// The request that a new LectorPeticion of `medidas` fed `bytes` in one
// piece answers as PeticionCompleta, when its header block is plain ASCII
// (so the text is the bytes themselves); nothing in every other case (a
// checked body among them), which the reader then decides.
std::optional<VistaPeticion> peticionEnTrozo(std::string_view bytes, const MedidasPeticion& medidas = {});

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

// The request line's three parts between single spaces; empty views when it
// has not exactly three.
struct LineaPeticion {
    std::string_view metodo;
    std::string_view destino;
    std::string_view version;
};
LineaPeticion lineaDePeticion(std::string_view cabecera);

// Whether the header block is written as HTTP/1.1 writes it, with nothing a
// reader could take two ways: a request line of three parts, and header
// lines each of a name that is an HTTP token, followed at once by ":" (no
// blank between them, no line folded onto the one before). A server may
// refuse any other.
bool cabeceraEstricta(std::string_view cabecera);

// Every value of the header lines named `nombre` (in any case; given in
// lower case), in order, trimmed of HTTP's blanks. Read as
// leerCabeceras reads names; the views point into the header block.
std::vector<std::string_view> valoresCabecera(std::string_view cabecera, std::string_view nombre);

// The header lines a server acts on, read in one pass over the header
// block, without building a map. Names match in any case; names and values
// are trimmed of HTTP's blanks only (space and tab), so a name or a value
// padded with any other character is not the header it looks like. The
// views point into the header block given.
struct CabecerasLeidas {
    std::optional<std::string_view> host;          // the last Host line's value
    std::size_t hosts = 0;                         // how many Host lines
    bool origen = false;                           // any Origin line, empty or not
    std::optional<std::string_view> autorizacion;  // the last Authorization line's value
    std::size_t autorizaciones = 0;
    // The connection persists after this request's answer, as HTTP says:
    // an HTTP/1.1 request unless a Connection header lists "close"; an
    // HTTP/1.0 one only when one lists "keep-alive" and none "close" (in any
    // case, among other options). Any other version gets one response and
    // the connection closes.
    bool mantener = false;
    // An HTTP/1.1 request with "Expect: 100-continue": its client waits for
    // an interim answer before it sends the body.
    bool continuar = false;
    // A HEAD request: its answer has the headers of the body it does not
    // carry.
    bool sinCuerpo = false;
    // A line whose name, once trimmed, is not an HTTP token (a space or a
    // byte outside ASCII inside it): no reader can tell which header it
    // is, so the request is not served.
    bool malformada = false;
};
CabecerasLeidas leerCabeceras(std::string_view cabecera);

// "404 Not Found": a status code and its reason phrase (for a code without
// a phrase of its own, its class's: "299 Success").
std::string estadoHTTP(int codigo);

// A response's header lines besides those the server writes itself.
using CabecerasRespuesta = std::span<const std::pair<std::string, std::string>>;

// A whole response: status line, the headers Content-Type and
// Content-Length, then `extra`, then Connection (close, or keep-alive when
// `mantener`), then the body. A line of `extra` with a line break in its
// name or value is left out: it would end the line early.
std::string respuestaHTTP(std::string_view estado, std::string_view cuerpo, std::string_view tipo = "application/json",
                          bool mantener = false, CabecerasRespuesta extra = {});
// The same response's bytes up to its body (of `largoCuerpo` bytes), added
// to `destino`.
void agregarCabeceraRespuesta(std::string& destino, std::string_view estado, std::size_t largoCuerpo,
                              std::string_view tipo = "application/json", bool mantener = false,
                              CabecerasRespuesta extra = {});

}  // namespace sorvenia
