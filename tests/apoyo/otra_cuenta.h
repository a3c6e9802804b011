#pragma once
// Acting as another account of the computer, for tests of what another user
// can reach: a child process that becomes "nobody". Only root can do it;
// tests skip those cases otherwise.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvenia::prueba {

inline constexpr uid_t otraCuenta = 65534;

// Starts a child that becomes the other account and exits with what `hacer`
// returns (3 when it could not become it); gives its process number.
// The child is killed when the test process ends, however it ends (a failed
// assertion, a sanitizer's report): one left behind would keep the test
// runner's output open and hold the test until its time-out.
template <typename F>
pid_t lanzarComoOtraCuenta(F hacer) {
    const pid_t padre = ::getpid();
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        if (::setgid(otraCuenta) != 0 || ::setuid(otraCuenta) != 0) ::_exit(3);
        // After the change of account, which clears it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != padre) ::_exit(4);
        ::_exit(hacer());
    }
    return hijo;
}

// The same, waited for: the child's exit status, -1 when it did not exit.
template <typename F>
int comoOtraCuenta(F hacer) {
    int estado = -1;
    ::waitpid(lanzarComoOtraCuenta(hacer), &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

}  // namespace sorvenia::prueba
