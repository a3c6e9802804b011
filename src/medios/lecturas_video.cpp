#include "medios/lecturas_video.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "comun/utf8.h"

namespace sorvenia::LecturasVideo {
namespace {

using Json = nlohmann::json;

constexpr double unDia = duracionMaxima;
// The shortest a row cut at the end of the day is left.
constexpr double restoMinimo = 0.1;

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
        if (inicio > unDia - restoMinimo) {
            inicio = unDia - restoMinimo;
            *it = inicio;
            cambiada = true;
        }
    }
    if (const auto it = fila.find("duration"); it != fila.end() && it->is_number()) {
        const double tope = cambiada ? restoMinimo : unDia - std::max(0.0, inicio);
        if (it->get<double>() > tope) {
            *it = tope;
            cambiada = true;
        }
    }
    if (cambiada) fila["clamped"] = true;
    return cambiada;
}

// The timeline's duration and rows within bounds (see timeline()).
void acotar(Json& linea) {
    if (const auto it = linea.find("duration"); it != linea.end() && it->is_number() && it->get<double>() > unDia)
        *it = unDia;
    std::size_t filas = 0;
    std::size_t omitidas = 0;
    for (Json& pista : linea["tracks"]) {
        if (!pista.is_object()) continue;
        const auto it = pista.find("rows");
        if (it == pista.end() || !it->is_array()) continue;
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
    if (r == std::floor(r) && std::fabs(r) < 1e15) {
        const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(r));
        return std::string(buf, fin);
    }
    const auto [fin, ec] =
        std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, std::fabs(r) < 1e15 ? 3 : 0);
    if (ec != std::errc()) return std::nullopt;
    std::string texto(buf, fin);
    if (texto.find('.') != std::string::npos) {
        while (!texto.empty() && texto.back() == '0') texto.pop_back();
        if (!texto.empty() && texto.back() == '.') texto.pop_back();
    }
    return texto;
}

std::string nombreVisible(std::string_view ruta) {
    while (ruta.size() > 1 && ruta.back() == '/') ruta.remove_suffix(1);
    if (const auto barra = ruta.rfind('/'); barra != std::string_view::npos) ruta.remove_prefix(barra + 1);
    std::string nombre(ruta);
    bool inicio = true;
    for (std::size_t i = 0; i < nombre.size(); ++i) {
        char& c = nombre[i];
        if (c == '-') c = ' ';
        if (c == ' ') {
            inicio = true;
            continue;
        }
        if (c >= 'a' && c <= 'z' && inicio) c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && !inicio) c = static_cast<char>(c - 'A' + 'a');
        // The accented letters of Latin-1 (á, ñ, ü…: "\xC3" then 0xA0 to
        // 0xBE, but for the division sign) are 0x20 above their capitals.
        if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < nombre.size()) {
            auto& segundo = reinterpret_cast<unsigned char&>(nombre[i + 1]);
            if (inicio && segundo >= 0xA0 && segundo <= 0xBE && segundo != 0xB7) segundo -= 0x20;
            else if (!inicio && segundo >= 0x80 && segundo <= 0x9E && segundo != 0x97) segundo += 0x20;
            ++i;
        }
        inicio = false;
    }
    return nombre;
}

std::optional<Json> timeline(std::string_view salida) {
    auto j = objetoDe(salida);
    if (!j) return std::nullopt;
    const auto it = j->find("timeline");
    if (it == j->end() || !it->is_object()) return std::nullopt;
    const auto pistas = it->find("tracks");
    if (pistas == it->end() || !pistas->is_array()) return std::nullopt;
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
    return r->dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool deshecho(std::string_view salida) {
    const auto j = objetoDe(salida);
    if (!j) return false;
    const auto ok = j->find("ok");
    return ok != j->end() && *ok == true;
}

bool refValida(std::string_view ref) {
    if (ref.empty() || ref.size() > 200 || ref.front() == '-') return false;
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
        auto linea = sinBlancos(resto.substr(0, fin));
        resto.remove_prefix(fin + 1);
        constexpr std::string_view etiqueta = "Player";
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
    return salida.find("No free port found") != std::string_view::npos ||
           salida.find("EADDRINUSE") != std::string_view::npos;
}

}  // namespace sorvenia::LecturasVideo
