/*
 * Turns the hyperframes tool's printed JSON and log lines, and the page's messages, into bounded
 * values, and writes numbers as locale-free shell words. Tool output goes through objetoDe, which
 * accepts only a whole text that parses to one object; timeline then bounds what it finds with
 * acotar and acotarFila, while recibo and deshecho look at its "ok". motivoRechazo picks one line
 * from standard output or standard error and passes it through lineaLimpia. The remaining
 * functions each check or parse one value on their own, sharing only unDia as the upper bound for
 * times.
 */
#include "medios/lecturas_video.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "comun/json_acotado.h"
#include "comun/lectura_mensajes.h"
#include "comun/texto.h"
#include "comun/utf8.h"

namespace sorvenia::LecturasVideo {
namespace {

using Json = nlohmann::json;

// A day in seconds, the upper bound for every time read or bounded in this file.
constexpr double unDia = duracionMaxima;
// The shortest a row cut at the end of the day is left.
constexpr double restoMinimo = 0.1;

// Parsing without exceptions yields a discarded value on bad input, so noise before or after the
// JSON, or a top-level array, gives nothing.
std::optional<Json> objetoDe(std::string_view salida) {
    Json j = Json::parse(salida, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// A row's start and length within a day: a start past it ends there, a
// length past it is cut to reach it. True when the row was changed.
bool acotarFila(Json& fila) {
    if (!fila.is_object()) return false;
    bool cambiada = false;
    double inicio = 0;
    if (const auto it = fila.find("start"); it != fila.end() && it->is_number()) {
        inicio = it->get<double>();
        // A start past 86399.9 becomes 86399.9, so the row still has restoMinimo left before the
        // day ends.
        if (inicio > unDia - restoMinimo) {
            inicio = unDia - restoMinimo;
            *it = inicio;
            cambiada = true;
        }
    }
    if (const auto it = fila.find("duration"); it != fila.end() && it->is_number()) {
        // A moved start leaves exactly 0.1 s; otherwise the row may run to the day's end: a start
        // of 100 with a duration of 90000 is cut to 86300. A negative start counts as 0 here, so
        // its duration is capped at 86400.
        const double tope = cambiada ? restoMinimo : unDia - std::max(0.0, inicio);
        if (it->get<double>() > tope) {
            *it = tope;
            cambiada = true;
        }
    }
    // A start or duration that is missing or not a number is left as it is, and such a row is not
    // marked.
    if (cambiada) fila["clamped"] = true;
    return cambiada;
}

// The timeline's duration and rows within bounds (see timeline()).
void acotar(Json& linea) {
    // The row limit counts across all tracks together: with 800 rows in the first track and 500 in
    // the second, the second keeps 200 and "omittedRows" is 300. Tracks that are not objects, or
    // have no "rows" array, are skipped and use none of the limit.
    if (const auto it = linea.find("duration"); it != linea.end() && it->is_number() && it->get<double>() > unDia)
        *it = unDia;
    std::size_t filas = 0;
    std::size_t omitidas = 0;
    for (Json& pista : linea["tracks"]) {
        if (!pista.is_object()) continue;
        const auto it = pista.find("rows");
        if (it == pista.end() || !it->is_array()) continue;
        // filas never exceeds maximoFilas, so this subtraction cannot wrap; once the limit is
        // reached, caben is 0 and every later row is dropped.
        const std::size_t caben = maximoFilas - filas;
        if (it->size() > caben) {
            omitidas += it->size() - caben;
            it->erase(it->begin() + static_cast<std::ptrdiff_t>(caben), it->end());
        }
        filas += it->size();
        for (Json& fila : *it) acotarFila(fila);
    }
    if (omitidas > 0) linea["omittedRows"] = omitidas;
}

}  // namespace

std::optional<std::string> num(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    // Beyond 10^15 every double is whole already; scaling it would lose digits.
    const double r = std::fabs(x) < 1e15 ? std::round(x * 1000.0) / 1000.0 : x;
    char buf[64];
    // -0.0004 rounds to -0.0, which passes here and is written "0". 2.0004 rounds to 2.0 and is
    // written "2".
    if (r == std::floor(r) && std::fabs(r) < 1e15) {
        const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(r));
        return std::string(buf, fin);
    }
    // Below 10^15, fixed notation with three decimals gives, for 1.23456 rounded to 1.235,
    // "1.235"; 1.5 gives "1.500", which the trimming below turns into "1.5".
    const auto [fin, ec] =
        std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, std::fabs(r) < 1e15 ? 3 : 0);
    if (ec != std::errc()) return std::nullopt;
    std::string texto(buf, fin);
    // Zeros are stripped only when there is a decimal point, so the trailing zeros of a whole
    // number such as "100" stay.
    if (texto.find('.') != std::string::npos) {
        while (!texto.empty() && texto.back() == '0') texto.pop_back();
        if (!texto.empty() && texto.back() == '.') texto.pop_back();
    }
    return texto;
}

// Trailing slashes go first, but a lone "/" is kept: "/proyectos/mi-video/" becomes "mi-video",
// then "Mi Video".
std::string nombreVisible(std::string_view ruta) {
    while (ruta.size() > 1 && ruta.back() == '/') ruta.remove_suffix(1);
    if (const auto barra = ruta.rfind('/'); barra != std::string_view::npos) ruta.remove_prefix(barra + 1);
    std::string nombre(ruta);
    bool inicio = true;
    for (std::size_t i = 0; i < nombre.size(); ++i) {
        char& c = nombre[i];
        if (c == '-') c = ' ';
        // Only spaces (and the hyphens turned into them) start a word: in "mi_video.v2" only the
        // first letter is raised, and "ABC" becomes "Abc".
        if (c == ' ') {
            inicio = true;
            continue;
        }
        if (c >= 'a' && c <= 'z' && inicio) c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && !inicio) c = static_cast<char>(c - 'A' + 'a');
        // The accented letters of Latin-1 (á, ñ, ü…: "\xC3" then 0xA0 to
        // 0xBE, but for the division sign) are 0x20 above their capitals.
        if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < nombre.size()) {
            // A two-byte sequence counts as one letter: the index skips its second byte, and the
            // next letter is no longer at a word's start.
            auto& segundo = reinterpret_cast<unsigned char&>(nombre[i + 1]);
            if (inicio && segundo >= 0xA0 && segundo <= 0xBE && segundo != 0xB7) segundo -= 0x20;
            else if (!inicio && segundo >= 0x80 && segundo <= 0x9E && segundo != 0x97) segundo += 0x20;
            ++i;
        }
        inicio = false;
    }
    return nombre;
}

