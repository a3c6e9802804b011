// Splitting a text at one byte: empty pieces (separators side by side, at
// either end, or nothing at all) never come out.
#include "comun/texto.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace sorvenia {
namespace {

TEST(Texto, PiezasNoVacias) {
    struct Caso {
        std::string_view texto;
        char separador;
        std::vector<std::string_view> piezas;
    };
    const Caso casos[] = {
        {"", ':', {}},
        {":::", ':', {}},
        {"/usr/bin", ':', {"/usr/bin"}},
        {"/a::/b:", ':', {"/a", "/b"}},
        {":/a:/b", ':', {"/a", "/b"}},
        {"uno\n\ndos\n", '\n', {"uno", "dos"}},
        {"a:b\nc", '\n', {"a:b", "c"}},
    };
    for (const auto& c : casos) EXPECT_EQ(piezasNoVacias(c.texto, c.separador), c.piezas) << c.texto;
}

}  // namespace
}  // namespace sorvenia
