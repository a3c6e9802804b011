#pragma once
// Pictures of 8-bit blue, green, red, alpha (GDK's and cairo's layout) to
// the planar YUV 4:2:0 of H.264 video, BT.601 limited range (what FFmpeg's
// scaler writes for the same pixels and what players assume for video of
// this size without colour tags), in one pass without scaling. The alpha
// byte is ignored: premultiplied pixels come out as over black.

#include <cstddef>
#include <cstdint>

namespace sorvenia {

struct PlanosYuv {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    std::size_t pasoY;
    std::size_t pasoU;
    std::size_t pasoV;
};

// `ancho` and `alto` even and at least 2; `origen` holds `alto` rows of
// `paso` bytes. Each chroma sample is the mean of its 2 x 2 pixels.
// Eight pixels at a time where the processor allows it.
void bgraAYuv420(const std::uint8_t* origen, std::size_t paso, int ancho, int alto, const PlanosYuv& destino);

// The same conversion one pixel at a time: what bgraAYuv420 must match byte
// for byte.
void bgraAYuv420PixelAPixel(const std::uint8_t* origen, std::size_t paso, int ancho, int alto,
                            const PlanosYuv& destino);

}  // namespace sorvenia
