#include "plataforma/png_rapido.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace sorvenia {
namespace {

void anadirBytes(png_structp png, png_bytep datos, png_size_t tamano) {
    auto* salida = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    salida->insert(salida->end(), datos, datos + tamano);
}

void sinVaciado(png_structp) {}

// Runs between libpng's setjmp and its possible longjmp: only trivial
// objects live in this frame, so a jump out of it skips no destructor.
bool escribir(png_structp png, png_infop info, int ancho, int alto, bool alfa, std::uint8_t* fila,
              const std::function<void(int, std::uint8_t*)>& producir) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(ancho), static_cast<png_uint_32>(alto), 8,
                 alfa ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // No filter (no per-row trial of all five) and deflate's fastest level:
    // designs are flat colours and text, whose repeated pixels deflate
    // matches as they are. On captures of designs this was both the quickest
    // and, against libpng's defaults, about as small.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    for (int y = 0; y < alto; ++y) {
        producir(y, fila);
        png_write_row(png, fila);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> escribirPng(int ancho, int alto, bool alfa,
                                                     const std::function<void(int y, std::uint8_t* fila)>& fila) {
    if (ancho < 1 || alto < 1) return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    const auto liberar = [&] { png_destroy_write_struct(&png, &info); };
    std::vector<std::uint8_t> salida;
    salida.reserve(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto) / 4);
    std::vector<std::uint8_t> bufer(static_cast<std::size_t>(ancho) * (alfa ? 4 : 3));
    bool bien = info != nullptr;
    if (bien) {
        png_set_write_fn(png, &salida, anadirBytes, sinVaciado);
        bien = escribir(png, info, ancho, alto, alfa, bufer.data(), fila);
    }
    liberar();
    if (!bien) return std::nullopt;
    return salida;
}

}  // namespace sorvenia
