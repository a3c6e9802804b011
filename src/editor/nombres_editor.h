#pragma once
// Names the editor derives from what the user or an agent typed: file and
// folder names, design names and the slugs of web file names. "Characters"
// are user-perceived characters (extended grapheme clusters).

#include <optional>
#include <string>
#include <string_view>

namespace sorvenia {

// The name made fit to stand as a file or folder name ("/" and ":" become
// "-", trimmed, no leading dots, at most 120 characters), or `porDefecto`
// when nothing is left.
std::string nombreSeguro(const std::optional<std::string>& nombre, std::string_view porDefecto);

// A design's name as it is kept and uploaded: valid UTF-8, at most 80
// characters (the name the page and the agents' nombrar allow).
std::string nombreDiseno(std::string_view nombre);

// The lower-case, accent-free, dash-separated stem of a web file name, at
// most 40 characters; empty when the text has no letter or number.
std::string slugWeb(std::string_view texto);

}  // namespace sorvenia
