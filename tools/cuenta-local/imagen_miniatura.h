#pragma once
// The picture a stored thumbnail holds, as the thumbnail address serves it.
//
// A thumbnail is kept as the client sent it: a data URL whose type and bytes
// the client chose. The address is answered on the account site's own origin,
// where the sign-in pages live, so what it serves must never be something a
// browser runs: only raster pictures (PNG, JPEG, WebP), and typed by their
// own bytes, never by the type the data URL names ("image/svg+xml" with a
// script, "image/png" over HTML, "image/../text/html").

#include <optional>
#include <string>
#include <string_view>

namespace sorvenia::cuenta_local {

struct ImagenMiniatura {
    std::string tipo;  // "image/png", "image/jpeg" or "image/webp"
    std::string bytes;
};

// The MIME type of a raster picture by its signature: PNG (its 8-byte
// signature), JPEG (FF D8 FF), WebP ("RIFF", a size, "WEBP"); nothing for
// anything else (GIF, SVG, text...).
std::optional<std::string_view> tipoRaster(std::string_view bytes);

// The picture of "data:image/<any>[;…];base64,<data>" when its bytes are
// one of the raster types above; nothing when the text is not such a data
// URL, its base64 is broken, or the bytes are of any other kind.
std::optional<ImagenMiniatura> imagenServible(std::string_view dataURL);

}  // namespace sorvenia::cuenta_local
