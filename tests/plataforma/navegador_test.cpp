// Which links the pages may hand to the browser: web addresses only, of a
// bounded length, with nothing that breaks a line or makes the address read
// as another one (direction marks, separators other than the space,
// characters that draw nothing).
#include "plataforma/navegador.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// `c` as UTF-8.
std::string utf8(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    if (c < 0x10000)
        return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

// Characters that look blank or like nothing at all, each inside an
// otherwise good link (in its host and in its path): each would make it
// read as another address. Links in other scripts, whose marks draw,
// still open.
TEST(EnlaceWeb, LoQueNoSeVeNoPasa) {
    const std::string separador =
        "El enlace lleva espacios especiales o separadores de línea, que lo harían parecer otra dirección.";
    const std::string invisible = "El enlace lleva caracteres invisibles, que lo harían parecer otra dirección.";
    const struct {
        std::string_view familia;
        std::vector<char32_t> puntos;
        const std::string& rechazo;
    } familias[] = {
        {"espacios y separadores",
         {0x00A0, 0x1680, 0x2000, 0x2002, 0x2007, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000, 0x2028, 0x2029},
         separador},
        {"marcas que no se dibujan",
         {0x034F, 0x17B4, 0x17B5, 0x180B, 0x180D, 0x180F, 0xFE00, 0xFE0F, 0xE0100, 0xE01EF},
         invisible},
        {"rellenos en blanco", {0x115F, 0x1160, 0x3164, 0xFFA0, 0x2800, 0x1D159}, invisible},
        // Ignorable points no version has assigned yet: nothing draws them.
        {"ignorables sin asignar", {0x2065, 0xFFF0, 0xFFF8, 0xE0000, 0xE0002, 0xE0080, 0xE01F0, 0xE0FFF}, invisible},
    };
    for (const auto& familia : familias) {
        for (const char32_t c : familia.puntos) {
            for (const std::string& enlace :
                 {"https://pay" + utf8(c) + "pal.example/", "https://sorvenia.example/panel" + utf8(c) + "/ver"})
                EXPECT_EQ(Navegador::enlaceRechazado(enlace), familia.rechazo)
                    << familia.familia << ": U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    for (const std::string enlace : {
             "https://ejemplo.es/café/canción?q=pingüino",
             "https://ejemplo.es/cafe\xcc\x81",  // e and a combining acute accent
             "https://пример.рф/новости/статья",
             "https://例え.jp/記事/東京",
             "https://예시.kr/경로",
             "https://उदाहरण.भारत/हिन्दी",
             "https://a.example/\xf0\x9f\x98\x80",  // an emoji with no variation selector
             "https://a.example/buscar?q=dos palabras",
         })
        EXPECT_EQ(Navegador::enlaceRechazado(enlace), std::nullopt) << enlace;
}

}  // namespace
}  // namespace sorvenia
