// The walk over a pattern's matches that the font, scene and photo-marker
// rewrites splice their texts by: a wrong position or a walk that stops
// early would cut a design's HTML in the wrong place.
#include "comun/coincidencias.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace sorvenia {
namespace {

// "inicio:todo:grupo" per match, for one comparison per case.
std::vector<std::string> resumen(const std::vector<Coincidencia>& cs) {
    std::vector<std::string> r;
    for (const auto& c : cs)
        r.push_back(std::to_string(c.inicio) + ":" + std::string(c.todo) + ":" + std::string(c.grupo));
    return r;
}

TEST(Coincidencias, PosicionesYPrimerGrupo) {
    const RE2 fuente("fuente://local/([a-z]+)", RE2::Latin1);
    const std::string html = "a fuente://local/uno b fuente://local/dos";
    const auto cs = coincidencias(fuente, html);
    EXPECT_EQ(resumen(cs), (std::vector<std::string>{"2:fuente://local/uno:uno", "23:fuente://local/dos:dos"}));
    ASSERT_EQ(cs.size(), 2U);
    EXPECT_EQ(cs[1].fin(), html.size());
    EXPECT_EQ(html.substr(cs[0].inicio, cs[0].todo.size()), cs[0].todo) << "a view into the text";

    // No group, a group that took no part, no match.
    EXPECT_EQ(resumen(coincidencias(RE2("o+"), "foo boo")), (std::vector<std::string>{"1:oo:", "5:oo:"}));
    EXPECT_EQ(resumen(coincidencias(RE2("a(x)?b"), "ab axb")), (std::vector<std::string>{"0:ab:", "3:axb:x"}));
    EXPECT_EQ(resumen(coincidencias(RE2("z"), "sin zeta")), (std::vector<std::string>{"4:z:"}));
    EXPECT_TRUE(coincidencias(RE2("q"), "nada").empty());

    const auto primera = primeraCoincidencia(RE2(R"( class="[^"]*")"), R"(<video class="a" class="b">)");
    ASSERT_TRUE(primera);
    EXPECT_EQ(primera->todo, R"( class="a")");
    EXPECT_FALSE(primeraCoincidencia(RE2("q"), "nada"));
}

// A pattern that can match nothing still ends, one byte on for Latin-1 and
// one whole character on for UTF-8, never starting inside a character.
TEST(Coincidencias, UnaCoincidenciaVaciaAvanza) {
    const std::string texto = "ñx";  // 3 bytes
    EXPECT_EQ(resumen(coincidencias(RE2("x?"), texto)), (std::vector<std::string>{"0::", "2:x:", "3::"}));
    EXPECT_EQ(resumen(coincidencias(RE2("x?", RE2::Latin1), texto)),
              (std::vector<std::string>{"0::", "1::", "2:x:", "3::"}));
}

}  // namespace
}  // namespace sorvenia
