/*
 * Frames HTTP/1.1 requests for the local MCP endpoint and builds the bytes of its responses.
 * LectorPeticion gathers each receive into one buffer and finds the blank line ending the header
 * block. It reads Content-Length once and answers Incompleta, PeticionCompleta or Rechazada.
 * peticionEnTrozo is a copy-free shortcut for a request that arrives whole in one receive, while
 * peticionCompleta applies the framing rule with no size limit. leerCabecerasMCP reads, in one
 * pass, the few headers the endpoint acts on, and respuestaHTTP with agregarCabeceraRespuesta
 * writes the answer.
 */
#include "centro/marco_http.h"

#include <algorithm>
#include <charconv>

#include "centro/texto_http.h"
#include "comun/utf8.h"

namespace sorvenia {
namespace {

// The four bytes skipped past the header block to reach the body.
constexpr std::string_view finDeCabecera = "\r\n\r\n";

// The header block as UTF-8 text: copied as it is when it is plain ASCII,
// as it nearly always is, else repaired.
std::string textoCabecera(std::string_view bytes) { return soloAscii(bytes) ? std::string(bytes) : repararUtf8(bytes); }

// Repairs the bytes only when one lies outside ASCII, so the usual case reads the length with no
// copy.
std::int64_t longitudEnBruto(std::string_view bytes) {
    return soloAscii(bytes) ? longitudDeclarada(bytes) : longitudDeclarada(repararUtf8(bytes));
}

// Empty text is false, so a lone "-" or "+" is never taken for a number.
bool soloCifras(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// An optional "+" or "-" and ASCII digits, within 64 bits; nothing else.
std::optional<std::int64_t> enteroConSigno(std::string_view t) {
    // std::from_chars accepts a leading "-" but not "+", so the "+" is removed before parsing.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (!soloCifras(t.starts_with('-') ? t.substr(1) : t)) return std::nullopt;
    std::int64_t valor = 0;
    // A value outside 64 bits makes from_chars fail, e.g. "9223372036854775808" gives nullopt,
    // which longitudDeclarada turns into 0.
    const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), valor);
    if (error != std::errc() || fin != t.data() + t.size()) return std::nullopt;
    return valor;
}

}  // namespace

// Stops at the first Content-Length line even when its value is bad: "Content-Length: 12" gives
// 12, "Content-Length: abc" gives 0, and later lines are not read.
std::int64_t longitudDeclarada(std::string_view cabecera) {
    for (std::size_t i = 0;; ++i) {
        const auto linea = parte(cabecera, "\r\n", i);
        if (!linea) return 0;
        if (!empiezaSinCaso(*linea, "content-length:")) continue;
        const auto valor = parte(*linea, ":", 1);
        if (!valor) return 0;
        return enteroConSigno(recortarEspacios(*valor)).value_or(0);
    }
}

// Unlike LectorPeticion this applies no size limit and keeps no state; it is the rule checked on
// the whole byte string at once.
std::optional<PeticionCompleta> peticionCompleta(std::string_view bytes) {
    const std::size_t fin = bytes.find(finDeCabecera);
    if (fin == std::string_view::npos) return std::nullopt;
    std::string cabecera = textoCabecera(bytes.substr(0, fin));
    const std::int64_t longitud = longitudDeclarada(cabecera);
    const std::string_view resto = bytes.substr(fin + finDeCabecera.size());
    // A negative length describes no body at all: never complete.
    if (longitud < 0 || resto.size() < static_cast<std::uint64_t>(longitud)) return std::nullopt;
    // The body is cut to exactly the declared length; any further bytes are left out of the
    // result.
    return PeticionCompleta{std::move(cabecera), std::string(resto.substr(0, static_cast<std::size_t>(longitud)))};
}

// min(cuantos, limitePeticion + 1) keeps the sum from overflowing; e.g. 1000 bytes held, capacity
// 1024, 100 more: hace is 1100, so the capacity becomes max(1100, min(2048, limit)) = 2048.
std::size_t LectorPeticion::capacidadTras(std::size_t cuantos) const {
    const std::size_t hace = acumulado_.size() + std::min(cuantos, limitePeticion + 1);
    if (hace <= acumulado_.capacity() || hace > limitePeticion) return acumulado_.capacity();
    return std::max(hace, std::min(2 * acumulado_.capacity(), limitePeticion));
}

