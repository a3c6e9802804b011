/*
 * Tests the splitter that turns chunks of bytes into complete lines. Lines are cut only at "\n".
 * Empty lines are dropped, and a "\r" stays at the end of its line. A UTF-8 character split across
 * chunks is put back together; invalid or truncated bytes become U+FFFD. terminar yields the last
 * line when it has no newline.
 */
#include "plataforma/divisor_lineas.h"

#include <gtest/gtest.h>

namespace sorvenia {
namespace {

// Feeds each chunk in turn, then adds what terminar holds back, as a caller would at end of input.
std::vector<std::string> dividir(const std::vector<std::string>& lecturas) {
    DivisorLineas divisor;
    std::vector<std::string> lineas;
    for (const auto& l : lecturas) divisor.anadir(l, lineas);
    if (auto ultima = divisor.terminar()) lineas.push_back(*ultima);
    return lineas;
}

TEST(DivisorLineas, CortaSoloEnSaltosYConservaElRetornoDeCarro) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::vector<std::string> lecturas;
        std::vector<std::string> lineas;
    } casos[] = {
        {{"a\r\nb"}, {"a\r", "b"}},
        {{"\n\n\n"}, {}},
        {{"\r\n"}, {"\r"}},
        {{"uno\n\ndos\n"}, {"uno", "dos"}},
        {{"x\xFFy\n"}, {"x" + r + "y"}},
        {{"a\xC3",
          "\xB1"
          "b\n"},
         {"añb"}},                                           // ñ split between two reads
        {{"\xF0\x9F", "\x99", "\x82\n"}, {"🙂"}},          // a 4-byte character over three reads
        {{"fin sin salto\xE2\x82"}, {"fin sin salto" + r}},  // cut short at end of file
        {{"lar", "ga", "\n", "", "otra"}, {"larga", "otra"}},
    };
    for (const auto& c : casos) EXPECT_EQ(dividir(c.lecturas), c.lineas) << ::testing::PrintToString(c.lecturas);
}

// texto is 24 bytes, so every cut pair with 0 ≤ i ≤ j ≤ 24 (325 pairs, including empty pieces and
// cuts inside ñ, 🙂 and Ú) must give the same lines as a single read.
TEST(DivisorLineas, DaLoMismoCorteDondeCorteLaLectura) {
    const std::string texto = "añ\r\n\n🙂 x\xFF\nÚltima ñ";
    const auto entera = dividir({texto});
    // The three are "añ\r", "🙂 x" plus U+FFFD, and "Última ñ"; the "\n\n" adds no empty line.
    ASSERT_EQ(entera.size(), 3u);
    for (std::size_t i = 0; i <= texto.size(); ++i)
        for (std::size_t j = i; j <= texto.size(); ++j)
            ASSERT_EQ(dividir({texto.substr(0, i), texto.substr(i, j - i), texto.substr(j)}), entera)
                << "cortes en " << i << " y " << j;
}

}  // namespace
}  // namespace sorvenia
