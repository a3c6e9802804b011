// Pixels to video YUV: the reference colours land on their BT.601
// limited-range values, each chroma sample is the mean of its own 2 x 2
// pixels, and row lengths on both sides are honoured.
#include "plataforma/bgra_yuv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace sorvenia {
namespace {

struct Rgb {
    int r, g, b;
};

// `ancho` x `alto` pixels, rows of `paso` bytes padded with noise.
std::vector<std::uint8_t> imagen(int ancho, int alto, std::size_t paso, Rgb (*color)(int x, int y)) {
    std::vector<std::uint8_t> bytes(paso * static_cast<std::size_t>(alto), 0xA5);
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; ++x) {
            const Rgb c = color(x, y);
            std::uint8_t* p = bytes.data() + paso * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 4;
            p[0] = static_cast<std::uint8_t>(c.b), p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.r), p[3] = 255;
        }
    return bytes;
}

struct Yuv {
    std::vector<std::uint8_t> y, u, v;
    std::size_t pasoY, pasoC;
    Yuv(int ancho, int alto)
        : y(static_cast<std::size_t>((ancho + 8) * alto), 0),
          u(static_cast<std::size_t>((ancho / 2 + 4) * (alto / 2)), 0),
          v(u.size(), 0),
          pasoY(static_cast<std::size_t>(ancho + 8)),
          pasoC(static_cast<std::size_t>(ancho / 2 + 4)) {}
    PlanosYuv planos() { return {y.data(), u.data(), v.data(), pasoY, pasoC, pasoC}; }
};

TEST(BgraYuv, ColoresDeReferencia) {
    const struct {
        Rgb color;
        std::array<int, 3> yuv;  // BT.601 limited range, R, G, B from 0 to 1: Y = 16 + 65.481 R + 128.553 G + 24.966 B
    } casos[] = {
        {{0, 0, 0}, {16, 128, 128}},     {{255, 255, 255}, {235, 128, 128}}, {{255, 0, 0}, {82, 90, 240}},
        {{0, 255, 0}, {145, 54, 34}},    {{0, 0, 255}, {41, 240, 110}},      {{128, 128, 128}, {126, 128, 128}},
        {{255, 176, 32}, {173, 53, 173}},
    };
    static Rgb actual{};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.color.r) + "," + std::to_string(c.color.g) + "," + std::to_string(c.color.b));
        actual = c.color;
        const auto bytes = imagen(4, 2, 20, [](int, int) { return actual; });
        Yuv salida(4, 2);
        bgraAYuv420(bytes.data(), 20, 4, 2, salida.planos());
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(salida.y[static_cast<std::size_t>(x)], c.yuv[0], 1) << x;
            EXPECT_NEAR(salida.y[salida.pasoY + static_cast<std::size_t>(x)], c.yuv[0], 1) << x;
        }
        for (std::size_t x = 0; x < 2; ++x) {
            EXPECT_NEAR(salida.u[x], c.yuv[1], 1);
            EXPECT_NEAR(salida.v[x], c.yuv[2], 1);
        }
        // Nothing is written past a row's pixels.
        EXPECT_EQ(salida.y[4], 0);
        EXPECT_EQ(salida.u[2], 0);
    }
}

// Each 2 x 2 block its own colour: a chroma sample from a neighbouring
// block or row (a wrong row length, a swapped channel) shows.
TEST(BgraYuv, CadaBloqueSuCroma) {
    const auto bloques = [](int x, int y) {
        constexpr Rgb paleta[] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}, {128, 64, 32}};
        return paleta[static_cast<std::size_t>((y / 2) * 3 + x / 2)];
    };
    const auto bytes = imagen(6, 4, 6 * 4 + 12, bloques);
    Yuv salida(6, 4);
    bgraAYuv420(bytes.data(), 6 * 4 + 12, 6, 4, salida.planos());
    const std::array<int, 6> u = {90, 240, 54, 128, 128, 104}, v = {240, 110, 34, 128, 128, 158};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t fila = i / 3, columna = i % 3;
        EXPECT_NEAR(salida.u[fila * salida.pasoC + columna], u[i], 1) << i;
        EXPECT_NEAR(salida.v[fila * salida.pasoC + columna], v[i], 1) << i;
    }
    // Half red, half blue inside one block: the mean of the two.
    const auto mitad = imagen(2, 2, 8, [](int x, int) { return x == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; });
    Yuv mezcla(2, 2);
    bgraAYuv420(mitad.data(), 8, 2, 2, mezcla.planos());
    EXPECT_NEAR(mezcla.u[0], (90 + 240) / 2, 1);
    EXPECT_NEAR(mezcla.v[0], (240 + 110) / 2, 1);
    EXPECT_NEAR(mezcla.y[0], 82, 1);
    EXPECT_NEAR(mezcla.y[1], 41, 1);
}

// The eight-pixel path against the one-pixel one, byte for byte, on noise
// (every channel value, alpha included): widths with and without a tail
// of fewer than eight columns, padded rows, and the padding of the planes
// left as it was.
TEST(BgraYuv, OchoALaVezComoPixelAPixel) {
    std::mt19937 azar(7);
    for (const int ancho : {2, 6, 8, 10, 16, 22, 64, 1922}) {
        SCOPED_TRACE(ancho);
        constexpr int alto = 6;
        const std::size_t paso = static_cast<std::size_t>(ancho) * 4 + 12;
        std::vector<std::uint8_t> bytes(paso * alto);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(azar());
        Yuv rapido(ancho, alto), lento(ancho, alto);
        bgraAYuv420(bytes.data(), paso, ancho, alto, rapido.planos());
        bgraAYuv420PixelAPixel(bytes.data(), paso, ancho, alto, lento.planos());
        EXPECT_EQ(rapido.y, lento.y);
        EXPECT_EQ(rapido.u, lento.u);
        EXPECT_EQ(rapido.v, lento.v);
        EXPECT_EQ(rapido.y[static_cast<std::size_t>(ancho)], 0);
        EXPECT_EQ(rapido.u[static_cast<std::size_t>(ancho / 2)], 0);
    }
    // The extremes of each sum: all black, all white, pure channels.
    for (const std::uint32_t pixel : {0x00000000U, 0xffffffffU, 0xff0000ffU, 0xff00ff00U, 0xffff0000U}) {
        std::vector<std::uint8_t> bytes(16 * 4 * 2);
        for (std::size_t i = 0; i < bytes.size(); i += 4) std::memcpy(&bytes[i], &pixel, 4);
        Yuv rapido(16, 2), lento(16, 2);
        bgraAYuv420(bytes.data(), 64, 16, 2, rapido.planos());
        bgraAYuv420PixelAPixel(bytes.data(), 64, 16, 2, lento.planos());
        EXPECT_EQ(rapido.y, lento.y) << pixel;
        EXPECT_EQ(rapido.u, lento.u) << pixel;
        EXPECT_EQ(rapido.v, lento.v) << pixel;
    }
}

}  // namespace
}  // namespace sorvenia
