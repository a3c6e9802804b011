// A stored thumbnail's data URL as the thumbnail address reads it. Any bytes:
// no crash, and what would be served is typed by its own bytes as one of the
// raster types. The same bytes under any type the data URL names are served
// alike, and served unchanged, or not at all.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imagen_miniatura.h"

namespace {

void comprobar(bool condicion) {
    if (!condicion) __builtin_trap();
}

std::string base64(std::string_view bytes) {
    std::string salida(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int largo =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(salida.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    salida.resize(static_cast<std::size_t>(largo));
    return salida;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia::cuenta_local;
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);

    // The input as a data URL of its own making.
    if (const auto imagen = imagenServible(texto)) {
        comprobar(tipoRaster(imagen->bytes) == std::string_view(imagen->tipo));
        comprobar(imagen->bytes.size() <= largo);
    }

    // The input as the bytes of a data URL: the named type never matters.
    const auto tipo = tipoRaster(texto);
    for (const char* nombrado : {"svg+xml", "png", "../text/html"}) {
        const auto imagen = imagenServible("data:image/" + std::string(nombrado) + ";base64," + base64(texto));
        comprobar(imagen.has_value() == tipo.has_value());
        if (imagen) comprobar(imagen->tipo == *tipo && imagen->bytes == texto);
    }
    return 0;
}
