// Which links the pages may hand to the browser: web addresses only, of a
// bounded length, with nothing that breaks a line or makes the address read
// as another one (direction marks, characters that draw nothing).
#include "plataforma/navegador.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvenia {
namespace {

TEST(EnlaceWeb, SoloDireccionesWebLimpias) {
    const std::string noWeb = "El enlace no es una dirección web (http o https).";
    const std::string control = "El enlace lleva caracteres de control, como saltos de línea.";
    const std::string bidi = "El enlace lleva marcas de dirección del texto, que lo harían parecer otra dirección.";
    const std::string invisible = "El enlace lleva caracteres invisibles, que lo harían parecer otra dirección.";
    const std::string largo = "El enlace es demasiado largo: como mucho, 2.048 bytes.";
    const std::string base = "https://sorvenia.example/";
    const struct {
        std::string enlace;
        std::optional<std::string> rechazo;
    } casos[] = {
        {"https://sorvenia.example/panel/?a=1#x", std::nullopt},
        {"HTTP://127.0.0.1:8080/", std::nullopt},
        {"https://ejemplo.es/año/ñandú", std::nullopt},
        {base + std::string(2048 - base.size(), 'a'), std::nullopt},
        {base + std::string(2049 - base.size(), 'a'), largo},
        {base + std::string(100000, 'a'), largo},
        {"javascript:alert(1)", noWeb},
        {"file:///etc/passwd", noWeb},
        {"https:/x", noWeb},
        {"", noWeb},
        {"https://a.example/\nSet-Cookie: x", control},
        {"https://a.example/\r", control},
        {"https://a.example/\t", control},
        {std::string("https://a.example/\0x", 20), control},
        {"https://a.example/\x7f", control},
        {"https://a.example/\xc2\x85", control},  // NEL
        {"https://a.example/\xe2\x80\xae"
         "gpj.exe",
         bidi},                                              // U+202E
        {"https://a.example/\xe2\x80\xaa", bidi},            // U+202A
        {"https://a.example/\xe2\x81\xa6", bidi},            // U+2066
        {"https://a.example/\xe2\x81\xa9", bidi},            // U+2069
        {"https://a.example/\xe2\x80\x8e", bidi},            // U+200E
        {"https://a.example/\xe2\x80\x8f", bidi},            // U+200F
        {"https://a.example/\xd8\x9c", bidi},                // U+061C
        {"https://pay\xe2\x80\x8bpal.example/", invisible},  // U+200B zero-width space
        {"https://a.example/\xe2\x80\x8c", invisible},       // U+200C zero-width non-joiner
        {"https://a.example/\xe2\x80\x8d", invisible},       // U+200D zero-width joiner
        {"https://a.example/\xe2\x81\xa0", invisible},       // U+2060 word joiner
        {"https://a.example/\xef\xbb\xbf", invisible},       // U+FEFF byte order mark
        {"https://a.example/\xc2\xad", invisible},           // U+00AD soft hyphen
        {"https://a.example/\xe1\xa0\x8e", invisible},       // U+180E Mongolian vowel separator
        {"https://a.example/\xff", "El enlace no es texto UTF-8 válido."},
    };
    for (const auto& caso : casos) EXPECT_EQ(Navegador::enlaceRechazado(caso.enlace), caso.rechazo) << caso.enlace;
}

}  // namespace
}  // namespace sorvenia
