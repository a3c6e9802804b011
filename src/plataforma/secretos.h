#pragma once
// Secrets (keys, tokens, passwords) in the system keyring, through the Secret
// Service (gnome-keyring, KWallet): one secret per service and account,
// under the schema "es.sorvenia.tarvel.Secreto" with the string attributes
// "servicio" and "cuenta".
//
// Every call blocks on D-Bus and may wait for the user to unlock the keyring,
// so none may run on the main thread (its window would freeze): there they
// refuse at once with a Fallo of code "hilo". Callers go through
// enSegundoPlano. A keyring that cannot be reached or refuses is a Fallo of
// code "llavero", never an empty answer or a pretended success; one whose
// password window the user closed is a Fallo of code "desbloqueo" (a locked
// keyring) or "creacion" (a new one), see falloCancelado().
//
// A keyring daemon restarted while the application runs is reached again:
// each call first checks who serves the keyring and, if the service went
// away, tries once more on a fresh connection (servicio_llavero.h).

#include <optional>
#include <string>

#include "plataforma/resultado.h"

namespace sorvenia {

// The secret, or nothing when none is stored for the service and account.
Resultado<std::optional<std::string>> leerSecreto(const std::string& servicio, const std::string& cuenta);

// Stores the secret, replacing the one stored for the service and account in
// the same step: when the keyring refuses, the earlier secret stays. A
// locked keyring is asked to unlock first (its password window).
Hecho guardarSecreto(const std::string& servicio, const std::string& cuenta, const std::string& valor);

// Deletes the secret; one that is not there is already deleted.
Hecho borrarSecreto(const std::string& servicio, const std::string& cuenta);

}  // namespace sorvenia
