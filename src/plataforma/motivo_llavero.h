#pragma once
// Why the system keyring failed, in Spanish, from the GLib error its calls
// give. GDBus and libsecret describe their errors in English ("Timeout was
// reached", "Cannot get secret of a locked object"), and the keyring's
// notice shows the reason as it is, so the reason is chosen by the error's
// domain and code and never copied from its message.

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"

namespace sorvenia {

// The reason as a clause without a final period ("el llavero sigue
// bloqueado..."); a general one for an error it does not know.
std::string motivoDelLlavero(const GError* error);

// The keyring's own window that the user closed without going on: the one
// that asks for the password of a locked keyring, or the one that asks for
// the password of a keyring being made. Its Fallo has the code "desbloqueo"
// or "creacion", and a message that tells to try again.
enum class VentanaLlavero { desbloqueo, creacion };
Fallo falloCancelado(VentanaLlavero ventana);

// The sentence for a Fallo of falloCancelado(), with what to do next
// (`accion`, as "Pulsa «Reintentar»"); nothing for any other Fallo.
std::optional<std::string> cancelacionCon(const Fallo& fallo, std::string_view accion);

}  // namespace sorvenia
