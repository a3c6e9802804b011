// Reading a message's fields: a key of the wrong JSON type reads as absent,
// and numbers out of range or with a fraction never reach a conversion.
#include "comun/lectura_mensajes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace sorvenia {
namespace {

TEST(LecturaMensajes, TiposAjenosCuentanComoAusentes) {
    const nlohmann::json m =
        nlohmann::json::parse(R"({"t": "x", "b": true, "n": 2.5, "o": {}, "l": [1], "nulo": null, "bt": "true"})");
    EXPECT_EQ(Mensaje::texto(m, "t"), "x");
    EXPECT_EQ(Mensaje::texto(m, "b"), std::nullopt);
    EXPECT_EQ(Mensaje::booleano(m, "b"), true);
    EXPECT_EQ(Mensaje::booleano(m, "bt"), std::nullopt);
    EXPECT_FALSE(Mensaje::verdadero(m, "bt"));
    EXPECT_FALSE(Mensaje::verdadero(m, "falta"));
    EXPECT_EQ(Mensaje::numero(m, "n"), 2.5);
    EXPECT_EQ(Mensaje::numero(m, "t"), std::nullopt);
    ASSERT_NE(Mensaje::objeto(m, "o"), nullptr);
    EXPECT_EQ(Mensaje::objeto(m, "l"), nullptr);
    ASSERT_NE(Mensaje::lista(m, "l"), nullptr);
    EXPECT_EQ(Mensaje::lista(m, "o"), nullptr);
    EXPECT_EQ(Mensaje::lista(m, "nulo"), nullptr);
}

// A tree that keeps its order is read in place: one nested past what a
// copy's recursion could take still gives its top-level text.
TEST(LecturaMensajes, TextoDeUnArbolOrdenado) {
    constexpr int profundidad = 100000;
    const std::string anidado = std::string(profundidad, '[') + std::string(profundidad, ']');
    const auto m =
        nlohmann::ordered_json::parse(R"({"method": "tools/call", "t": 1, "id": )" + anidado + "}", nullptr, false);
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(Mensaje::texto(m, "method"), "tools/call");
    EXPECT_EQ(Mensaje::texto(m, "t"), std::nullopt);
    EXPECT_EQ(Mensaje::texto(m, "falta"), std::nullopt);
}

TEST(LecturaMensajes, EnteroEntreLimites) {
    constexpr auto maxInt = std::numeric_limits<std::int64_t>::max();
    struct Caso {
        const char* json;
        std::int64_t minimo;
        std::int64_t maximo;
        std::optional<std::int64_t> esperado;
    };
    const Caso casos[] = {
        {R"({"v": 7})", 1, 10, 7},
        {R"({"v": 7.0})", 1, 10, 7},
        {R"({"v": 7.5})", 1, 10, std::nullopt},
        {R"({"v": 0})", 1, 10, std::nullopt},
        {R"({"v": 11})", 1, 10, std::nullopt},
        {R"({"v": -3})", -5, 5, -3},
        {R"({"v": 18446744073709551615})", 0, maxInt, std::nullopt},
        {R"({"v": 1e300})", 0, maxInt, std::nullopt},
        {R"({"v": 9.3e18})", 0, maxInt, std::nullopt},
        {R"({"v": "7"})", 1, 10, std::nullopt},
        {R"({"v": true})", 0, 10, std::nullopt},
        {R"({})", 0, 10, std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Mensaje::enteroEntre(nlohmann::json::parse(c.json), "v", c.minimo, c.maximo), c.esperado) << c.json;
}

}  // namespace
}  // namespace sorvenia
