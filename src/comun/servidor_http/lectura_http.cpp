#include "comun/servidor_http/lectura_http.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace sorvenia::detalle {

void LecturaHTTP::alEvento(std::uint32_t eventos) {
    if (eventos & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) legible_ = true;
    if (eventos & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) colgado_ = true;
}

std::optional<ssize_t> LecturaHTTP::recibir(int descriptor, std::vector<char>& trozo) {
    for (;;) {
        const ssize_t n = ::recv(descriptor, trozo.data(), trozo.size(), 0);
        // Less than asked for: the socket was emptied, and whatever comes
        // next is reported by the poll set. Unless the peer's end came
        // with these bytes: it is reported only once, so it is read next.
        if (n > 0 && static_cast<std::size_t>(n) < trozo.size() && !colgado_) legible_ = false;
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            legible_ = false;
            return std::nullopt;
        }
        return -1;
    }
}

bool LecturaHTTP::hayEntrada(int descriptor) {
    char byte;
    return ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void LecturaHTTP::leida(const CabecerasLeidas& lista, std::string_view detras) {
    pedido_ = {.leida = true, .mantener = lista.mantener, .sinCuerpo = lista.sinCuerpo};
    if (pedido_.mantener) sobrante_.assign(detras);
    else sobrante_.clear();
}

std::string LecturaHTTP::sobrante() {
    std::string bytes = std::move(sobrante_);
    sobrante_.clear();
    return bytes;
}

}  // namespace sorvenia::detalle
