#pragma once
// Opening a web address in the user's default browser (the desktop's
// handler for the address's scheme).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvenia::Navegador {

// Runs on the main thread when the program started for a link ends in
// failure: the browser did not open the page after all.
using AlFallar = std::function<void()>;

// Hands `uri` to the default handler of its scheme. False when the system
// has none or could not start it. When its program was started, it is
// watched: should it end in failure (an exit status other than 0, or a
// signal), `alFallar` runs then, whenever that is. Returns at once; main
// thread.
bool abrir(const std::string& uri, AlFallar alFallar = {});

// Why `uri` is not a web link to hand to the browser, as a finished Spanish
// sentence; nothing when it is one: http or https, at most 2,048 bytes,
// valid UTF-8, with no control character (a line feed would start another
// line wherever the link is shown or logged), and nothing that makes it read
// as another address: no bidirectional mark or override, no separator but
// the plain space (a no-break or ideographic space, a line separator), no
// format character (a zero-width space), no mark that draws nothing (the
// combining grapheme joiner, a variation selector) and no blank filler (the
// Hangul fillers, the blank Braille pattern).
std::optional<std::string> enlaceRechazado(std::string_view uri);

using Abridor = std::function<bool(const std::string& uri)>;

// Puts another opener in place (tests: record instead of starting a
// browser; it never reports a later failure); returns the one it replaces.
// An empty one restores the system's.
Abridor usarAbridor(Abridor abridor);

}  // namespace sorvenia::Navegador
