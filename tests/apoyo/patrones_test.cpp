// The patterns the tests check their texts with: a wrong answer here would
// let a wrong text pass a test that checks its shape.
#include "patrones.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sorvenia::prueba {
namespace {

TEST(Patrones, EnteroPideTodoElTextoYBuscarCualquierParte) {
    const struct {
        const char* texto;
        const char* patron;
        bool entero;
        bool enAlgunaParte;
    } casos[] = {
        {"m12", "m[0-9]+", true, true},
        {"Mesa creada: m12 «Precios»", "m[0-9]+", false, true},
        {"m12x", "m[0-9]+", false, true},
        {"xm12", "m[0-9]+", false, true},
        {"sin nada", "m[0-9]+", false, false},
        {"", "", true, true},
        {"2026-12-15 14:50:01", R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)", true, true},
        {"«Inicio» · 400 × 300", "«Inicio» · 400 × 300", true, true},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(coincideEntero(c.texto, c.patron), c.entero) << c.texto << " ~ " << c.patron;
        EXPECT_EQ(buscar(c.texto, c.patron).has_value(), c.enAlgunaParte) << c.texto << " ~ " << c.patron;
    }
}

TEST(Patrones, GruposDeUnaYDeTodasLasCoincidencias) {
    const auto url = gruposEntero("http://127.0.0.1:8123/ab/", R"(http://127\.0\.0\.1:([0-9]+)/([a-z]+)/)");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, (Grupos{"http://127.0.0.1:8123/ab/", "8123", "ab"}));

    const auto primera = buscar("a=1&b=&c=3", "[?&]?b=([^&]*)(x)?");
    ASSERT_TRUE(primera);
    EXPECT_EQ(*primera, (Grupos{"&b=", "", ""}));

    const auto todas = buscarTodas(R"(<p class="a"><br><i>)", "<([a-z]+)([^>]*)>");
    ASSERT_EQ(todas.size(), 3U);
    EXPECT_EQ(todas[0], (Grupos{R"(<p class="a">)", "p", R"( class="a")"}));
    EXPECT_EQ(todas[1][1], "br");
    EXPECT_EQ(todas[2][1], "i");
    // An empty match moves on by one whole character, never inside one.
    EXPECT_EQ(buscarTodas("ñx", "x?").size(), 3U);
}

TEST(Patrones, SustituirTomaElTextoNuevoTalCual) {
    EXPECT_EQ(sustituir(R"(<a data-lid="x"><b data-lid="y">)", "data-lid=\"", "data-lid=\"m2-"),
              R"(<a data-lid="m2-x"><b data-lid="m2-y">)");
    EXPECT_EQ(sustituir("a.b.c", literal("."), R"(\1$0)"), R"(a\1$0b\1$0c)");
    EXPECT_EQ(sustituir("sin cambios", "z+", "-"), "sin cambios");
    EXPECT_TRUE(coincideEntero("https://a.b/c?d", literal("https://a.b/c?d")));
    EXPECT_FALSE(coincideEntero("https://aXb/c?d", literal("https://a.b/c?d")));
}

// The sign-in tests take the state and the challenge out of the address the
// browser was sent to: a near name or the fragment must not be taken for it.
TEST(Patrones, ElItemDeUnaDireccionEsElDeEseNombre) {
    const struct {
        const char* url;
        const char* nombre;
        const char* valor;
    } casos[] = {
        {"https://h/conectar?state=a%2Bb&challenge=c", "state", "a%2Bb"},
        {"https://h/conectar?xstate=no&state=si", "state", "si"},
        {"https://h/conectar?state=a#state=b", "state", "a"},
        {"https://h/conectar?challenge=&state=s", "challenge", ""},
        {"https://h/conectar?axb=2&a.b=1", "a.b", "1"},
        {"https://h/conectar#state=f", "state", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(itemDeUrl(c.url, c.nombre), c.valor) << c.url << " " << c.nombre;
}

TEST(Patrones, UnPatronQueNoCompilaSeNombra) {
    try {
        buscar("texto", "(sin cerrar");
        FAIL() << "a pattern that does not compile was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("(sin cerrar"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace sorvenia::prueba
