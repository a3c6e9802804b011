/*
 * Decides whether an answer is gzipped and does the compressing. aceptaGzip reads the client's
 * Accept-Encoding and tipoComprimible the answer's Content-Type. comprimirGzip turns the bytes
 * into one gzip stream in a single zlib call.
 */
#include "compresion.h"

#include <zlib.h>

#include <algorithm>

#include "comun/texto.h"

namespace sorvenia::cuenta_local {
namespace {

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool calidadCero(std::string_view parametros) {
    // Walks the ;-separated parameters, and the first q= decides: "q=0.5" and "q=1" accept, while
    // "q=0.00" refuses.
    for (std::size_t i = 0; i < parametros.size();) {
        const auto fin = std::min(parametros.find(';', i), parametros.size());
        const auto p = sinBlancosAlBorde(parametros.substr(i, fin - i));
        if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
            const auto valor = p.substr(2);
            return !valor.empty() && valor.find_first_not_of("0.") == std::string_view::npos;
        }
        i = fin + 1;
    }
    return false;
}

}  // namespace

bool aceptaGzip(std::string_view aceptadas) {
    // Items are comma-separated, and gzip or "*" with a nonzero or absent q accepts. So "br,
    // gzip;q=0" gives false and "*;q=0.1" gives true. An empty header yields one empty item, and
    // so false.
    for (std::size_t i = 0; i <= aceptadas.size();) {
        const auto fin = std::min(aceptadas.find(',', i), aceptadas.size());
        const auto item = aceptadas.substr(i, fin - i);
        const auto puntoYComa = std::min(item.find(';'), item.size());
        const auto nombre = sinBlancosAlBorde(item.substr(0, puntoYComa));
        if ((igualSinMayusculas(nombre, "gzip") || nombre == "*") && !calidadCero(item.substr(puntoYComa)))
            return true;
        i = fin + 1;
    }
    return false;
}

bool tipoComprimible(std::string_view tipo) {
    // Parameters are dropped first, so "text/html; charset=utf-8" matches by its base type.
    const auto base = sinBlancosAlBorde(tipo.substr(0, std::min(tipo.find(';'), tipo.size())));
    return base.rfind("text/", 0) == 0 || base == "application/json" || base == "image/svg+xml" ||
           base == "application/javascript";
}

std::optional<std::string> comprimirGzip(std::string_view bytes) {
    z_stream z{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // Sized by deflateBound, so one deflate with Z_FINISH can end the stream. Anything but
    // Z_STREAM_END gives nothing, and otherwise the buffer is cut to total_out.
    std::string salida(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(salida.data());
    z.avail_out = static_cast<uInt>(salida.size());
    const int hecho = deflate(&z, Z_FINISH);
    const auto escritos = z.total_out;
    deflateEnd(&z);
    if (hecho != Z_STREAM_END) return std::nullopt;
    salida.resize(escritos);
    return salida;
}

}  // namespace sorvenia::cuenta_local
