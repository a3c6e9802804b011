/*
 * Frames HTTP/1.x requests from received bytes and writes response header lines. `LectorPeticion`
 * accumulates receives in `acumulado_`, refusing a piece before storing it when it would pass the
 * request limit or the header block's byte or line bounds. `examinar` finds the blank line and
 * reads Content-Length once. When headers are checked, it stops at `CabeceraLista` until `admitir`
 * sets the body's bound, after which `examinarCuerpo` yields the whole request. `peticionEnTrozo`
 * frames, without copying, a request lying wholly in one receive. The remaining functions parse
 * the request line and fields, and format status and header lines.
 */
#include "comun/servidor_http/marco_http.h"

#include <algorithm>
#include <charconv>

#include "comun/servidor_http/texto_http.h"
#include "comun/utf8.h"

namespace sorvenia {
namespace {

// Four bytes long, which is why searches resume 3 bytes back from the end.
constexpr std::string_view finDeCabecera = "\r\n\r\n";

// The header block as UTF-8 text: copied as it is when it is plain ASCII,
// as it nearly always is, else repaired.
std::string textoCabecera(std::string_view bytes) { return soloAscii(bytes) ? std::string(bytes) : repararUtf8(bytes); }

// Non-ASCII bytes are repaired first, as `textoCabecera` does, so the length is read from the same
// text later handed on.
std::int64_t longitudEnBruto(std::string_view bytes) {
    return soloAscii(bytes) ? longitudDeclarada(bytes) : longitudDeclarada(repararUtf8(bytes));
}

// Empty text is no number, so a bare sign is refused.
bool soloCifras(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// An optional "+" or "-" and ASCII digits, within 64 bits; nothing else.
std::optional<std::int64_t> enteroConSigno(std::string_view t) {
    // The '+' is dropped here because `from_chars` accepts only a leading '-'.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (!soloCifras(t.starts_with('-') ? t.substr(1) : t)) return std::nullopt;
    std::int64_t valor = 0;
    // A value beyond 64 bits makes `from_chars` report an error, which gives no value.
    const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), valor);
    if (error != std::errc() || fin != t.data() + t.size()) return std::nullopt;
    return valor;
}

// Counts line feeds only, so each CRLF-ended line counts once.
std::size_t saltos(std::string_view t) { return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')); }

// The lines of a complete header block ending at `fin`: its line breaks up
// to the one that ends its last line.
std::size_t lineasHasta(std::string_view bytes, std::size_t fin) { return saltos(bytes.substr(0, fin + 2)); }

}  // namespace

// Uses the first Content-Length line only. No such line, a line without a value, or a value that
// is not a signed integer gives 0; a negative value is returned as it is for callers to refuse.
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

// Copies the header text and exactly the declared body, ignoring what follows: a block with
// "Content-Length: 3" followed by "abcd" yields body "abc".
std::optional<PeticionCompleta> peticionCompleta(std::string_view bytes) {
    const std::size_t fin = bytes.find(finDeCabecera);
    if (fin == std::string_view::npos) return std::nullopt;
    std::string cabecera = textoCabecera(bytes.substr(0, fin));
    const std::int64_t longitud = longitudDeclarada(cabecera);
    const std::string_view resto = bytes.substr(fin + finDeCabecera.size());
    // A negative length describes no body at all: never complete.
    if (longitud < 0 || resto.size() < static_cast<std::uint64_t>(longitud)) return std::nullopt;
    return PeticionCompleta{std::move(cabecera), std::string(resto.substr(0, static_cast<std::size_t>(longitud)))};
}

// The piece is clamped to `limite_ + 1` so the sum cannot wrap. With 10 held, capacity 16, limit
// 100 and a 20-byte piece: max(30, min(32, 100)) = 32. A piece that fits, or one that would pass
// the limit, leaves capacity unchanged.
std::size_t LectorPeticion::capacidadTras(std::size_t cuantos) const {
    const std::size_t hace = acumulado_.size() + std::min(cuantos, limite_ + 1);
    if (hace <= acumulado_.capacity() || hace > limite_) return acumulado_.capacity();
    return std::max(hace, std::min(2 * acumulado_.capacity(), limite_));
}

// The limit counts everything received, and comes before completeness: a
// complete request over it is refused too. The header block's bounds come
// next, looked at in the bytes as they would stand with `trozo`: its end
// may lie across the two. Nothing of a refused piece is ever stored.
std::optional<Rechazada> LectorPeticion::rechazo(std::string_view trozo) const {
    // Written as a subtraction so a huge piece cannot wrap the sum; `acumulado_` never exceeds
    // `limite_`, so the difference never underflows.
    if (trozo.size() > limite_ - acumulado_.size()) return Rechazada{estadoDemasiadoGrande};
    // Once the header block has ended, only the total limit applies.
    if (finCabecera_) return std::nullopt;
    const std::size_t antes = acumulado_.size();
    // Where the blank line would be: begun in the held bytes, or in the piece.
    std::optional<std::size_t> fin;
    // The held tail from `buscarDesde_`, plus the piece's first 3 bytes, catches a blank line
    // split across the two, such as held "\r\n\r" and a piece starting "\n".
    std::string puente(vista().substr(buscarDesde_));
    puente.append(trozo.substr(0, 3));
    if (const std::size_t p = puente.find(finDeCabecera); p != std::string::npos) fin = buscarDesde_ + p;
    else if (const std::size_t q = trozo.find(finDeCabecera); q != std::string_view::npos) fin = antes + q;
    // Header bytes up to and including the blank line when found, or every byte so far when not.
    const std::size_t bytes = fin ? *fin + finDeCabecera.size() : antes + trozo.size();
    if (bytes > medidas_.cabecera) return Rechazada{estadoCabeceraGrande};
    if (medidas_.lineas == 0) return std::nullopt;
    // The piece's share runs up to the line break ending the last field, so the blank line is not
    // counted as a line; if that break was already held, the share is zero.
    const std::size_t suyos = fin ? (*fin + 2 > antes ? *fin + 2 - antes : 0) : trozo.size();
    if (lineas_ + saltos(trozo.substr(0, suyos)) > medidas_.lineas) return Rechazada{estadoCabeceraGrande};
    return std::nullopt;
}

EstadoLectura LectorPeticion::agregar(std::string_view trozo) {
    // Held until the check answers: nothing more is taken meanwhile.
    if (finCabecera_ && medidas_.comprobada && !admitida_) return CabeceraLista{};
    if (auto refusal = rechazo(trozo)) return *refusal;
    // Counted only while the header block is open, after `rechazo` has checked the same count.
    if (!finCabecera_) lineas_ += saltos(trozo);
    acumulado_.reserve(capacidadTras(trozo.size()));
    acumulado_.insert(acumulado_.end(), trozo.begin(), trozo.end());
    return examinar();
}

EstadoLectura LectorPeticion::examinar() {
    const std::string_view acumulado = vista();
    if (!finCabecera_) {
        const std::size_t fin = acumulado.find(finDeCabecera, buscarDesde_);
        if (fin == std::string_view::npos) {
            // The next search starts where a blank line split across two
            // receives could begin.
            buscarDesde_ = acumulado.size() < 3 ? 0 : acumulado.size() - 3;
            return Incompleta{};
        }
        finCabecera_ = fin;
        // Read once when the header block ends; every later body check reuses it.
        longitud_ = longitudEnBruto(acumulado.substr(0, fin));
    }
    // With checks on, the reader stops here until `admitir`, even if body bytes already arrived.
    if (medidas_.comprobada && !admitida_) return CabeceraLista{};
    return examinarCuerpo();
}

EstadoLectura LectorPeticion::examinarCuerpo() {
    const std::string_view acumulado = vista();
    // A negative Content-Length is malformed rather than an empty body.
    if (longitud_ < 0) return Rechazada{estadoMalFormada};
    const std::size_t inicio = *finCabecera_ + finDeCabecera.size();
    // A body that cannot fit is refused now rather than after its bytes.
    if (static_cast<std::uint64_t>(longitud_) > limite_ - inicio) return Rechazada{estadoDemasiadoGrande};
    const auto longitud = static_cast<std::size_t>(longitud_);
    // Bytes past the body stay in `acumulado_`; `finPeticion_` marks where they begin.
    if (acumulado.size() - inicio < longitud) return Incompleta{};
    finPeticion_ = inicio + longitud;
    return PeticionCompleta{textoCabecera(acumulado.substr(0, *finCabecera_)),
                            std::string(acumulado.substr(inicio, longitud))};
}

// The check's bound replaces the server's for this body; what came behind
// the header block in the same receive counts towards it.
EstadoLectura LectorPeticion::admitir(std::size_t maximo) {
    // Admitting twice, or before the header block is complete, is refused as malformed.
    if (!finCabecera_ || admitida_) return Rechazada{estadoMalFormada};
    admitida_ = true;
    // A declared body longer than the check allows is refused before any of it is read; a negative
    // length reaches `examinarCuerpo`, which refuses it as malformed.
    if (longitud_ >= 0 && static_cast<std::uint64_t>(longitud_) > maximo) return Rechazada{estadoDemasiadoGrande};
    const std::size_t inicio = *finCabecera_ + finDeCabecera.size();
    // The limit only grows, saturating at SIZE_MAX: `inicio` 200 and `maximo` 1000 raise a 512
    // limit to 1200, while `maximo` 100 leaves it at 512.
    limite_ = std::max(limite_, maximo > SIZE_MAX - inicio ? SIZE_MAX : inicio + maximo);
    return examinarCuerpo();
}

std::string LectorPeticion::cabecera() const {
    // Empty until the header block's end is known.
    return finCabecera_ ? textoCabecera(vista().substr(0, *finCabecera_)) : std::string();
}

// Returns nothing whenever the reader must take over: checks on, any bound passed, a non-ASCII
// header needing repair, a negative length, or a body not wholly in `bytes`. The returned end lets
// the caller keep what follows.
std::optional<VistaPeticion> peticionEnTrozo(std::string_view bytes, const MedidasPeticion& medidas) {
    if (medidas.comprobada || bytes.size() > medidas.peticion) return std::nullopt;
    const std::size_t fin = bytes.find(finDeCabecera);
    if (fin == std::string_view::npos) return std::nullopt;
    if (fin + finDeCabecera.size() > medidas.cabecera) return std::nullopt;
    if (medidas.lineas != 0 && lineasHasta(bytes, fin) > medidas.lineas) return std::nullopt;
    const std::string_view cabecera = bytes.substr(0, fin);
    // Non-ASCII header text would need repair into a new string, which a view into `bytes` cannot
    // hold.
    if (!soloAscii(cabecera)) return std::nullopt;
    const std::int64_t longitud = longitudDeclarada(cabecera);
    const std::size_t inicio = fin + finDeCabecera.size();
    if (longitud < 0 || static_cast<std::uint64_t>(longitud) > bytes.size() - inicio) return std::nullopt;
    const auto largo = static_cast<std::size_t>(longitud);
    return VistaPeticion{cabecera, bytes.substr(inicio, largo), inicio + largo};
}

// Skips the first line; names are lower-cased and trimmed, and a repeated name keeps its last
// value.
std::map<std::string, std::string> cabeceras(std::string_view cabecera) {
    std::map<std::string, std::string> r;
    const auto lineas = partir(cabecera, "\r\n");
    for (std::size_t i = 1; i < lineas.size(); ++i) {
        const std::size_t dos = lineas[i].find(':');
        if (dos == std::string_view::npos) continue;
        r[enMinusculas(recortarEspacios(lineas[i].substr(0, dos)))] =
            std::string(recortarEspacios(lineas[i].substr(dos + 1)));
    }
    return r;
}

// Names are lower-cased before comparing, so `nombre` must be lower case to match.
std::size_t vecesCabecera(std::string_view cabecera, std::string_view nombre) {
    std::size_t veces = 0;
    const auto lineas = partir(cabecera, "\r\n");
    for (std::size_t i = 1; i < lineas.size(); ++i) {
        const std::size_t dos = lineas[i].find(':');
        if (dos != std::string_view::npos && enMinusculas(recortarEspacios(lineas[i].substr(0, dos))) == nombre)
            ++veces;
    }
    return veces;
}

namespace {

// The characters HTTP allows in field names and methods; empty text is no token.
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
    // Unknown and empty options between commas are ignored.
    while (!valor.empty()) {
        const std::size_t coma = std::min(valor.find(','), valor.size());
        const std::string_view opcion = recortarBlancos(valor.substr(0, coma));
        if (igualSinCaso(opcion, "close")) cerrar = true;
        else if (igualSinCaso(opcion, "keep-alive")) mantener = true;
        // The last option has no comma after it, so `min` stops the removal at the end.
        valor.remove_prefix(std::min(coma + 1, valor.size()));
    }
}

// The request line's piece `indice` between spaces (runs of them count as
// one).
std::string_view piezaDe(std::string_view linea, std::size_t indice) {
    // With index 1, "GET  /a HTTP/1.1" gives "/a"; a missing piece gives an empty view.
    std::size_t piezas = 0;
    while (!linea.empty()) {
        while (!linea.empty() && linea.front() == ' ') linea.remove_prefix(1);
        const std::size_t fin = std::min(linea.find(' '), linea.size());
        // Only spaces were left.
        if (fin == 0) break;
        if (piezas++ == indice) return linea.substr(0, fin);
        linea.remove_prefix(fin);
    }
    return {};
}

// Each header line after the request line, in order, as its name and value
// trimmed of HTTP's blanks; lines without ":" are skipped.
template <class F>
void porCadaCabecera(std::string_view cabecera, F hacer) {
    bool primera = true;
    while (!cabecera.empty()) {
        const std::size_t fin = std::min(cabecera.find("\r\n"), cabecera.size());
        const std::string_view linea = cabecera.substr(0, fin);
        cabecera.remove_prefix(std::min(fin + 2, cabecera.size()));
        // Empty lines are skipped before the first-line test, so blank lines before the request
        // line do not take its place.
        if (linea.empty()) continue;
        // The first non-empty line is the request line, not a field.
        if (std::exchange(primera, false)) continue;
        const std::size_t dos = linea.find(':');
        if (dos == std::string_view::npos) continue;
        hacer(recortarBlancos(linea.substr(0, dos)), recortarBlancos(linea.substr(dos + 1)));
    }
}

// The header block without the empty lines a client may send before its
// request line.
std::string_view desdeLaLinea(std::string_view cabecera) {
    while (cabecera.starts_with("\r\n")) cabecera.remove_prefix(2);
    return cabecera;
}

std::string_view primeraLinea(std::string_view cabecera) {
    cabecera = desdeLaLinea(cabecera);
    return cabecera.substr(0, std::min(cabecera.find("\r\n"), cabecera.size()));
}

// Lets response fields that could add lines of their own be left out.
bool tieneSalto(std::string_view t) { return t.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// Needs exactly two single spaces: "GET / HTTP/1.1" splits into three parts, while a double space
// or a fourth part gives an empty result.
LineaPeticion lineaDePeticion(std::string_view cabecera) {
    const std::string_view linea = primeraLinea(cabecera);
    const std::size_t uno = linea.find(' ');
    const std::size_t dos = uno == std::string_view::npos ? uno : linea.find(' ', uno + 1);
    if (dos == std::string_view::npos || linea.find(' ', dos + 1) != std::string_view::npos) return {};
    LineaPeticion r{linea.substr(0, uno), linea.substr(uno + 1, dos - uno - 1), linea.substr(dos + 1)};
    if (r.metodo.empty() || r.destino.empty() || r.version.empty()) return {};
    return r;
}

// Stricter than `leerCabeceras`: the method must be a token, and every later line, empty ones
// included, needs a token name before a colon.
bool cabeceraEstricta(std::string_view cabecera) {
    const LineaPeticion linea = lineaDePeticion(cabecera);
    if (linea.metodo.empty() || !esToken(linea.metodo)) return false;
    cabecera = desdeLaLinea(cabecera);
    bool primera = true;
    while (!cabecera.empty()) {
        const std::size_t fin = std::min(cabecera.find("\r\n"), cabecera.size());
        const std::string_view texto = cabecera.substr(0, fin);
        cabecera.remove_prefix(std::min(fin + 2, cabecera.size()));
        // A bare line break or a NUL may end the line for another reader.
        if (texto.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
        if (std::exchange(primera, false)) continue;
        const std::size_t dos = texto.find(':');
        if (dos == std::string_view::npos || !esToken(texto.substr(0, dos))) return false;
    }
    return true;
}

// Names compare without case; values keep their order and repeats.
std::vector<std::string_view> valoresCabecera(std::string_view cabecera, std::string_view nombre) {
    std::vector<std::string_view> valores;
    porCadaCabecera(cabecera, [&](std::string_view suyo, std::string_view valor) {
        if (igualSinCaso(suyo, nombre)) valores.push_back(valor);
    });
    return valores;
}

// HTTP/1.1 keeps the connection unless "close" appears, while HTTP/1.0 needs an explicit
// keep-alive; Expect: 100-continue counts only on HTTP/1.1.
CabecerasLeidas leerCabeceras(std::string_view cabecera) {
    CabecerasLeidas r;
    bool cerrar = false, mantener = false, espera = false;
    const std::string_view linea = primeraLinea(cabecera);
    const std::string_view version = piezaDe(linea, 2);
    const bool http11 = version == "HTTP/1.1";
    r.sinCuerpo = piezaDe(linea, 0) == "HEAD";
    porCadaCabecera(cabecera, [&](std::string_view nombre, std::string_view valor) {
        // A name that is not a token marks the request malformed, but the other fields are still
        // read.
        if (!esToken(nombre)) {
            r.malformada = true;
        } else if (igualSinCaso(nombre, "host")) {
            r.host = valor;
            // Counted so repeated fields can be told apart; the value kept is the last one.
            ++r.hosts;
        } else if (igualSinCaso(nombre, "origin")) {
            r.origen = true;
        } else if (igualSinCaso(nombre, "authorization")) {
            r.autorizacion = valor;
            ++r.autorizaciones;
        } else if (igualSinCaso(nombre, "connection")) {
            leerConexion(valor, cerrar, mantener);
        } else if (igualSinCaso(nombre, "expect")) {
            espera = espera || igualSinCaso(valor, "100-continue");
        }
    });
    // "close" wins when both options appear.
    r.mantener = !cerrar && (http11 || (mantener && version == "HTTP/1.0"));
    r.continuar = espera && http11;
    return r;
}

// Known codes get their own phrase; other codes from 100 to 599 get their class, so 299 gives "299
// Success", and the rest get "Unknown".
std::string estadoHTTP(int codigo) {
    static constexpr std::pair<int, std::string_view> frases[] = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {411, "Length Required"},
        {413, "Payload Too Large"},
        {415, "Unsupported Media Type"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    static constexpr std::string_view clases[] = {"Informational", "Success", "Redirection", "Client Error",
                                                  "Server Error"};
    std::string_view frase = "Unknown";
    // Code 503 gives index 5 - 1 = 4, "Server Error".
    if (codigo >= 100 && codigo < 600) frase = clases[codigo / 100 - 1];
    for (const auto& [suyo, propia] : frases)
        if (suyo == codigo) frase = propia;
    return std::to_string(codigo) + " " + std::string(frase);
}

void agregarCabeceraRespuesta(std::string& destino, std::string_view estado, std::size_t largoCuerpo,
                              std::string_view tipo, bool mantener, CabecerasRespuesta extra) {
    // Enough for the at most 20 decimal digits of a 64-bit size.
    char cifras[24];
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, largoCuerpo).ptr;
    destino.append("HTTP/1.1 ").append(estado);
    destino.append("\r\nContent-Type: ").append(tipo);
    destino.append("\r\nContent-Length: ").append(cifras, fin);
    for (const auto& [nombre, valor] : extra)
        if (!tieneSalto(nombre) && !tieneSalto(valor)) destino.append("\r\n").append(nombre).append(": ").append(valor);
    // Connection always comes last, followed by the blank line ending the block.
    destino.append(mantener ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
}

std::string respuestaHTTP(std::string_view estado, std::string_view cuerpo, std::string_view tipo, bool mantener,
                          CabecerasRespuesta extra) {
    std::string r;
    // The 96 bytes cover the fixed text of the header lines and the length's digits; extra fields
    // may still grow the string.
    r.reserve(96 + estado.size() + tipo.size() + cuerpo.size());
    agregarCabeceraRespuesta(r, estado, cuerpo.size(), tipo, mantener, extra);
    r.append(cuerpo);
    return r;
}

}  // namespace sorvenia
