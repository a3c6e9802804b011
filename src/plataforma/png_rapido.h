#pragma once
// PNG bytes written for speed: captures are written once and read once, by
// an agent or a thumbnail, so the fastest deflate setting is worth the few
// extra bytes it costs.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sorvenia {

// An 8-bit RGB (or RGBA when `alfa`) picture whose rows `fila` writes, top
// to bottom, into the buffer it is given (`ancho` x 3 or 4 bytes). Nothing
// when the encoder fails.
std::optional<std::vector<std::uint8_t>> escribirPng(int ancho, int alto, bool alfa,
                                                     const std::function<void(int y, std::uint8_t* fila)>& fila);

}  // namespace sorvenia
