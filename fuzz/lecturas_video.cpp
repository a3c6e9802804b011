// What the video studio reads from the hyperframes tool's output and from the
// page's "video" messages. Any bytes: a timeline read is an object with a
// list of tracks, its duration and each row's start and length within a
// day and no more rows than the page is handed; a receipt is compact JSON
// that reads back as an object or list; a clip reference that passes is
// valid UTF-8 without control characters and never an option; and a time
// from a message is a finite number within a day whose command word reads
// back as a number. The player's port line gives a port in range or
// nothing. A client's request head at the player's door: a passed request
// never keeps the secret in its path, starts with its method and ends its
// head, and every other verdict is a whole answer of ours. A refused edit's
// reason is one line of valid UTF-8 without control characters, within its
// length; the lockfile's count never exceeds its entries.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comun/utf8.h"
#include "medios/lecturas_video.h"
#include "medios/peticion_reproductor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia;
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    constexpr double dia = LecturasVideo::duracionMaxima;

    if (const auto t = LecturasVideo::timeline(texto)) {
        if (!(t->is_object() && t->at("tracks").is_array())) __builtin_trap();
        if (const auto d = t->find("duration"); d != t->end() && d->is_number() && d->get<double>() > dia)
            __builtin_trap();
        std::size_t filas = 0;
        for (const auto& pista : t->at("tracks")) {
            if (!pista.is_object() || !pista.contains("rows") || !pista.at("rows").is_array()) continue;
            for (const auto& fila : pista.at("rows")) {
                ++filas;
                if (!fila.is_object()) continue;
                const auto inicio = fila.find("start");
                const auto dura = fila.find("duration");
                const bool conInicio = inicio != fila.end() && inicio->is_number();
                if (conInicio && inicio->get<double>() > dia) __builtin_trap();
                if (dura != fila.end() && dura->is_number() && dura->get<double>() > dia) __builtin_trap();
                if (conInicio && inicio->get<double>() >= 0 && dura != fila.end() && dura->is_number() &&
                    inicio->get<double>() + dura->get<double>() > dia + 1e-6)
                    __builtin_trap();
            }
        }
        if (filas > LecturasVideo::maximoFilas) __builtin_trap();
    }
    if (const auto r = LecturasVideo::recibo(texto)) {
        const auto j = nlohmann::json::parse(*r, nullptr, false);
        if (j.is_discarded() || !(j.is_object() || j.is_array()) || j.empty()) __builtin_trap();
    }
    (void)LecturasVideo::deshecho(texto);
    if (LecturasVideo::refValida(texto)) {
        if (texto.empty() || texto.front() == '-') __builtin_trap();
        for (const char c : texto)
            if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    }
    (void)LecturasVideo::nombreVisible(texto);
    if (const auto p = LecturasVideo::puertoAnunciado(texto); p && (*p < 1 || *p > 65535)) __builtin_trap();
    (void)LecturasVideo::sinPuertoLibre(texto);
    (void)LecturasVideo::paqueteDescargado(texto);
    if (LecturasVideo::paquetesDelCandado(texto, "x64") > largo) __builtin_trap();
    const auto mitad = texto.substr(0, largo / 2);
    for (const auto& motivo : {LecturasVideo::motivoRechazo(texto, ""), LecturasVideo::motivoRechazo(mitad, texto.substr(mitad.size()))}) {
        if (!motivo) continue;
        if (motivo->empty() || repararUtf8(*motivo) != *motivo || motivo->front() == ' ') __builtin_trap();
        std::size_t letras = 0;
        for (const char c : *motivo) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7f || b == 0x1b) __builtin_trap();
            letras += (b & 0xC0) != 0x80;
        }
        if (letras > LecturasVideo::motivoMaximo + 1) __builtin_trap();
    }

    constexpr std::string_view secreto = "0123456789abcdef0123456789abcdef";
    const auto v = PeticionReproductor::vetar(texto, secreto);
    using Tipo = PeticionReproductor::Veredicto::Tipo;
    if (v.tipo == Tipo::reenviar) {
        const auto linea = v.cabecera.substr(0, v.cabecera.find("\r\n"));
        if (linea.find(secreto) != std::string::npos || v.consumidos > texto.size() || linea.empty() ||
            !v.cabecera.ends_with("\r\n\r\n") || linea.find(' ') == std::string::npos ||
            texto.substr(0, linea.find(' ')) != linea.substr(0, linea.find(' ')))
            __builtin_trap();
    } else if (v.tipo == Tipo::responder) {
        if (!v.cabecera.starts_with("HTTP/1.1 ") || !v.cabecera.ends_with("\r\n\r\n")) __builtin_trap();
    } else if (texto.size() >= PeticionReproductor::cabeceraMaxima || texto.find("\r\n\r\n") != std::string_view::npos) {
        __builtin_trap();
    }

    const auto mensaje = nlohmann::json::parse(texto, nullptr, false);
    if (mensaje.is_discarded()) return 0;
    for (const bool duracion : {false, true}) {
        const auto s = LecturasVideo::segundos(mensaje, "inicio", duracion);
        if (!s) continue;
        if (!std::isfinite(*s) || *s < 0 || *s > 86400 || (duracion && *s <= 0)) __builtin_trap();
        const auto palabra = LecturasVideo::num(*s);
        if (!palabra || palabra->empty() || palabra->find(',') != std::string::npos) __builtin_trap();
        if (std::fabs(std::stod(*palabra) - *s) > 0.0006) __builtin_trap();
    }
    return 0;
}
