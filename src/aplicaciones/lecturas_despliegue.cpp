/*
 * Reads a deployment run's output in three ways: the last line carrying the result prefix, as a
 * JSON object; a tail of whole UTF-8 characters; and a Spanish sentence for why an SSH step
 * failed. The tail helper also serves the failure sentence.
 */
#include "aplicaciones/lecturas_despliegue.h"

#include <array>
#include <utility>

#include "comun/texto.h"

namespace sorvenia::LecturasDespliegue {

// Walks the lines from the end, so the last line starting with the prefix decides; if its rest is
// not a JSON object the answer is nothing, even when an earlier line holds a valid one.
std::optional<nlohmann::json> resultado(std::string_view salida) {
    std::size_t fin = salida.size();
    while (fin > 0) {
        // Searching from fin - 1 skips the line feed that ends the current line; output ending in
        // a line feed first yields an empty last line, which does not match and is passed over.
        const std::size_t salto = salida.rfind('\n', fin - 1);
        const std::size_t inicio = salto == std::string_view::npos ? 0 : salto + 1;
        const std::string_view linea = salida.substr(inicio, fin - inicio);
        if (linea.starts_with(prefijoResultado)) {
            // With no callback and exceptions off, malformed JSON gives a discarded value instead
            // of throwing.
            auto valor = nlohmann::json::parse(linea.substr(prefijoResultado.size()), nullptr, false);
            if (valor.is_discarded() || !valor.is_object()) return std::nullopt;
            return valor;
        }
        if (salto == std::string_view::npos) break;
        fin = salto;
    }
    return std::nullopt;
}

// Steps back one character at a time, skipping continuation bytes (10xxxxxx) so the cut lands on a
// lead byte: for "añb" (four bytes) and n = 2 it stops at index 1 and returns "ñb".
std::string ultimosCaracteres(std::string_view texto, std::size_t n) {
    std::size_t i = texto.size();
    std::size_t caracteres = 0;
    while (i > 0 && caracteres < n) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) --i;
        ++caracteres;
    }
    return std::string(texto.substr(i));
}

namespace {

std::string_view sinBlancos(std::string_view t) {
    constexpr std::string_view blancos = " \t\r\n\v\f";
    const auto a = t.find_first_not_of(blancos);
    // All blanks give an empty view.
    if (a == std::string_view::npos) return {};
    return t.substr(a, t.find_last_not_of(blancos) - a + 1);
}

}  // namespace

std::string motivoSSH(std::string_view salida) {
    // Case-sensitive on purpose: these are ssh's own messages, and the first
    // row that matches decides.
    if (contiene(salida, "Permission denied"))
        return "El VPS no acepta la llave de Sorvenia Code. Vuelve a conectarlo con la contraseña de root.";
    // Any of these connection failures gets the same sentence about port 22.
    for (const std::string_view red : {"timed out", "refused", "No route", "Could not resolve"})
        if (contiene(salida, red)) return "El VPS no contesta por SSH (puerto 22). ¿Está encendido?";
    if (contiene(salida, "No space left")) return "El VPS no tiene espacio en disco.";
    // Fallback: the end of ssh's own message, trimmed, at most 200 characters.
    return "No se ha podido hablar con el VPS: " + ultimosCaracteres(sinBlancos(salida), 200);
}

}  // namespace sorvenia::LecturasDespliegue
