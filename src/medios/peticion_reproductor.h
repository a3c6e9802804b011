#pragma once
// The video player's door: what to do with the first bytes a local client
// sends the studio's player address. The player (a tool of its own) serves
// a user's whole video project to whoever asks, so every request must carry
// the session's secret, which only the editor page is given: its path
// starts with "/<secret>/" (the page's address is "http://127.0.0.1:P/<secret>/"),
// or its Referer is such an address (the tool's pages name their files by
// absolute paths, "/player.js": those are sent back under the secret).
// Pure: no sockets, so that the fuzz build can feed it any bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvenia::PeticionReproductor {

// The longest request head taken; a longer one is refused.
inline constexpr std::size_t cabeceraMaxima = 32 * 1024;

struct Veredicto {
    enum class Tipo {
        incompleta,  // the head has not ended yet: read more
        reenviar,    // `cabecera` goes to the player, then what followed the head
        responder,   // `cabecera` is the answer to the client (a redirection or a refusal); then close
    };
    Tipo tipo = Tipo::incompleta;
    std::string cabecera;
    // reenviar: how many bytes of the input the head took.
    std::size_t consumidos = 0;
};

// The verdict on the bytes a client has sent so far. A forwarded request
// loses the secret from its path and asks the player to close the
// connection after answering (so that every request of the client comes
// through here again), except a protocol upgrade, which is then piped as it
// goes. A request under the bare secret path is redirected to the folder
// form ("/<secret>" → "/<secret>/"); one whose Referer carries the secret is
// redirected (307) to its path under the secret; anything else, and any
// head that does not read as HTTP/1.x, gets a 403 with no body.
Veredicto vetar(std::string_view recibido, std::string_view secreto);

}  // namespace sorvenia::PeticionReproductor
