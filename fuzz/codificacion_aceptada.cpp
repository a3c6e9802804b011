// The local account service's reading of a client's Accept-Encoding and
// Content-Type headers. Any bytes: no crash, and what a list admits does not
// change when a refused or foreign coding is added to its end, while an
// added plain "gzip" always admits it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compresion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string texto(reinterpret_cast<const char*>(datos), largo);
    using sorvenia::cuenta_local::aceptaGzip;
    const bool acepta = aceptaGzip(texto);
    (void)sorvenia::cuenta_local::tipoComprimible(texto);
    if (!aceptaGzip(texto + ",gzip")) std::abort();
    if (texto.find(',') == std::string::npos && texto.find(';') == std::string::npos &&
        aceptaGzip(texto + ",br") != acepta)
        std::abort();
    return 0;
}
