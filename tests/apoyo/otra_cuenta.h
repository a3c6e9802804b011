#pragma once
// Acting as another account of the computer, for tests of what another user
// can reach: a child process that becomes "nobody". Only root can do it;
// tests skip those cases otherwise.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "comun/sistema/sockets_tcp.h"
#include "espera.h"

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

// What a client of the other account got from a server of this user's.
struct LoQueRecibio {
    bool conectada = false;  // the connection was made
    bool cerrada = false;    // the server closed it (end of stream or reset) in time
    std::string bytes;       // everything the server sent it
};

// The other account connects to `direccion`:`puerto` (an IPv4 address such
// as "127.0.0.1", or an IPv6 one such as "::ffff:127.0.0.1"), sends
// `peticion` whole, and reads until the server closes the connection, for
// 10 s at most (times the wait factor).
inline LoQueRecibio pedirComoOtraCuenta(const char* direccion, int puerto, std::string_view peticion) {
    int tubo[2];
    if (::pipe(tubo) != 0) return {};
    const int limite = static_cast<int>(holgura(std::chrono::seconds(10)).count());
    const pid_t hijo = lanzarComoOtraCuenta([&] {
        ::close(tubo[0]);
        sockaddr_storage d{};
        socklen_t largo = sizeof(sockaddr_in);
        auto& v4 = reinterpret_cast<sockaddr_in&>(d);
        auto& v6 = reinterpret_cast<sockaddr_in6&>(d);
        if (::inet_pton(AF_INET, direccion, &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
            v4.sin_port = htons(static_cast<std::uint16_t>(puerto));
        } else if (::inet_pton(AF_INET6, direccion, &v6.sin6_addr) == 1) {
            v6.sin6_family = AF_INET6;
            v6.sin6_port = htons(static_cast<std::uint16_t>(puerto));
            largo = sizeof v6;
        }
        const int s = ::socket(d.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool conectada = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&d), largo) == 0;
        bool cerrada = false;
        std::string recibido;
        if (conectada) {
            for (std::string_view falta = peticion; !falta.empty();) {
                const ssize_t n = ::send(s, falta.data(), falta.size(), MSG_NOSIGNAL);
                if (n <= 0) break;  // closed under it
                falta.remove_prefix(static_cast<std::size_t>(n));
            }
            char bloque[4096];
            for (pollfd p{s, POLLIN, 0}; ::poll(&p, 1, limite) > 0;) {
                const ssize_t n = ::recv(s, bloque, sizeof bloque, 0);
                if (n <= 0) {
                    cerrada = n == 0 || errno != EINTR;
                    if (cerrada) break;
                    continue;
                }
                recibido.append(bloque, static_cast<std::size_t>(n));
            }
        }
        const std::string informe = std::string(conectada ? "1" : "0") + (cerrada ? "1" : "0") + "\n" + recibido;
        return ::write(tubo[1], informe.data(), informe.size()) == static_cast<ssize_t>(informe.size()) ? 0 : 1;
    });
    ::close(tubo[1]);
    std::string informe;
    char bloque[4096];
    for (ssize_t n; (n = ::read(tubo[0], bloque, sizeof bloque)) > 0;)
        informe.append(bloque, static_cast<std::size_t>(n));
    ::close(tubo[0]);
    ::waitpid(hijo, nullptr, 0);
    LoQueRecibio r;
    if (informe.size() < 3) return r;
    r.conectada = informe[0] == '1';
    r.cerrada = informe[1] == '1';
    r.bytes = informe.substr(3);
    return r;
}

// Another account listening on 127.0.0.1:`puerto`, as a program that waits
// where a service of the user's was. For each connection it takes it writes
// "c" to `avisos`, then every byte received on it, then "." once the peer
// has closed: a test sees whether anything came and what it carried. Exits
// 5 when it cannot listen there.
inline pid_t escucharComoOtraCuenta(int puerto, int avisos) {
    return lanzarComoOtraCuenta([puerto, avisos] {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int si = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_port = htons(static_cast<std::uint16_t>(puerto));
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0 || ::listen(s, 16) != 0) return 5;
        for (;;) {
            const int c = ::accept(s, nullptr, nullptr);
            if (c < 0 || ::write(avisos, "c", 1) != 1) continue;
            char bloque[4096];
            for (ssize_t n; (n = ::read(c, bloque, sizeof bloque)) > 0;)
                if (::write(avisos, bloque, static_cast<std::size_t>(n)) != n) break;
            ::close(c);
            if (::write(avisos, ".", 1) != 1) return 6;
        }
    });
}

// What such a listener has reported so far, without waiting.
inline std::string avisosRecibidos(int avisos) {
    ::fcntl(avisos, F_SETFL, ::fcntl(avisos, F_GETFL) | O_NONBLOCK);
    std::string leido;
    char bloque[4096];
    for (ssize_t n; (n = ::read(avisos, bloque, sizeof bloque)) > 0;) leido.append(bloque, static_cast<std::size_t>(n));
    return leido;
}

// Such a listener for a test's scope, on a port of its own: started, and
// waited for until it listens; ended and reaped with the object.
class EscuchaAjena {
public:
    explicit EscuchaAjena(int puerto) : puerto_(puerto) {
        int extremos[2];
        if (::pipe(extremos) != 0) return;
        avisos_ = extremos[0];
        pid_ = escucharComoOtraCuenta(puerto, extremos[1]);
        ::close(extremos[1]);
        const auto fin = std::chrono::steady_clock::now() + holgura(std::chrono::seconds(10));
        while (!escuchando() && std::chrono::steady_clock::now() < fin)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~EscuchaAjena() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (avisos_ >= 0) ::close(avisos_);
    }
    EscuchaAjena(const EscuchaAjena&) = delete;
    EscuchaAjena& operator=(const EscuchaAjena&) = delete;

    int puerto() const { return puerto_; }
    bool escuchando() const { return !SocketsTCP::duenosDeEscucha(puerto_).empty(); }
    // Everything it has reported since it started ("c", the bytes, "." per
    // connection).
    const std::string& recibido() {
        if (avisos_ >= 0) recibido_ += avisosRecibidos(avisos_);
        return recibido_;
    }
    // Whether every connection it took carried nothing.
    bool nadaRecibido() { return recibido().find_first_not_of("c.") == std::string::npos; }
    // Whether the last connection it took has been closed.
    bool conexionCerrada() { return !recibido().empty() && recibido().back() == '.'; }

private:
    int puerto_;
    pid_t pid_ = -1;
    int avisos_ = -1;
    std::string recibido_;
};

}  // namespace sorvenia::prueba
