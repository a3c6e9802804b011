/*
 * Sends at most one byte per call, from a non-blocking socket. Between bytes it reports through
 * espera() when the next one is due, so the server's timer can call it again.
 */
#include "cuerpo_goteado.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace sorvenia::prueba {

CuerpoGoteado::CuerpoGoteado(std::string bytes, std::chrono::milliseconds pausa)
    : bytes_(std::move(bytes)), pausa_(pausa) {}

std::optional<std::size_t> CuerpoGoteado::enviar(int destino, std::size_t hasta) {
    // Cleared on every call, so espera() reports only a hold-back made by this call.
    esperando_ = false;
    if (hasta == 0 || enviados_ >= bytes_.size()) return 0;
    const auto ahora = Reloj::now();
    // proximo_ starts at the clock's epoch, so the first byte goes at once.
    if (ahora < proximo_) {
        esperando_ = true;
        return 0;
    }
    for (;;) {
        const ssize_t n = ::send(destino, bytes_.data() + enviados_, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == 1) {
            ++enviados_;
            proximo_ = ahora + pausa_;
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket is not a pause: espera() stays empty, and the socket's readiness brings
        // the next call.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return std::nullopt;
    }
}

std::optional<FuenteCuerpo::Reloj::time_point> CuerpoGoteado::espera() const {
    if (!esperando_) return std::nullopt;
    return proximo_;
}

}  // namespace sorvenia::prueba
