#pragma once
// A GDK texture written out as PNG or JPEG bytes.

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "plataforma/pixeles_imagen.h"
#include "plataforma/resultado.h"

namespace sorvenia {

enum class FormatoImagen { png, jpeg };

// `calidadJpeg` (0 to 100, clamped) only matters for JPEG, which has no
// alpha channel: transparent pixels lose their transparency.
Resultado<std::vector<std::uint8_t>> codificarTextura(GdkTexture* textura, FormatoImagen formato,
                                                      int calidadJpeg = 90);

// The texture's pixels copied out, so that scaling and encoding them can
// run on a worker thread (escalarYCodificar). A texture that lives in
// memory is immutable and may be read from any thread; one held by the GPU
// must be read on the main thread.
PixelesPremultiplicados descargarTextura(GdkTexture* textura);
bool descargaLibre(GdkTexture* textura);

// The pixels of a texture held in memory in the default layout, read in
// place (valid while the texture lives): GTK 4.8 copies a texture out
// through floating point, pixel by pixel, even into the layout it already
// has, which costs a 1080p frame about 20 ms. Nothing when the texture is
// of another kind or layout, or this GTK's is not the one checked here:
// then descargarTextura() copies it.
std::optional<VistaPixeles> pixelesEnSitio(GdkTexture* textura);

}  // namespace sorvenia