// limitePeticion - acumulado_.size() cannot underflow, because bytes past the limit are never
// stored.
EstadoLectura LectorPeticion::agregar(std::string_view trozo) {
    // The limit counts everything received, and comes before completeness:
    // a complete request over it is refused too. Bytes past it are never
    // stored.
    if (trozo.size() > limitePeticion - acumulado_.size()) return Rechazada{estadoDemasiadoGrande};
    // Reserving the doubled capacity first means repeated small receives cost amortised constant
    // time rather than one reallocation each.
    acumulado_.reserve(capacidadTras(trozo.size()));
    acumulado_.insert(acumulado_.end(), trozo.begin(), trozo.end());
    return examinar();
}

EstadoLectura LectorPeticion::examinar() {
    const std::string_view acumulado = vista();
    if (!finCabecera_) {
        // Each search scans only the new bytes plus the last three, where a "\r\n\r\n" split
        // across receives could start; after 100 bytes without it, the next search begins at
        // offset 97.
        const std::size_t fin = acumulado.find(finDeCabecera, buscarDesde_);
        if (fin == std::string_view::npos) {
            // The next search starts where a blank line split across two
            // receives could begin.
            buscarDesde_ = acumulado.size() < 3 ? 0 : acumulado.size() - 3;
            return Incompleta{};
        }
        finCabecera_ = fin;
        // The length is read once; finCabecera_ and longitud_ then stay fixed for every later
        // receive.
        longitud_ = longitudEnBruto(acumulado.substr(0, fin));
    }
    // A negative length is refused with 400 on this call and on any later one.
    if (longitud_ < 0) return Rechazada{estadoMalFormada};
    // inicio is at most the buffer size, itself never over limitePeticion, so the subtraction
    // below cannot underflow.
    const std::size_t inicio = *finCabecera_ + finDeCabecera.size();
    // A body that cannot fit is refused now rather than after 16 MiB more.
    if (static_cast<std::uint64_t>(longitud_) > limitePeticion - inicio) return Rechazada{estadoDemasiadoGrande};
    const auto longitud = static_cast<std::size_t>(longitud_);
    // Waits while the body is short; bytes beyond the body stay in the buffer for restante().
    if (acumulado.size() - inicio < longitud) return Incompleta{};
    // Marks where restante() begins.
    finPeticion_ = inicio + longitud;
    return PeticionCompleta{textoCabecera(acumulado.substr(0, *finCabecera_)),
                            std::string(acumulado.substr(inicio, longitud))};
}

// Returns nothing rather than refusing: for a header block outside ASCII, a negative or too long
// length, or a missing blank line, the caller then falls back to the reader, which gives the real
// answer.
std::optional<VistaPeticion> peticionEnTrozo(std::string_view bytes) {
    if (bytes.size() > limitePeticion) return std::nullopt;
    const std::size_t fin = bytes.find(finDeCabecera);
    if (fin == std::string_view::npos) return std::nullopt;
    const std::string_view cabecera = bytes.substr(0, fin);
    if (!soloAscii(cabecera)) return std::nullopt;
    const std::int64_t longitud = longitudDeclarada(cabecera);
    const std::size_t inicio = fin + finDeCabecera.size();
    // bytes.size() - inicio cannot underflow, since the blank line was found inside the bytes.
    if (longitud < 0 || static_cast<std::uint64_t>(longitud) > bytes.size() - inicio) return std::nullopt;
    const auto largo = static_cast<std::size_t>(longitud);
    return VistaPeticion{cabecera, bytes.substr(inicio, largo), inicio + largo};
}

// Starts at index 1 to skip the request line; the value is everything after the first colon, so
// "Host: a:8080" keeps "a:8080".
std::map<std::string, std::string> cabeceras(std::string_view cabecera) {
    std::map<std::string, std::string> r;
    const auto lineas = partir(cabecera, "\r\n");
    for (std::size_t i = 1; i < lineas.size(); ++i) {
        const std::size_t dos = lineas[i].find(':');
        if (dos == std::string_view::npos) continue;
        r[enMinusculas(recortarEspacios(lineas[i].substr(0, dos)))] = std::string(recortarEspacios(lineas[i].substr(dos + 1)));
    }
    return r;
}

// Each name is lowercased before the comparison, so a `nombre` passed with capitals, such as
// "Host", counts nothing.
std::size_t vecesCabecera(std::string_view cabecera, std::string_view nombre) {
    std::size_t veces = 0;
    const auto lineas = partir(cabecera, "\r\n");
    for (std::size_t i = 1; i < lineas.size(); ++i) {
        const std::size_t dos = lineas[i].find(':');
        if (dos != std::string_view::npos && enMinusculas(recortarEspacios(lineas[i].substr(0, dos))) == nombre) ++veces;
    }
    return veces;
}

