#pragma once
// Why the system keyring failed, in Spanish, from the GLib error its calls
// give. GDBus and libsecret describe their errors in English ("Timeout was
// reached", "Cannot get secret of a locked object"), and the keyring's
// notice shows the reason as it is, so the reason is chosen by the error's
// domain and code and never copied from its message.

#include <glib.h>

#include <string>

namespace sorvenia {

// The reason as a clause without a final period ("el llavero sigue
// bloqueado..."); a general one for an error it does not know.
std::string motivoDelLlavero(const GError* error);

}  // namespace sorvenia
