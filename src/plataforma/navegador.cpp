#include "plataforma/navegador.h"

#include <gio/gio.h>

#include <utility>

#include "comun/texto.h"
#include "comun/utf8.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::Navegador {
namespace {

bool abrirConElSistema(const std::string& uri) {
    GError* crudo = nullptr;
    const gboolean abierto = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &crudo);
    const ErrorG error(crudo);
    return abierto != FALSE;
}

constexpr std::size_t largoMaximo = 2048;

// The code point of the valid sequence of `largo` bytes at `p`.
char32_t puntoDe(const unsigned char* p, std::size_t largo) {
    if (largo == 1) return p[0];
    char32_t c = p[0] & (0xFFu >> (largo + 1));
    for (std::size_t i = 1; i < largo; ++i) c = (c << 6) | (p[i] & 0x3Fu);
    return c;
}

bool esControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Marks and overrides that change the order text is shown in.
bool esBidi(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

Abridor& actual() {
    static Abridor abridor;
    return abridor;
}

}  // namespace

std::optional<std::string> enlaceRechazado(std::string_view uri) {
    const std::string minusculas = enMinusculas(uri.substr(0, 8));
    if (!minusculas.starts_with("https://") && !minusculas.starts_with("http://"))
        return "El enlace no es una dirección web (http o https).";
    if (uri.size() > largoMaximo) return "El enlace es demasiado largo: como mucho, 2.048 bytes.";
    for (std::size_t i = 0; i < uri.size();) {
        const std::size_t largo = longitudSecuencia(uri.substr(i));
        if (largo == 0) return "El enlace no es texto UTF-8 válido.";
        const char32_t c = puntoDe(reinterpret_cast<const unsigned char*>(uri.data()) + i, largo);
        if (esControl(c)) return "El enlace lleva caracteres de control, como saltos de línea.";
        if (esBidi(c)) return "El enlace lleva marcas de dirección del texto, que lo harían parecer otra dirección.";
        i += largo;
    }
    return std::nullopt;
}

bool abrir(const std::string& uri) { return actual() ? actual()(uri) : abrirConElSistema(uri); }

Abridor usarAbridor(Abridor abridor) { return std::exchange(actual(), std::move(abridor)); }

}  // namespace sorvenia::Navegador