namespace {

// Letters, digits and HTTP's token punctuation only; a space, a control character or any byte
// above 127 fails, and so does an empty name.
bool esToken(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        const bool letraOCifra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letraOCifra && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// The comma-separated options of one Connection value.
void leerConexion(std::string_view valor, bool& cerrar, bool& mantener) {
    // Options are trimmed and matched in any case, and unknown ones are ignored; the flags only
    // turn on, so "keep-alive, close" sets both.
    while (!valor.empty()) {
        const std::size_t coma = std::min(valor.find(','), valor.size());
        const std::string_view opcion = recortarBlancos(valor.substr(0, coma));
        if (igualSinCaso(opcion, "close")) cerrar = true;
        else if (igualSinCaso(opcion, "keep-alive")) mantener = true;
        // Steps past the comma, or empties the view after the last option.
        valor.remove_prefix(std::min(coma + 1, valor.size()));
    }
}

// The request line's version: its third piece between spaces.
std::string_view versionDe(std::string_view linea) {
    // Runs of spaces between pieces are skipped: "POST  /mcp HTTP/1.1" gives "HTTP/1.1", and a
    // line with fewer than three pieces gives an empty view.
    std::size_t piezas = 0;
    while (!linea.empty()) {
        while (!linea.empty() && linea.front() == ' ') linea.remove_prefix(1);
        const std::size_t fin = std::min(linea.find(' '), linea.size());
        // Reached only when trailing spaces have emptied the line.
        if (fin == 0) break;
        if (++piezas == 3) return linea.substr(0, fin);
        linea.remove_prefix(fin);
    }
    return {};
}

}  // namespace

// The first non-empty line is the request line; any version other than exactly "HTTP/1.1" forces
// the connection to close.
CabecerasMCP leerCabecerasMCP(std::string_view cabecera) {
    CabecerasMCP r;
    bool cerrar = false, mantener = false, primera = true;
    while (!cabecera.empty()) {
        const std::size_t fin = std::min(cabecera.find("\r\n"), cabecera.size());
        const std::string_view linea = cabecera.substr(0, fin);
        // Drops the line and its CRLF, or everything left when the last line has none.
        cabecera.remove_prefix(std::min(fin + 2, cabecera.size()));
        if (linea.empty()) continue;
        if (primera) {
            primera = false;
            if (versionDe(linea) != "HTTP/1.1") cerrar = true;
            continue;
        }
        const std::size_t dos = linea.find(':');
        // A line without a colon is skipped, whereas a name that is not a token marks the request
        // malformed.
        if (dos == std::string_view::npos) continue;
        const std::string_view nombre = recortarBlancos(linea.substr(0, dos));
        const std::string_view valor = recortarBlancos(linea.substr(dos + 1));
        if (!esToken(nombre)) {
            r.malformada = true;
            continue;
        }
        // Host and Authorization keep the last value but count every line, so a repeated header
        // shows in the count.
        if (igualSinCaso(nombre, "host")) {
            r.host = valor;
            ++r.hosts;
        } else if (igualSinCaso(nombre, "origin")) {
            r.origen = true;
        } else if (igualSinCaso(nombre, "authorization")) {
            r.autorizacion = valor;
            ++r.autorizaciones;
        } else if (igualSinCaso(nombre, "connection")) {
            leerConexion(valor, cerrar, mantener);
        }
    }
    // !primera requires that a request line was seen, so an empty header block never keeps the
    // connection open.
    r.mantener = mantener && !cerrar && !primera;
    return r;
}

void agregarCabeceraRespuesta(std::string& destino, std::string_view estado, std::size_t largoCuerpo,
                              std::string_view tipo, bool mantener) {
    char cifras[24];
    // 24 characters hold any size_t in decimal (at most 20 digits), so to_chars has room for every
    // length.
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, largoCuerpo).ptr;
    destino.append("HTTP/1.1 ").append(estado);
    destino.append("\r\nContent-Type: ").append(tipo);
    destino.append("\r\nContent-Length: ").append(cifras, fin);
    destino.append(mantener ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
}

std::string respuestaHTTP(std::string_view estado, std::string_view cuerpo, std::string_view tipo, bool mantener) {
    std::string r;
    // The fixed header text plus 20 length digits is at most 91 bytes, so 96 plus the variable
    // parts is enough for a single allocation.
    r.reserve(96 + estado.size() + tipo.size() + cuerpo.size());
    agregarCabeceraRespuesta(r, estado, cuerpo.size(), tipo, mantener);
    r.append(cuerpo);
    return r;
}

}  // namespace sorvenia
