/*
 * Pure text parsing on string_view slices. Trimming, line scanning and bounded digit reading feed
 * the readers of an order's target and number, a window index, a window size and a UTF-8 check.
 * recortarPeticion returns a view into the caller's text, so it lives only as long as that text;
 * the other readers return copies or numbers.
 */
#include "app/canal_pruebas/orden_canal.h"

#include <charconv>

#include "comun/utf8.h"

namespace sorvenia::CanalPruebas {
namespace {

constexpr std::string_view marcaWeb = "// web:";
constexpr std::string_view nombrePorDefecto = "editor";

// All separators give an empty view. Otherwise the span runs from the first kept character to the
// last: "  ab \t" with " \t" gives "ab".
std::string_view recortar(std::string_view texto, std::string_view espacios) {
    const auto inicio = texto.find_first_not_of(espacios);
    if (inicio == std::string_view::npos) return {};
    const auto fin = texto.find_last_not_of(espacios);
    return texto.substr(inicio, fin - inicio + 1);
}

// Only truly empty lines are skipped: "\n\n// web: x" gives "// web: x". A line holding just a
// space or "\r" counts as non-empty and is returned.
std::string_view primeraLineaNoVacia(std::string_view texto) {
    while (!texto.empty()) {
        const auto salto = texto.find('\n');
        const std::string_view linea = texto.substr(0, salto);
        if (!linea.empty()) return linea;
        // A last line with no newline ends the scan.
        if (salto == std::string_view::npos) break;
        texto.remove_prefix(salto + 1);
    }
    return {};
}

constexpr std::string_view marcaNumero = "// numero:";

// Whole digits only, at most `cifras` of them: from_chars alone would take a
// sign.
template <class T>
std::optional<T> digitos(std::string_view texto, std::size_t cifras) {
    // The length cap also keeps the parse in range: 18 digits stay below the largest unsigned long
    // long, and 4 or 5 stay below a 32-bit int's maximum. Leading zeros are allowed, so "007"
    // gives 7.
    if (texto.empty() || texto.size() > cifras || texto.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    T valor = 0;
    // The result goes unchecked because only decimal digits remain, and from_chars consumes all of
    // them.
    std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return valor;
}

}  // namespace

std::optional<unsigned long long> numeroOrden(std::string_view orden) {
    while (!orden.empty()) {
        const auto salto = orden.find('\n');
        const std::string_view linea = orden.substr(0, salto);
        // Empty lines are passed over, but any other line that does not start with "//" ends the
        // search: "x=1\n// numero: 5" has no number.
        if (!linea.empty() && !linea.starts_with("//")) return std::nullopt;
        // The first numero line decides alone: "// numero: 7a" gives nothing even if a later
        // numero line is valid.
        if (linea.starts_with(marcaNumero))
            return digitos<unsigned long long>(recortar(linea.substr(marcaNumero.size()), " \t"), 18);
        if (salto == std::string_view::npos) break;
        orden.remove_prefix(salto + 1);
    }
    return std::nullopt;
}

std::string archivoRespuesta(std::optional<unsigned long long> numero) {
    // For example, 42 gives "respuesta-42.json".
    return numero ? "respuesta-" + std::to_string(*numero) + ".json" : "respuesta.json";
}

std::optional<int> ventanaPedida(std::string_view peticion) {
    const std::string_view texto = recortarPeticion(peticion);
    if (!texto.starts_with("ventana#")) return std::nullopt;
    // "ventana#03" gives 3. "ventana#" with no digits, or "ventana#12345", gives nothing.
    return digitos<int>(texto.substr(8), 4);
}

std::string destinoOrden(std::string_view orden) {
    const std::string_view linea = primeraLineaNoVacia(orden);
    if (!linea.starts_with(marcaWeb)) return std::string(nombrePorDefecto);
    // A bare "// web:" gives an empty name, not "editor".
    return std::string(recortar(linea.substr(marcaWeb.size()), " \t"));
}

std::string_view recortarPeticion(std::string_view peticion) { return recortar(peticion, " \t\r\n\v\f"); }

std::string destinoCaptura(std::string_view peticion) {
    const std::string_view nombre = recortarPeticion(peticion);
    // A request of only white space or line ends means "editor".
    return std::string(nombre.empty() ? nombrePorDefecto : nombre);
}

std::optional<std::pair<int, int>> tamanoPedido(std::string_view peticion) {
    const std::string_view texto = recortarPeticion(peticion);
    // The text splits at the first 'x'. "800x600" gives 800 and 600, while "800x600x2" fails
    // because "600x2" holds a non-digit.
    const auto x = texto.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto medida = [](std::string_view parte) -> std::optional<int> {
        const auto valor = digitos<int>(parte, 5);
        // Five digits let values up to 99999 through, and this check then caps them at 10000. "0"
        // is rejected.
        if (!valor || *valor < 1 || *valor > 10000) return std::nullopt;
        return valor;
    };
    const auto ancho = medida(texto.substr(0, x));
    const auto alto = medida(texto.substr(x + 1));
    if (!ancho || !alto) return std::nullopt;
    return std::pair{*ancho, *alto};
}

bool esUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        // A zero length from longitudSecuencia marks the bytes as invalid; any other length is
        // skipped over. Empty input counts as valid here.
        const std::size_t largo = longitudSecuencia(bytes);
        if (largo == 0) return false;
        bytes.remove_prefix(largo);
    }
    return true;
}

}  // namespace sorvenia::CanalPruebas
