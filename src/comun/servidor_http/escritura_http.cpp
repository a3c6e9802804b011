/*
 * Sends one HTTP response over a non-blocking socket: `empezar` writes the header lines into the
 * caller's buffer and sends them with the text body in one gathered `sendmsg`. Only when bytes
 * remain does it copy the header into `cabeza_` and report `llena`. `seguir` then resumes through
 * `enviarSiguiente`, which finishes the header and text body before handing the body source its
 * remaining length. `escritos_` counts header-plus-text bytes sent and `deFuente_` the source's
 * bytes. `retenida_` marks that the last stop came from the source's own wait, which `espera`
 * reports.
 */
#include "comun/servidor_http/escritura_http.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <utility>

namespace sorvenia::detalle {

EscrituraHTTP::Avance EscrituraHTTP::empezar(int descriptor, RespuestaServidor&& respuesta, bool mantener,
                                             bool sinCuerpo, std::string& cabeza) {
    mantener_ = mantener;
    cuerpo_ = std::move(respuesta.cuerpo);
    fuente_ = std::move(respuesta.fuente);
    // A body source replaces the text body, so any text is dropped and the Content-Length below is
    // the source's length.
    if (fuente_) cuerpo_.clear();
    cabeza.clear();
    agregarCabeceraRespuesta(cabeza, respuesta.estado, fuente_ ? fuente_->largo() : cuerpo_.size(), respuesta.tipo,
                             mantener, respuesta.cabeceras);
    // Cleared only after the header is built, so a HEAD answer still declares the body's length
    // while sending none of it.
    if (sinCuerpo) {
        cuerpo_.clear();
        fuente_.reset();
    }
    escritos_ = deFuente_ = 0;
    retenida_ = false;
    // `escritos_` is zero here, so the whole header and text body are offered; a full socket
    // returns 0, giving `llena` with `movio` false.
    const auto enviados = enviarPartes(descriptor, cabeza);
    if (!enviados) return {Estado::fallida, false};
    escritos_ = *enviados;
    // Finished at once only without a source, since a source's bytes always go through `seguir`; a
    // 120-byte header and 30-byte body with 150 sent ends here.
    if (!fuente_ && escritos_ == cabeza.size() + cuerpo_.size()) return {Estado::escrita, escritos_ > 0};
    // The caller's buffer is shared by the thread, so a copy is kept before reporting `llena`.
    cabeza_ = cabeza;
    return {Estado::llena, escritos_ > 0};
}

EscrituraHTTP::Avance EscrituraHTTP::seguir(int descriptor) {
    retenida_ = false;
    bool movio = false;
    while (!escrito()) {
        const auto movidos = enviarSiguiente(descriptor);
        if (!movidos) return {Estado::fallida, movio};
        // Keeps sending while each send moves bytes, and stops only on zero, failure or
        // completion.
        if (*movidos > 0) {
            movio = true;
            continue;
        }
        // Once header and text are all out, a send that moved nothing is `retenida` only when the
        // source reports a time to wait; otherwise the socket is full.
        retenida_ = escritos_ == cabeza_.size() + cuerpo_.size() && fuente_->espera();
        return {retenida_ ? Estado::retenida : Estado::llena, movio};
    }
    return {Estado::escrita, movio};
}

std::size_t EscrituraHTTP::retenidos() const {
    // Capacity, not size, is counted, since that is the memory the strings hold.
    return cabeza_.capacity() + cuerpo_.capacity() + (fuente_ ? fuente_->retenidos() : 0);
}

std::optional<EscrituraHTTP::Reloj::time_point> EscrituraHTTP::espera() const {
    // Only a stop caused by the source yields a time; a full socket yields none.
    if (!retenida_ || !fuente_) return std::nullopt;
    return fuente_->espera();
}

void EscrituraHTTP::soltar() {
    // Replaced by fresh strings rather than cleared, since `clear` keeps capacity and `retenidos`
    // counts capacity.
    cabeza_ = std::string();
    cuerpo_ = std::string();
    fuente_.reset();  // a file's descriptor closes with it
    retenida_ = false;
}

std::optional<std::size_t> EscrituraHTTP::enviarPartes(int descriptor, std::string_view cabeza) {
    // At most two parts: the unsent tail of the header and the unsent tail of the text body.
    iovec partes[2];
    int cuantas = 0;
    if (escritos_ < cabeza.size())
        partes[cuantas++] = {const_cast<char*>(cabeza.data() + escritos_), cabeza.size() - escritos_};
    // `escritos_` counts header bytes first: with a 100-byte header and `escritos_` 130, the body
    // resumes at its byte 30.
    const std::size_t delCuerpo = escritos_ > cabeza.size() ? escritos_ - cabeza.size() : 0;
    if (delCuerpo < cuerpo_.size()) partes[cuantas++] = {cuerpo_.data() + delCuerpo, cuerpo_.size() - delCuerpo};
    // Nothing is left of either, so the same total is returned, which `enviarSiguiente` reads as
    // zero moved.
    if (cuantas == 0) return escritos_;
    msghdr mensaje{};
    mensaje.msg_iov = partes;
    mensaje.msg_iovlen = static_cast<std::size_t>(cuantas);
    for (;;) {
        // `MSG_NOSIGNAL` keeps a closed peer from raising SIGPIPE; the failure comes back through
        // `errno` instead.
        const ssize_t n = ::sendmsg(descriptor, &mensaje, MSG_NOSIGNAL);
        // Returns the running total, not this send's bytes; callers subtract `escritos_` to get
        // what moved.
        if (n >= 0) return escritos_ + static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        // A full socket is not a failure: the unchanged total means nothing moved.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return escritos_;
        return std::nullopt;
    }
}

std::optional<std::size_t> EscrituraHTTP::enviarSiguiente(int descriptor) {
    if (escritos_ < cabeza_.size() + cuerpo_.size()) {
        const auto enviados = enviarPartes(descriptor, cabeza_);
        if (!enviados) return std::nullopt;
        const std::size_t movidos = *enviados - escritos_;
        escritos_ = *enviados;
        return movidos;
    }
    // Header and text are out, so the source is asked for all it has left, and the bytes it
    // reports advance `deFuente_`.
    const auto movidos = fuente_->enviar(descriptor, fuente_->largo() - deFuente_);
    if (movidos) deFuente_ += *movidos;
    return movidos;
}

bool EscrituraHTTP::escrito() const {
    // Complete once header and text are all sent and, with a source, its count has reached its
    // length.
    return escritos_ == cabeza_.size() + cuerpo_.size() && (!fuente_ || deFuente_ >= fuente_->largo());
}

}  // namespace sorvenia::detalle
