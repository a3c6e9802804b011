#include "plataforma/bgra_yuv.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Two rows of pixels to two rows of luma and one of each chroma, from
// column `desde` on.
void parDeFilas(const std::uint8_t* arriba, const std::uint8_t* abajo, int desde, int ancho, std::uint8_t* yArriba,
                std::uint8_t* yAbajo, std::uint8_t* u, std::uint8_t* v) {
    for (int x = desde; x < ancho; x += 2) {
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

#if defined(__SSE2__)

// The same integer arithmetic eight pixels at a time, so every byte comes
// out as the one-pixel version gives it: a 1080p frame is converted in a
// fraction of the time, on the converters' threads beside x264's.
struct Canales {
    __m128i b, g, r;  // eight pixels' channels, 16 bits each
};

Canales canales(const std::uint8_t* pixeles) {
    __m128i p0, p1;
    std::memcpy(&p0, pixeles, sizeof p0);
    std::memcpy(&p1, pixeles + 16, sizeof p1);
    const __m128i byte = _mm_set1_epi32(0xff);
    const auto canal = [&](int desplazamiento) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, desplazamiento), byte),
                               _mm_and_si128(_mm_srli_epi32(p1, desplazamiento), byte));
    };
    return {canal(0), canal(8), canal(16)};
}

// Eight luma bytes. The sum stays below 65536, so 16-bit lanes taken as
// unsigned hold it whole.
void lumas(const Canales& c, std::uint8_t* destino) {
    const __m128i suma = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(c.r, _mm_set1_epi16(66)), _mm_mullo_epi16(c.g, _mm_set1_epi16(129))),
        _mm_add_epi16(_mm_mullo_epi16(c.b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
    const __m128i y = _mm_add_epi16(_mm_srli_epi16(suma, 8), _mm_set1_epi16(16));
    const __m128i bytes = _mm_packus_epi16(y, y);
    std::memcpy(destino, &bytes, 8);
}

// Four chroma bytes from the 2 x 2 sums: two pairs of coefficients, each
// pair multiplied and added in 32 bits, then the same arithmetic shift.
void cromas(__m128i r4, __m128i g4, __m128i b4, __m128i coefRG, __m128i coefB, std::uint8_t* destino) {
    const __m128i rg = _mm_madd_epi16(_mm_unpacklo_epi16(r4, g4), coefRG);
    const __m128i b1 = _mm_madd_epi16(_mm_unpacklo_epi16(b4, _mm_set1_epi16(1)), coefB);
    const __m128i c = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(rg, b1), 10), _mm_set1_epi32(128));
    const __m128i palabras = _mm_packs_epi32(c, c);
    const __m128i bytes = _mm_packus_epi16(palabras, palabras);
    std::memcpy(destino, &bytes, 4);
}

// Columns converted eight at a time; the one-pixel version does the rest.
int parDeFilasSimd(const std::uint8_t* arriba, const std::uint8_t* abajo, int ancho, std::uint8_t* yArriba,
                   std::uint8_t* yAbajo, std::uint8_t* u, std::uint8_t* v) {
    const __m128i unos = _mm_set1_epi16(1);
    const __m128i coefU = _mm_setr_epi16(-38, -74, -38, -74, -38, -74, -38, -74);
    const __m128i coefUb = _mm_setr_epi16(112, 512, 112, 512, 112, 512, 112, 512);
    const __m128i coefV = _mm_setr_epi16(112, -94, 112, -94, 112, -94, 112, -94);
    const __m128i coefVb = _mm_setr_epi16(-18, 512, -18, 512, -18, 512, -18, 512);
    int x = 0;
    for (; x + 8 <= ancho; x += 8) {
        const Canales a = canales(arriba + x * 4), b = canales(abajo + x * 4);
        lumas(a, yArriba + x);
        lumas(b, yAbajo + x);
        // Side by side pairs added in 32 bits, then the two rows; at most 1020.
        const auto suma4 = [&](__m128i de, __m128i con) {
            const __m128i s = _mm_add_epi32(_mm_madd_epi16(de, unos), _mm_madd_epi16(con, unos));
            return _mm_packs_epi32(s, s);
        };
        const __m128i r4 = suma4(a.r, b.r), g4 = suma4(a.g, b.g), b4 = suma4(a.b, b.b);
        cromas(r4, g4, b4, coefU, coefUb, u + x / 2);
        cromas(r4, g4, b4, coefV, coefVb, v + x / 2);
    }
    return x;
}

#else

int parDeFilasSimd(const std::uint8_t*, const std::uint8_t*, int, std::uint8_t*, std::uint8_t*, std::uint8_t*,
                   std::uint8_t*) {
    return 0;
}

#endif

template <bool simd>
void convertir(const std::uint8_t* origen, std::size_t paso, int ancho, int alto, const PlanosYuv& d) {
    for (int y = 0; y + 1 < alto; y += 2) {
        const auto fila = static_cast<std::size_t>(y);
        const std::uint8_t* arriba = origen + paso * fila;
        const std::uint8_t* abajo = origen + paso * (fila + 1);
        std::uint8_t* yArriba = d.y + d.pasoY * fila;
        std::uint8_t* yAbajo = d.y + d.pasoY * (fila + 1);
        std::uint8_t* u = d.u + d.pasoU * (fila / 2);
        std::uint8_t* v = d.v + d.pasoV * (fila / 2);
        const int hecho = simd ? parDeFilasSimd(arriba, abajo, ancho, yArriba, yAbajo, u, v) : 0;
        parDeFilas(arriba, abajo, hecho, ancho, yArriba, yAbajo, u, v);
    }
}

}  // namespace

void bgraAYuv420(const std::uint8_t* origen, std::size_t paso, int ancho, int alto, const PlanosYuv& d) {
    convertir<true>(origen, paso, ancho, alto, d);
}

void bgraAYuv420PixelAPixel(const std::uint8_t* origen, std::size_t paso, int ancho, int alto, const PlanosYuv& d) {
    convertir<false>(origen, paso, ancho, alto, d);
}

}  // namespace sorvenia