// Besides being an object, the result must have a "tracks" array, which acotar relies on when it
// walks the tracks.
std::optional<Json> timeline(std::string_view salida) {
    auto j = objetoDe(salida);
    if (!j) return std::nullopt;
    const auto it = j->find("timeline");
    if (it == j->end() || !it->is_object()) return std::nullopt;
    const auto pistas = it->find("tracks");
    if (pistas == it->end() || !pistas->is_array()) return std::nullopt;
    // The object is moved out of the parsed document, which is not used afterwards.
    Json linea = std::move(*it);
    acotar(linea);
    return linea;
}

std::optional<std::string> recibo(std::string_view salida) {
    const auto j = objetoDe(salida);
    if (!j) return std::nullopt;
    const auto ok = j->find("ok");
    const auto r = j->find("receipt");
    if (ok == j->end() || *ok != true || r == j->end() || !(r->is_object() || r->is_array()) || r->empty())
        return std::nullopt;
    // Compact output without forcing ASCII, so non-ASCII text stays as UTF-8; invalid UTF-8 in the
    // receipt's strings is replaced rather than throwing.
    return r->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Only an "ok" equal to true counts: a missing "ok" or an unparsable text is false.
bool deshecho(std::string_view salida) {
    const auto j = objetoDe(salida);
    if (!j) return false;
    const auto ok = j->find("ok");
    return ok != j->end() && *ok == true;
}

namespace {

// One line of plain text from outside bytes (see motivoRechazo).
std::string lineaLimpia(std::string_view bytes) {
    // The repair runs first, so the steps below always work on valid UTF-8.
    const std::string texto = repararUtf8(bytes);
    std::string limpio;
    bool espacio = false;
    std::size_t letras = 0;
    for (std::size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c == 0x1b) {  // an escape sequence: ESC [ parameters final byte, or ESC and one byte
            ++i;
            if (i < texto.size() && texto[i] == '[') {
                ++i;
                while (i < texto.size() && static_cast<unsigned char>(texto[i]) >= 0x20 &&
                       static_cast<unsigned char>(texto[i]) < 0x40)
                    ++i;
            }
            // Only an ASCII byte ends it: a letter beyond ASCII stays whole.
            if (i < texto.size() && static_cast<unsigned char>(texto[i]) >= 0x40 &&
                static_cast<unsigned char>(texto[i]) < 0x7f)
                ++i;
            continue;
        }
        // Control bytes, DEL and spaces collapse into one pending space, which is written only
        // before a following letter and never at the start, so the line has no leading or trailing
        // blank.
        if (c < 0x20 || c == 0x7f || c == ' ') {
            espacio = !limpio.empty();
            ++i;
            continue;
        }
        const std::size_t largo = std::max<std::size_t>(1, longitudSecuencia(std::string_view(texto).substr(i)));
        // Letters count as code points, and a pending space counts as one. The "…" is added only
        // when one more letter would pass the limit, so a text of exactly 240 characters is
        // returned whole.
        if (letras + (espacio ? 1 : 0) >= motivoMaximo) {
            limpio += "…";
            return limpio;
        }
        if (espacio) {
            limpio += ' ';
            ++letras;
            espacio = false;
        }
        limpio.append(texto, i, largo);
        ++letras;
        i += largo;
    }
    return limpio;
}

// What a field says: its text, or the "message" of its object, as deep as
// the objects go.
std::optional<std::string> loQueDice(const Json& j, const char* clave) {
    // The recursion follows nested objects: {"error":{"message":{"message":"x"}}} yields "x".
    if (auto texto = Mensaje::texto(j, clave)) return texto;
    if (const Json* objeto = Mensaje::objeto(j, clave)) return loQueDice(*objeto, "message");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> motivoRechazo(std::string_view salida, std::string_view error) {
    if (const auto j = objetoDe(salida)) {
        auto dicho = loQueDice(*j, "error");
        if (!dicho) dicho = loQueDice(*j, "message");
        if (dicho) {
            auto linea = lineaLimpia(*dicho);
            if (!linea.empty()) return linea;
        }
    }
    // Standard error: the last line that names an error (a stack trace
    // follows it), else its last line that is not a stack frame.
    std::optional<std::string_view> elegida;
    // An error line wins over any later line that does not name an error: for "Error: bad clip"
    // followed by "    at run (x.js:1)", the frame is skipped and the error line is kept. Among
    // lines without "error", the last one wins.
    for (const auto linea : piezasNoVacias(error, '\n')) {
        const auto frase = linea.substr(std::min(linea.size(), linea.find_first_not_of(" \t\r")));
        if (frase.empty() || frase.starts_with("at ")) continue;
        // The match ignores case, so "TypeError" and "ERROR" both count as naming an error.
        if (enMinusculas(frase).find("error") != std::string::npos || !elegida ||
            enMinusculas(*elegida).find("error") == std::string::npos)
            elegida = frase;
    }
    if (!elegida) return std::nullopt;
    auto linea = lineaLimpia(*elegida);
    if (linea.empty()) return std::nullopt;
    return linea;
}

namespace {

// A lockfile's list ("os", "cpu", "libc") that leaves this computer out:
// a list without `propio` and without its negation.
bool excluye(const Json& paquete, const char* clave, std::string_view propio) {
    // A missing list, or one that is not an array, never excludes; an empty array excludes every
    // computer.
    const auto it = paquete.find(clave);
    if (it == paquete.end() || !it->is_array()) return false;
    for (const auto& v : *it)
        if (v.is_string() && v.get_ref<const std::string&>() == propio) return false;
    return true;
}

}  // namespace

std::size_t paquetesDelCandado(std::string_view candado, std::string_view arquitectura) {
    const auto j = JsonAcotado::analizar(candado, JsonAcotado::ajenos);
    if (!j || !j->is_object()) return 0;
    const auto paquetes = j->find("packages");
    if (paquetes == j->end() || !paquetes->is_object()) return 0;
    std::size_t n = 0;
    for (const auto& [ruta, paquete] : paquetes->items()) {
        // The empty key is the lockfile's root project, and entries with "link" point to local
        // folders, so neither counts as a package fetched.
        if (ruta.empty() || !paquete.is_object() || !paquete.contains("version") || paquete.contains("link")) continue;
        if (excluye(paquete, "os", "linux") || excluye(paquete, "cpu", arquitectura) ||
            excluye(paquete, "libc", "glibc"))
            continue;
        ++n;
    }
    return n;
}

bool paqueteDescargado(std::string_view linea) {
    // The marker ends in "2", so only a 2xx status passes: "GET 304" fails here. The next two
    // bytes must be digits, followed by a space.
    constexpr std::string_view marca = "http fetch GET 2";
    const auto p = linea.find(marca);
    if (p == std::string_view::npos) return false;
    auto resto = linea.substr(p + marca.size());
    // The rest of the status, then the address up to the next space.
    if (resto.size() < 3 || !std::isdigit(static_cast<unsigned char>(resto[0])) ||
        !std::isdigit(static_cast<unsigned char>(resto[1])) || resto[2] != ' ')
        return false;
    resto.remove_prefix(3);
    const auto direccion = resto.substr(0, resto.find(' '));
    return direccion.size() > 4 && direccion.ends_with(".tgz");
}

bool refValida(std::string_view ref) {
    if (ref.empty() || ref.size() > 200 || ref.front() == '-') return false;
    // Only text that the repair leaves unchanged passes, which rules out invalid UTF-8.
    if (repararUtf8(ref) != ref) return false;
    for (const char c : ref)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<double> segundos(const Json& mensaje, const char* clave, bool duracion) {
    if (!mensaje.is_object()) return std::nullopt;
    const auto it = mensaje.find(clave);
    if (it == mensaje.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // A value of exactly 0 is a valid time but not a valid duration; a value of exactly 86400 is
    // accepted for both.
    if (!std::isfinite(v) || v < 0 || v > unDia || (duracion && v <= 0)) return std::nullopt;
    return v;
}

namespace {

// The text without terminal colour codes (ESC [ parameters, final letter).
std::string sinColores(std::string_view s) {
    std::string limpio;
    limpio.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1b') {
            limpio += s[i];
            continue;
        }
        // After ESC "[", bytes up to a final byte in 0x40–0x7E are dropped; the loop's increment
        // then skips that final byte. A lone ESC not followed by "[" is dropped by itself.
        if (i + 1 < s.size() && s[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
            i = j;
        }
    }
    return limpio;
}

std::string_view sinBlancos(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '/')) v.remove_suffix(1);
    return v;
}

}  // namespace

std::optional<int> puertoAnunciado(std::string_view salida) {
    const std::string limpio = sinColores(salida);
    std::string_view resto = limpio;
    // Only whole lines: a number still being written could read as another.
    for (auto fin = resto.find('\n'); fin != std::string_view::npos; fin = resto.find('\n')) {
        // A line without its "\n" stays unread until a later call, with more output, sees it
        // ended.
        auto linea = sinBlancos(resto.substr(0, fin));
        resto.remove_prefix(fin + 1);
        constexpr std::string_view etiqueta = "Player";
        // "Player" must be followed by a space or a tab, so "PlayerX" or a bare "Player" is
        // skipped.
        if (!linea.starts_with(etiqueta) || linea.size() == etiqueta.size() ||
            (linea[etiqueta.size()] != ' ' && linea[etiqueta.size()] != '\t'))
            continue;
        linea = sinBlancos(linea.substr(etiqueta.size()));
        for (const std::string_view inicio : {"http://localhost:", "http://127.0.0.1:"}) {
            if (!linea.starts_with(inicio)) continue;
            const auto numero = linea.substr(inicio.size());
            int puerto = 0;
            const auto [p, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), puerto);
            if (ec == std::errc() && p == numero.data() + numero.size() && !numero.starts_with('0') && puerto >= 1 &&
                puerto <= 65535)
                return puerto;
        }
    }
    return std::nullopt;
}

bool sinPuertoLibre(std::string_view salida) {
    // Either text anywhere in the output counts, on a complete line or not.
    return salida.find("No free port found") != std::string_view::npos ||
           salida.find("EADDRINUSE") != std::string_view::npos;
}

}  // namespace sorvenia::LecturasVideo
