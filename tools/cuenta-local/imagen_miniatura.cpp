/*
 * Turns a stored thumbnail's data URL into bytes and a type that can be served. bytesDeDataURL
 * checks the data URL's layout and base64-decodes it with OpenSSL. tipoRaster then reads the
 * decoded bytes' signature, and imagenServible returns the type found there, never the type the
 * URL declares.
 */
#include "imagen_miniatura.h"

#include <openssl/evp.h>

#include <climits>

namespace sorvenia::cuenta_local {
namespace {

// The bytes of "data:image/…;base64,<data>", or nothing.
std::optional<std::string> bytesDeDataURL(std::string_view url) {
    constexpr std::string_view inicio = "data:image/";
    constexpr std::string_view marca = ";base64,";
    if (!url.starts_with(inicio)) return std::nullopt;
    const auto coma = url.find(',');
    const auto base64 = url.find(marca);
    // ";base64," must end exactly at the first comma. For "data:image/png;base64,AAAA" the marker
    // starts at 14 and 14+8-1 = 21, which is where the comma is. A comma placed before the marker
    // fails this check.
    if (coma == std::string_view::npos || base64 == std::string_view::npos || base64 + marca.size() - 1 != coma)
        return std::nullopt;
    const std::string_view datos = url.substr(coma + 1);
    // Padded base64 only: the length must be a multiple of 4 and fit the int that OpenSSL takes.
    if (datos.empty() || datos.size() % 4 != 0 || datos.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    // Room for 3 bytes per 4 characters.
    std::string bytes(datos.size() / 4 * 3, '\0');
    const int largo =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(datos.data()), static_cast<int>(datos.size()));
    if (largo < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    const std::size_t relleno = (datos.back() == '=') + (datos[datos.size() - 2] == '=');
    bytes.resize(static_cast<std::size_t>(largo) - relleno);
    return bytes;
}

}  // namespace

std::optional<std::string_view> tipoRaster(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (bytes.starts_with("\xff\xd8\xff"sv)) return "image/jpeg";
    // The 12-byte minimum covers substr(8, 4). Bytes 4 to 7, the size, are not checked.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) return "image/webp";
    return std::nullopt;
}

std::optional<ImagenMiniatura> imagenServible(std::string_view dataURL) {
    auto bytes = bytesDeDataURL(dataURL);
    if (!bytes) return std::nullopt;
    const auto tipo = tipoRaster(*bytes);
    if (!tipo) return std::nullopt;
    return ImagenMiniatura{std::string(*tipo), std::move(*bytes)};
}

}  // namespace sorvenia::cuenta_local
