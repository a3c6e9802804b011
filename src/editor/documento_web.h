#pragma once
// The standalone HTML document around a piece of design HTML, as the
// renderer and the HTML and website exports write it. It needs no display,
// so the website files can be built without one.

#include <string>

namespace sorvenia {

// `html` inside a complete document titled `titulo` (without any '<'),
// with the web fonts linked when `fuentesWeb`, else the local ones. With
// the web fonts, the user's own fonts the HTML names ("fuente://local/")
// are embedded as data.
std::string documentoWeb(const std::string& html, const std::string& titulo, bool fuentesWeb);

// The address the renderer shows design HTML under: its relative URLs (the
// editor's own fonts, "fuentes/<file>") resolve into the application's
// "recurso" scheme, which serves nothing else.
inline constexpr const char* baseRender = "recurso://editor/";

// The document the renderer shows: the local-fonts document with a content
// policy ahead of the design, so that whatever an agent wrote loads only
// pictures, media, styles and fonts (from https, data, and the application's
// own schemes), runs no script, embeds no frame or plug-in, and cannot move
// its base address.
std::string documentoRender(const std::string& html);

}  // namespace sorvenia
