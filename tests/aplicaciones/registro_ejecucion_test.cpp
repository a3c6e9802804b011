#include "aplicaciones/registro_ejecucion.h"

#include <gtest/gtest.h>

namespace sorvenia {
namespace {

TEST(RegistroEjecucion, LineasVaciasFueraYTope) {
    RegistroEjecucion r;
    r.anotar("a\n\nb\n");
    EXPECT_EQ(r.tamano(), 2u);
    r.anotar("\n\n\n");
    EXPECT_EQ(r.tamano(), 2u);
    // A chunk without a final line feed is a line of its own: a server line
    // split across two chunks gives two lines.
    r.anotar("mitad");
    r.anotar(" otra\n");
    EXPECT_EQ(r.ultimas(60), "a\nb\nmitad\n otra");
    EXPECT_EQ(r.ultimas(2), "mitad\n otra");
    EXPECT_EQ(r.ultimas(0), "");

    RegistroEjecucion lleno;
    for (int i = 1; i <= 301; ++i) lleno.anotar("linea " + std::to_string(i) + "\n");
    EXPECT_EQ(lleno.tamano(), 300u);
    EXPECT_EQ(lleno.ultimas(300).substr(0, 8), "linea 2\n");
    EXPECT_EQ(lleno.ultimas(1), "linea 301");
}

TEST(DecodificadorUtf8, UnCaracterPartidoEntreTrozosLlegaEntero) {
    const std::string texto = "año €uro 😀 fin";
    // Every cut of the text into two chunks gives back the text.
    for (std::size_t corte = 0; corte <= texto.size(); ++corte) {
        DecodificadorUtf8 d;
        std::string junto = d.anadir(texto.substr(0, corte));
        junto += d.anadir(texto.substr(corte));
        junto += d.terminar();
        EXPECT_EQ(junto, texto) << corte;
    }
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::vector<std::string> trozos;
        std::string esperado;
    } casos[] = {
        {{"a\xFF", "b"}, "a" + r + "b"},          // an invalid byte is replaced at once
        {{"fin\xC3"}, "fin" + r},                 // a cut-short character at the end
        {{"\xE2\x82", "x"}, r + "x"},             // a sequence that never completes
        {{"\x80\x80\x80\x80", ""}, r + r + r + r},  // stray continuation bytes
    };
    for (const auto& c : casos) {
        DecodificadorUtf8 d;
        std::string junto;
        for (const auto& t : c.trozos) junto += d.anadir(t);
        junto += d.terminar();
        EXPECT_EQ(junto, c.esperado);
    }
}

}  // namespace
}  // namespace sorvenia
