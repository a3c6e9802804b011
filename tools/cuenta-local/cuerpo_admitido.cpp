/*
 * Applies the header checks made before a request's body is read. codificacionRechazada and
 * largoRechazado each give an error answer or nothing. largoDe turns a Content-Length value into a
 * bounded number.
 */
#include "cuerpo_admitido.h"

#include <algorithm>

#include "comun/texto.h"

namespace sorvenia::cuenta_local {
namespace {

// The stated length, or nothing when it is not a plain decimal number;
// anything over `maximo` counts as maximo + 1, so no number overflows.
std::optional<std::size_t> largoDe(std::string_view texto, std::size_t maximo) {
    texto = sinBlancosAlBorde(texto);
    if (texto.empty()) return std::nullopt;
    std::size_t largo = 0;
    for (const char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
        // Digits stop counting once the length is past maximo, so no number of digits overflows.
        // With maximo 4096, "123456" stops at 12345 and returns 4097.
        if (largo <= maximo) largo = largo * 10 + static_cast<std::size_t>(c - '0');
    }
    return std::min(largo, maximo + 1);
}

}  // namespace

std::optional<Respuesta> codificacionRechazada(const EnvioDelCuerpo& envio) {
    // An empty list passes too: a request with no Content-Encoding header has an unencoded body.
    const bool todasIdentidad =
        std::all_of(envio.codificaciones.begin(), envio.codificaciones.end(),
                    [](const std::string& c) { return igualSinMayusculas(sinBlancosAlBorde(c), "identity"); });
    if (todasIdentidad) return std::nullopt;
    return respuestaError(415, "codificacion_no_admitida",
                          "Este servicio no acepta cuerpos comprimidos: envía la petición sin Content-Encoding.");
}

std::optional<Respuesta> largoRechazado(const EnvioDelCuerpo& envio, std::size_t maximo) {
    const auto sinLargo = [] {
        return respuestaError(411, "largo_requerido",
                              "La petición debe indicar el tamaño de su cuerpo con Content-Length.");
    };
    // Transfer-Encoding is refused first, even alongside a Content-Length.
    if (!envio.transferencias.empty()) return sinLargo();
    if (envio.largos.empty()) {
        if (envio.metodo == "GET" || envio.metodo == "HEAD") return std::nullopt;
        return sinLargo();
    }
    const auto invalido = [] {
        return respuestaError(400, "largo_invalido", "El tamaño del cuerpo indicado en Content-Length no es válido.");
    };
    const auto largo = largoDe(envio.largos.front(), maximo);
    if (!largo) return invalido();
    // Every value must give the same number: "10" and " 10" agree, while "10" and "11" get 400.
    // Two values both over the limit become maximo + 1 and reach 413.
    for (const auto& otro : envio.largos)
        if (largoDe(otro, maximo) != largo) return invalido();
    if (*largo > maximo) return cuerpoDemasiadoGrande();
    return std::nullopt;
}

Respuesta cuerpoDemasiadoGrande() {
    return respuestaError(413, "demasiado_grande", "El cuerpo de la petición es demasiado grande.");
}

}  // namespace sorvenia::cuenta_local
