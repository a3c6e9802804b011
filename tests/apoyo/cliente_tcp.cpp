/*
 * Implements the test TCP client over one blocking loopback socket. The constructor connects,
 * enviar writes, and leerRespuesta and leerHastaCierre read with deadlines through poll, so a
 * silent server ends in an empty or partial result rather than a hang. Bytes read past one
 * response stay in pendiente_, and the next read uses them first. The free functions build HTTP
 * requests, run a one-shot send-and-read-until-close exchange, and raise the descriptor limit.
 */
#include "cliente_tcp.h"

#include "espera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>

namespace sorvenia::prueba {
namespace {

sockaddr_in direccion(std::uint16_t puerto) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(puerto);
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return d;
}

}  // namespace

// If the socket or the connect fails, fd_ stays -1, so conectado() reports false and enviar on it
// returns false.
ClienteTCP::ClienteTCP(std::uint16_t puerto) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const auto d = direccion(puerto);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&d), sizeof d) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ClienteTCP::~ClienteTCP() {
    if (fd_ >= 0) ::close(fd_);
}

bool ClienteTCP::enviar(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a peer that has already closed return -1 here instead of raising
        // SIGPIPE, which would kill the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Zero or any error other than EINTR ends the send. A partial send loops with the
        // remaining bytes.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ClienteTCP::cerradaPorElServidor() const {
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    // A timeout of 0 means this never blocks. POLLRDHUP reports a peer shutdown even when no data
    // is queued, and any readable byte also counts as a sign of closing.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ClienteTCP::cerrarEscritura() { ::shutdown(fd_, SHUT_WR); }

bool ClienteTCP::recibir(std::chrono::steady_clock::time_point fin) {
    char bloque[65536];
    for (;;) {
        // The remaining time is recomputed on each pass, so EINTR retries never stretch the
        // deadline.
        const auto quedan =
            std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()).count();
        if (quedan <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(quedan));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const ssize_t leidos = ::recv(fd_, bloque, sizeof bloque, 0);
        if (leidos < 0 && errno == EINTR) continue;
        if (leidos <= 0) return false;
        pendiente_.append(bloque, static_cast<std::size_t>(leidos));
        // Returns after one chunk; the caller decides whether it has enough.
        return true;
    }
}

std::string ClienteTCP::leerRespuesta(std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    for (;;) {
        // Example: the blank line starts at index 40 and the head says "Content-Length: 5", so
        // total is 49. Until 49 bytes are buffered, it receives more.
        const std::size_t cabeza = pendiente_.find("\r\n\r\n");
        if (cabeza != std::string::npos) {
            std::size_t largo = 0;
            const std::size_t campo = pendiente_.find("Content-Length: ");
            // Only a field before the blank line counts, so body text cannot fake a length. stoul
            // stops at the CR after the digits.
            if (campo != std::string::npos && campo < cabeza) largo = std::stoul(pendiente_.substr(campo + 16));
            const std::size_t total = cabeza + 4 + largo;
            if (pendiente_.size() >= total) {
                std::string r = pendiente_.substr(0, total);
                pendiente_.erase(0, total);
                return r;
            }
        }
        // On failure, whatever partial bytes arrived stay in pendiente_.
        if (!recibir(fin)) return "";
    }
}

ClienteTCP::Lectura ClienteTCP::leerHastaCierre(std::chrono::milliseconds limite) {
    Lectura r;
    // Starts with the bytes leerRespuesta already buffered. The clear leaves the moved-from string
    // in a defined empty state.
    r.bytes = std::move(pendiente_);
    pendiente_.clear();
    const auto fin = std::chrono::steady_clock::now() + limite;
    char bloque[65536];
    for (;;) {
        const auto quedan =
            std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()).count();
        if (quedan <= 0) return r;
        pollfd p{fd_, POLLIN, 0};
        // A poll timeout or error loops back to the deadline check, which ends the read.
        if (::poll(&p, 1, static_cast<int>(quedan)) <= 0) continue;
        const ssize_t n = ::recv(fd_, bloque, sizeof bloque, 0);
        if (n < 0 && errno == EINTR) continue;
        // recv returning 0 (an orderly close) or an error such as a reset both count as the
        // server's end.
        if (n <= 0) {
            r.fin = true;
            return r;
        }
        r.bytes.append(bloque, static_cast<std::size_t>(n));
    }
}

std::string peticionHTTP(const std::string& metodo, const std::string& ruta, const std::string& cuerpo,
                         const std::vector<std::string>& cabeceras) {
    std::string p = metodo + " " + ruta + " HTTP/1.1\r\n";
    for (const auto& c : cabeceras) p += c + "\r\n";
    // Content-Length is always added, as "0" for an empty body, so the server never waits for a
    // body.
    return p + "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
}

std::string preguntar(std::uint16_t puerto, const std::string& peticion) {
    ClienteTCP cliente(puerto);
    if (!cliente.conectado() || !cliente.enviar(peticion)) return "";
    // holgura scales the ten seconds by the wait factor of espera.h.
    return cliente.leerHastaCierre(holgura(std::chrono::seconds(10))).bytes;
}

void descriptoresPara(std::size_t cuantos) {
    rlimit limite{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limite), 0);
    // Raises the soft limit to at least min(hard, 4096) and never lowers it. Example: soft 1024
    // with hard 524288 becomes 4096; with hard 2048 it becomes 2048, and the check below fails if
    // cuantos is larger.
    limite.rlim_cur = std::max<rlim_t>(limite.rlim_cur, std::min<rlim_t>(limite.rlim_max, 4096));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limite), 0);
    ASSERT_GE(limite.rlim_cur, cuantos);
}

}  // namespace sorvenia::prueba
