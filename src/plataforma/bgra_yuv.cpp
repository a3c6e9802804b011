#include "plataforma/bgra_yuv.h"

namespace sorvenia {
namespace {

// BT.601 coefficients scaled by 256, as integers: luma 16 to 235, chroma 16
// to 240 around 128.
inline std::uint8_t luma(int r, int g, int b) {
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// From the sums of four pixels' channels: the mean is taken in the same
// shift (256 x 4 = 1024).
inline std::uint8_t cb(int r4, int g4, int b4) {
    return static_cast<std::uint8_t>(((-38 * r4 - 74 * g4 + 112 * b4 + 512) >> 10) + 128);
}
inline std::uint8_t cr(int r4, int g4, int b4) {
    return static_cast<std::uint8_t>(((112 * r4 - 94 * g4 - 18 * b4 + 512) >> 10) + 128);
}

// Two rows of pixels to two rows of luma and one of each chroma.
void parDeFilas(const std::uint8_t* arriba, const std::uint8_t* abajo, int ancho, std::uint8_t* yArriba,
                std::uint8_t* yAbajo, std::uint8_t* u, std::uint8_t* v) {
    for (int x = 0; x < ancho; x += 2) {
        const std::uint8_t* a = arriba + x * 4;
        const std::uint8_t* b = abajo + x * 4;
        yArriba[x] = luma(a[2], a[1], a[0]);
        yArriba[x + 1] = luma(a[6], a[5], a[4]);
        yAbajo[x] = luma(b[2], b[1], b[0]);
        yAbajo[x + 1] = luma(b[6], b[5], b[4]);
        const int r4 = a[2] + a[6] + b[2] + b[6];
        const int g4 = a[1] + a[5] + b[1] + b[5];
        const int b4 = a[0] + a[4] + b[0] + b[4];
        u[x / 2] = cb(r4, g4, b4);
        v[x / 2] = cr(r4, g4, b4);
    }
}

}  // namespace

void bgraAYuv420(const std::uint8_t* origen, std::size_t paso, int ancho, int alto, const PlanosYuv& d) {
    for (int y = 0; y + 1 < alto; y += 2) {
        const auto fila = static_cast<std::size_t>(y);
        parDeFilas(origen + paso * fila, origen + paso * (fila + 1), ancho, d.y + d.pasoY * fila,
                   d.y + d.pasoY * (fila + 1), d.u + d.pasoU * (fila / 2), d.v + d.pasoV * (fila / 2));
    }
}

}  // namespace sorvenia
