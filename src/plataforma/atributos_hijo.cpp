/*
 * Sets up a spawn attribute set so the child starts in its own process group or new session, with
 * every signal at its default action and none blocked.
 */
#include "plataforma/atributos_hijo.h"

#include <signal.h>

namespace sorvenia {

int grupoPropioSinSenales(AtributosHijo& atributos, bool sesion) {
    sigset_t todas, ninguna;
    sigfillset(&todas);
    sigemptyset(&ninguna);
    const auto grupo = sesion ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    const auto banderas = static_cast<short>(grupo | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (int e = posix_spawnattr_setflags(atributos.get(), banderas)) return e;
    // A group of 0 makes the child's own pid its group id.
    if (!sesion)
        if (int e = posix_spawnattr_setpgroup(atributos.get(), 0)) return e;
    if (int e = posix_spawnattr_setsigdefault(atributos.get(), &todas)) return e;
    return posix_spawnattr_setsigmask(atributos.get(), &ninguna);
}

}  // namespace sorvenia
