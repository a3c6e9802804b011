/*
 * Runs the door as threads. One thread polls the listener together with an eventfd; each accepted
 * connection gets its own thread, which checks the peer's account and reads the head until vetar
 * decides. That thread then answers the client directly, or connects to the player, checks that
 * listener's account too, sends the rewritten head and any extra bytes, and pipes both ways. Every
 * wait also polls parada_: once the destructor writes to it, each wait ends, the acceptor stops,
 * and recoger joins every connection thread.
 */
#include "medios/puerta_reproductor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <system_error>

#include "comun/sistema/sockets_tcp.h"
#include "medios/peticion_reproductor.h"
#include "plataforma/cripto.h"

namespace sorvenia {

// terminada is set by the connection's thread after atender returns, so recoger(false) joins only
// threads that are already finishing.
struct PuertaReproductor::Conexion {
    std::thread hilo;
    std::atomic<bool> terminada{false};
};

namespace {

using Reloj = std::chrono::steady_clock;

// How long a client may take to send its request's head.
constexpr auto plazoCabecera = std::chrono::seconds(30);
// Connections served at once; more are closed as they arrive.
constexpr std::size_t conexionesMaximas = 64;

// Reads errno, so it must be called right after the call that failed, before anything else can
// change errno.
Fallo falloRed(const char* que) {
    return Fallo{std::string("No se ha podido preparar el acceso al reproductor de vídeo (") + que + ": " +
                     std::generic_category().message(errno) + ").",
                 "red"};
}

void sinBloqueo(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The local end (getsockname) when propio is set, the peer otherwise, as an address and port;
// nothing if the system call fails.
std::optional<std::pair<DireccionIP, std::uint16_t>> extremo(int fd, bool propio) {
    sockaddr_storage d{};
    socklen_t largo = sizeof d;
    const int r = propio ? ::getsockname(fd, reinterpret_cast<sockaddr*>(&d), &largo)
                         : ::getpeername(fd, reinterpret_cast<sockaddr*>(&d), &largo);
    if (r != 0) return std::nullopt;
    return direccionDeSocket(reinterpret_cast<const sockaddr*>(&d), largo);
}

// Whether the other end of connection `fd` is a socket of this account.
bool otroExtremoPropio(int fd) {
    const auto yo = extremo(fd, true);
    const auto otro = extremo(fd, false);
    if (!yo || !otro) return false;
    const auto dueno = SocketsTCP::duenoDelPar(yo->first, yo->second, otro->first, otro->second);
    // An owner that cannot be found counts as another account's, and the connection is dropped.
    return dueno && *dueno == ::geteuid();
}

// Waits until `fd` is ready for `eventos`, the door closes or `hasta`
// passes; true only in the first case.
bool esperar(int fd, short eventos, int parada, Reloj::time_point hasta) {
    for (;;) {
        // The time left is recomputed on each pass, so EINTR or a 60-second wake-up never
        // stretches the deadline; a timeout loops back here and returns false.
        const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - Reloj::now()).count();
        if (queda <= 0) return false;
        pollfd p[2] = {{fd, eventos, 0}, {parada, POLLIN, 0}};
        const int r = ::poll(p, 2, static_cast<int>(std::min<long long>(queda, 60'000)));
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        // parada is checked first: once the door is closing, a ready fd no longer counts.
        if (p[1].revents) return false;
        if (p[0].revents) return true;
    }
}

// Each call has its own 30-second deadline. MSG_NOSIGNAL makes a closed peer an error instead of
// SIGPIPE, and a send that returns 0 ends the write as a failure.
bool escribirTodo(int fd, std::string_view datos, int parada) {
    const auto hasta = Reloj::now() + plazoCabecera;
    while (!datos.empty()) {
        const ssize_t n = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
        if (n > 0) {
            datos.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && esperar(fd, POLLOUT, parada, hasta)) continue;
        return false;
    }
    return true;
}

// Both ways between the client (`a`) and the player (`b`) until the
// player has finished sending and all it sent is delivered (a client's
// finish is passed on to the player), or the door closes.
void bombear(int a, int b, int parada) {
    // sentidos[0] carries client to player and sentidos[1] carries player to client. A direction
    // reads again only once its pending chunk is fully sent, so at most one chunk per direction is
    // held while a slow side catches up.
    struct Sentido {
        int de, hacia;
        std::string pendiente;
        bool abierto = true;
    } sentidos[2] = {{a, b, {}, true}, {b, a, {}, true}};
    // One buffer serves both directions, because each read is copied into its pending chunk at
    // once.
    char trozo[64 * 1024];
    for (;;) {
        // The end comes only from the player's side: a client that stops sending still gets
        // everything the player sends.
        if (!sentidos[1].abierto && sentidos[1].pendiente.empty()) return;
        pollfd p[3] = {{parada, POLLIN, 0}, {a, 0, 0}, {b, 0, 0}};
        for (auto& s : sentidos) {
            auto& origen = s.de == a ? p[1] : p[2];
            auto& destino = s.hacia == a ? p[1] : p[2];
            if (s.abierto && s.pendiente.empty()) origen.events |= POLLIN;
            if (!s.pendiente.empty()) destino.events |= POLLOUT;
        }
        // No timeout: only parada, a poll error or a failed send ends an idle pipe.
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[0].revents) return;
        for (auto& s : sentidos) {
            const auto& origen = s.de == a ? p[1] : p[2];
            const auto& destino = s.hacia == a ? p[1] : p[2];
            // POLLHUP and POLLERR also lead to a recv, which then reports the end or the error.
            if (s.abierto && s.pendiente.empty() && (origen.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(s.de, trozo, sizeof trozo, 0);
                if (n > 0) {
                    s.pendiente.assign(trozo, static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    // On end or error, the write half of the other socket is shut, so the far side
                    // sees the same end.
                    s.abierto = false;
                    ::shutdown(s.hacia, SHUT_WR);
                }
            }
            if (!s.pendiente.empty() && (destino.revents & (POLLOUT | POLLERR | POLLHUP))) {
                const ssize_t n = ::send(s.hacia, s.pendiente.data(), s.pendiente.size(), MSG_NOSIGNAL);
                if (n > 0)
                    s.pendiente.erase(0, static_cast<std::size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return;
            }
        }
    }
}

}  // namespace

Resultado<std::string> PuertaReproductor::secretoNuevo() {
    // 16 random bytes, two hex digits each.
    auto bytes = bytesAleatorios(16);
    if (!bytes) return bytes.fallo();
    return hex(*bytes);
}

Resultado<std::unique_ptr<PuertaReproductor>> PuertaReproductor::abrir(DireccionIP destino, int puertoDestino,
                                                                       std::string secreto) {
    if (secreto.empty()) return Fallo{"El acceso al reproductor de vídeo necesita una clave.", "clave"};
    Descriptor escucha(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!escucha.abierto()) return falloRed("socket");
    sockaddr_in d{};
    // d is zeroed, so the port is 0 and the kernel picks one; getsockname below reads it back into
    // d.
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof d;
    if (::bind(escucha.fd(), reinterpret_cast<sockaddr*>(&d), largo) != 0) return falloRed("bind");
    if (::listen(escucha.fd(), 64) != 0) return falloRed("listen");
    if (::getsockname(escucha.fd(), reinterpret_cast<sockaddr*>(&d), &largo) != 0) return falloRed("getsockname");
    // Non-blocking, so an accept4 after poll does not block if the client went away in between.
    sinBloqueo(escucha.fd());
    Descriptor parada(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!parada.abierto()) return falloRed("eventfd");
    auto puerta = std::make_unique<PuertaReproductor>(Llave{}, std::move(escucha), ntohs(d.sin_port), destino,
                                                      puertoDestino, std::move(secreto), std::move(parada));
    // The thread gets the raw pointer; the object stays where make_unique put it while the
    // unique_ptr itself is moved out.
    puerta->aceptador_ = std::thread([p = puerta.get()] { p->aceptar(); });
    return puerta;
}

PuertaReproductor::PuertaReproductor(Llave, Descriptor escucha, int puerto, DireccionIP destino, int puertoDestino,
                                     std::string secreto, Descriptor parada)
    : escucha_(std::move(escucha)),
      puerto_(puerto),
      destino_(destino),
      puertoDestino_(puertoDestino),
      secreto_(std::move(secreto)),
      parada_(std::move(parada)) {}

PuertaReproductor::~PuertaReproductor() {
    const std::uint64_t uno = 1;
    // The eventfd is never read, so it stays readable and wakes every wait of every thread at
    // once.
    [[maybe_unused]] const auto escrito = ::write(parada_.fd(), &uno, sizeof uno);
    // The acceptor is joined first, so no new connection can be added while recoger(true) joins
    // the rest.
    if (aceptador_.joinable()) aceptador_.join();
    recoger(true);
}

std::string PuertaReproductor::url() const { return SocketsTCP::urlBucle(puerto_, "/" + secreto_ + "/"); }

// Connections are moved out under the lock and joined outside it, so the acceptor never waits on
// mutex_ behind a thread that is still piping.
void PuertaReproductor::recoger(bool todas) {
    std::list<std::unique_ptr<Conexion>> acabadas;
    {
        const std::lock_guard bloqueo(mutex_);
        for (auto it = conexiones_.begin(); it != conexiones_.end();) {
            if (todas || (*it)->terminada) {
                acabadas.push_back(std::move(*it));
                it = conexiones_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : acabadas) c->hilo.join();
}

void PuertaReproductor::aceptar() {
    for (;;) {
        pollfd p[2] = {{escucha_.fd(), POLLIN, 0}, {parada_.fd(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (!p[0].revents) continue;
        const int cliente = ::accept4(escucha_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // A failed accept only skips this turn; the loop polls again.
        if (cliente < 0) continue;
        // Finished connections are collected before counting, so they free their slots for this
        // client.
        recoger(false);
        const std::lock_guard bloqueo(mutex_);
        if (conexiones_.size() >= conexionesMaximas) {
            ::close(cliente);
            continue;
        }
        auto& c = conexiones_.emplace_back(std::make_unique<Conexion>());
        // The pointer to terminada remains valid because the Conexion lives in its own allocation
        // until recoger has joined this thread.
        c->hilo = std::thread([this, cliente, hecho = &c->terminada] {
            atender(cliente);
            *hecho = true;
        });
    }
}

void PuertaReproductor::atender(int fd) const {
    const Descriptor cliente(fd);
    // Another account of this computer gets nothing, not even an answer.
    if (!otroExtremoPropio(cliente.fd())) return;

    std::string recibido;
    PeticionReproductor::Veredicto veredicto;
    const auto hasta = Reloj::now() + plazoCabecera;
    char trozo[8192];
    for (;;) {
        // The first pass sees an empty buffer, which is incompleta. Each pass parses everything
        // received so far; a head that reaches 32 KiB without ending is refused.
        veredicto = PeticionReproductor::vetar(recibido, secreto_);
        if (veredicto.tipo != PeticionReproductor::Veredicto::Tipo::incompleta) break;
        // The 30 seconds cover the whole head, not each read.
        if (!esperar(cliente.fd(), POLLIN, parada_.fd(), hasta)) return;
        const ssize_t n = ::recv(cliente.fd(), trozo, sizeof trozo, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
        if (n > 0) recibido.append(trozo, static_cast<std::size_t>(n));
    }
    if (veredicto.tipo == PeticionReproductor::Veredicto::Tipo::responder) {
        // The write half is shut after the answer, so the client reads it to the end before the
        // close.
        escribirTodo(cliente.fd(), veredicto.cabecera, parada_.fd());
        ::shutdown(cliente.fd(), SHUT_WR);
        // What the client still sends is read and dropped for a moment, so
        // that closing does not reset the connection before it reads the answer.
        const auto breve = Reloj::now() + std::chrono::seconds(2);
        while (esperar(cliente.fd(), POLLIN, parada_.fd(), breve) && ::recv(cliente.fd(), trozo, sizeof trozo, 0) > 0) {
        }
        return;
    }

    const bool seis = !destino_.esV4();
    // A blocking socket, so connect completes here; it becomes non-blocking only after the owner
    // check.
    const Descriptor jugador(::socket(seis ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!jugador.abierto()) return;
    sockaddr_storage d{};
    socklen_t largo = 0;
    if (seis) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(d);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(puertoDestino_));
        std::memcpy(&v6.sin6_addr, destino_.bytes.data(), 16);
        largo = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(d);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(puertoDestino_));
        v4.sin_addr.s_addr = htonl(destino_.comoV4());
        largo = sizeof v4;
    }
    if (::connect(jugador.fd(), reinterpret_cast<const sockaddr*>(&d), largo) != 0) return;
    // The listener answering there is still one of this account's (the
    // player's own was checked when it started; it may have ended since).
    if (!otroExtremoPropio(jugador.fd())) return;
    sinBloqueo(jugador.fd());
    // The bytes after the head, such as the start of a body, follow the rewritten head unchanged.
    if (!escribirTodo(jugador.fd(), veredicto.cabecera, parada_.fd()) ||
        !escribirTodo(jugador.fd(), std::string_view(recibido).substr(veredicto.consumidos), parada_.fd()))
        return;
    bombear(cliente.fd(), jugador.fd(), parada_.fd());
}

bool PuertaReproductor::esDeEsteOrdenador(const DireccionIP& ip) { return SocketsTCP::esBucle(ip); }

}  // namespace sorvenia
