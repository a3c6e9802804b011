#include "tarvel_mcp/reenviar.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "comun/sistema/sockets_tcp.h"
#include "tarvel_mcp/respuesta_local.h"

namespace sorvenia::puente {
namespace {

using Reloj = std::chrono::steady_clock;

// A tool call may render or wait on the user.
constexpr auto tiempoLimite = std::chrono::seconds(600);

// The one connection of the session to the application's server, kept
// between messages while the server keeps it, so that a message costs no
// connect and close. A socket closed when replaced or at exit.
class Enchufe {
public:
    Enchufe() = default;
    ~Enchufe() { cerrar(); }
    Enchufe(const Enchufe&) = delete;
    Enchufe& operator=(const Enchufe&) = delete;
    int fd() const { return fd_; }
    bool abierto() const { return fd_ >= 0; }
    std::uint16_t puerto() const { return puerto_; }
    const std::string& ruta() const { return ruta_; }
    bool abrir(std::uint16_t puerto, std::string ruta) {
        cerrar();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        puerto_ = puerto;
        ruta_ = std::move(ruta);
        return fd_ >= 0;
    }
    void cerrar() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::uint16_t puerto_ = 0;
    std::string ruta_;
};

// Waits for `eventos` until the deadline; the events that came, or 0.
short esperar(int fd, short eventos, Reloj::time_point plazo) {
    for (;;) {
        const auto falta = std::chrono::ceil<std::chrono::milliseconds>(plazo - Reloj::now()).count();
        if (falta <= 0) return 0;
        pollfd p{fd, eventos, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(falta, 60'000)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n > 0) return p.revents;
    }
}

bool conectar(int fd, std::uint16_t puerto, Reloj::time_point plazo) {
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_port = htons(puerto);
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0) {
        if (errno != EINPROGRESS) return false;
        if ((esperar(fd, POLLOUT, plazo) & POLLOUT) == 0) return false;
        int error = 0;
        socklen_t largo = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &largo) != 0 || error != 0) return false;
    }
    // The port of the connection file is open to every account of the
    // computer: once the application has closed, another account's program
    // may listen there. Its socket gets no byte (the token, a client's tool
    // call): to the client, the application is simply not open.
    return SocketsTCP::extremoRemoto(fd) == SocketsTCP::Extremo::propio;
}

// What one exchange on a connection gave.
struct Intercambio {
    Reenvio reenvio;
    // The connection was found closed before a byte of an answer came: the
    // server never took the message (it closed a connection it had kept
    // idle), so sending it again on a new connection is safe.
    bool cerradaAntes = false;
    bool reutilizable = false;  // the connection can carry the next message
};

// Sends the head and the body while reading whatever answer comes: the
// server may answer (413, say) before the body is all sent, and then stops
// reading it. A failed send ends sending, not the exchange.
Intercambio intercambiar(int fd, std::string_view cabecera, std::string_view cuerpo, Reloj::time_point plazo) {
    LectorRespuesta lector(limiteRespuesta);
    std::size_t enviado = 0;
    const std::size_t total = cabecera.size() + cuerpo.size();
    bool enviando = true;
    bool recibido = false;
    char bloque[65536];
    for (;;) {
        const short listos = esperar(fd, enviando ? POLLIN | POLLOUT : POLLIN, plazo);
        if (listos == 0) return {};
        if (enviando && (listos & (POLLOUT | POLLERR | POLLHUP))) {
            iovec partes[2];
            int n = 0;
            if (enviado < cabecera.size())
                partes[n++] = {const_cast<char*>(cabecera.data() + enviado), cabecera.size() - enviado};
            const std::size_t desdeCuerpo = enviado > cabecera.size() ? enviado - cabecera.size() : 0;
            partes[n++] = {const_cast<char*>(cuerpo.data() + desdeCuerpo), cuerpo.size() - desdeCuerpo};
            msghdr mensaje{};
            mensaje.msg_iov = partes;
            mensaje.msg_iovlen = static_cast<std::size_t>(n);
            const ssize_t escrito = ::sendmsg(fd, &mensaje, MSG_NOSIGNAL);
            if (escrito > 0) enviado += static_cast<std::size_t>(escrito);
            else if (errno == EPIPE || errno == ECONNRESET) return {{}, !recibido && enviado == 0, false};
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) enviando = false;
            if (enviado == total) enviando = false;
        }
        if (listos & (POLLIN | POLLERR | POLLHUP)) {
            const ssize_t leido = ::recv(fd, bloque, sizeof bloque, 0);
            if (leido < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            // A reset, or the end before a whole answer: nothing usable.
            // Before any byte, the server had closed the connection.
            if (leido < 0 || (leido == 0 && !recibido)) return {{}, !recibido, false};
            recibido = true;
            const auto estado = leido > 0 ? lector.agregar({bloque, static_cast<std::size_t>(leido)}) : lector.terminar();
            if (estado == LectorRespuesta::Estado::invalida) return {};
            if (estado == LectorRespuesta::Estado::completa) {
                const bool sigue = leido > 0 && lector.reutilizable() && enviado == total;
                return {resultadoHTTP(lector.codigo(), std::move(lector.cuerpo())), false, sigue};
            }
        }
    }
}

}  // namespace

Reenvio reenviar(std::string_view mensaje) {
    static Enchufe enchufe;
    const auto conexion = ConexionTarvel::leer();
    if (!conexion) return {};
    const auto ruta = rutaDe(*conexion);
    if (!ruta) return {};
    const auto plazo = Reloj::now() + tiempoLimite;
    const std::string cabecera =
        "POST " + *ruta + " HTTP/1.1\r\nHost: " + std::string(SocketsTCP::hostBucle) + ":" +
        std::to_string(conexion->puerto) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(mensaje.size()) +
        "\r\nConnection: keep-alive\r\n\r\n";
    // A restarted application (another port or token) gets a new connection.
    if (enchufe.abierto() && (enchufe.puerto() != conexion->puerto || enchufe.ruta() != *ruta)) enchufe.cerrar();
    // A kept connection the server has meanwhile closed is tried once more
    // on a new one; a new one that fails fails the message, as always.
    for (int intento = 0; intento < 2; ++intento) {
        const bool nueva = !enchufe.abierto();
        if (nueva) {
            if (!enchufe.abrir(conexion->puerto, *ruta) || !conectar(enchufe.fd(), conexion->puerto, plazo)) {
                enchufe.cerrar();
                return {};
            }
            int uno = 1;
            ::setsockopt(enchufe.fd(), IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
        }
        Intercambio r = intercambiar(enchufe.fd(), cabecera, mensaje, plazo);
        if (!r.reutilizable) enchufe.cerrar();
        if (nueva || !r.cerradaAntes) return std::move(r.reenvio);
    }
    return {};
}

}  // namespace sorvenia::puente
