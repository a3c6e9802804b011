#include "comun/servidor_http/conexion_http.h"

#include <asio/post.hpp>

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include "comun/servidor_http/motor_http.h"

namespace sorvenia::detalle {

ConexionHTTP::ConexionHTTP(HiloHTTP& hilo, int descriptor, std::uint64_t numero)
    : motor_(hilo.motor),
      hilo_(hilo),
      descriptor_(descriptor),
      numero_(numero),
      reloj_(hilo.contexto),
      lector_(motor_.medidas) {}

// Reads and writes are done by hand on the non-blocking descriptor, reads
// into its thread's one receive buffer: an idle connection holds no buffer
// of its own. A client usually sends its whole request right after
// connecting, and it is usually there already: read, answered and closed
// at once, such a connection never costs a wait, a timer or a place in the
// thread's poll set: those come only when it has to wait.
void ConexionHTTP::empezar() {
    plazoDesdeAhora(motor_.limites.inactividad);
    esperaLeer_ = true;
    alPoderLeer();
}

ConexionHTTP::~ConexionHTTP() {
    if (fase_ != Fase::cerrada) ::close(descriptor_);
}

// Joins for reading and writing alike, edge-triggered, once: waiting for
// the next request or for room to write never changes the poll set again.
bool ConexionHTTP::registrar() {
    if (registrada_) return true;
    if (!hilo_.sondeo.is_open()) return false;
    epoll_event evento{};
    evento.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    evento.data.u64 = numero_;
    registrada_ = ::epoll_ctl(hilo_.sondeo.native_handle(), EPOLL_CTL_ADD, descriptor_, &evento) == 0;
    return registrada_;
}

void ConexionHTTP::plazoDesdeAhora(std::chrono::milliseconds duracion) { plazo_ = Reloj::now() + duracion; }

// While the header block is incomplete, its total time limit counts as well
// as the idle one, from the request's first byte. A kept-alive connection
// waiting for its next request has only its rest limit. A dripping answer
// wakes for its next byte.
ConexionHTTP::Reloj::time_point ConexionHTTP::limite() const {
    if (fase_ == Fase::leyendo && !enReposo_ && !lector_.cabeceraCompleta())
        return std::min(plazo_, inicioPeticion_ + motor_.limites.cabecera);
    if (goteando()) return proximoByte_;
    return plazo_;
}

double ConexionHTTP::ritmo(Reloj::time_point ahora) const {
    const std::chrono::duration<double> edad =
        std::max<Reloj::duration>(ahora - aceptada_, std::chrono::milliseconds(1));
    return static_cast<double>(recibidos_.load(std::memory_order_relaxed)) / edad.count();
}

// One timer per connection watches the deadline of the current phase. The
// deadline moves with every request, the timer does not: a wait that ends
// no later than the deadline is left alone, and when it ends it looks again
// and waits on for the rest. Only a deadline earlier than the wait's end
// arms the timer anew, which cancels the wait in progress.
void ConexionHTTP::vigilar() {
    const auto hasta = limite();
    if (armado_ && *armado_ <= hasta) return;
    armado_ = hasta;
    reloj_.expires_at(hasta);
    reloj_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        // Cancelled: whoever armed it again or closed keeps watch.
        if (error) return;
        self->armado_.reset();
        if (self->fase_ == Fase::cerrada) return;
        // The handler and its check are waited for without a time limit.
        if (self->fase_ == Fase::respondiendo || self->fase_ == Fase::comprobando) return;
        if (Reloj::now() >= self->limite()) self->alPlazo();
        else self->vigilar();  // the deadline moved meanwhile
    });
}

void ConexionHTTP::alPlazo() {
    if (!goteando()) return cerrar();
    ++permitidos_;
    proximoByte_ += goteo_;
    seguirEscribiendo();
}

void ConexionHTTP::alEvento(std::uint32_t eventos) {
    if (eventos & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) legible_ = true;
    if (eventos & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) colgado_ = true;
    if (esperaEscribir_ && (eventos & (EPOLLOUT | EPOLLHUP | EPOLLERR))) {
        esperaEscribir_ = false;
        seguirEscribiendo();
    }
    if (esperaLeer_ && legible_) alPoderLeer();
}

// Read at once when bytes may be waiting already, on a later turn of the
// I/O thread so that a long run of them does not nest calls; otherwise
// when the poll set reports the next ones.
void ConexionHTTP::esperarLectura() {
    if (!registrar()) return cerrar();
    esperaLeer_ = true;
    if (legible_) asio::post(hilo_.contexto, [self = shared_from_this()] { self->alPoderLeer(); });
}

void ConexionHTTP::leer() {
    vigilar();
    esperarLectura();
}

// What one receive into the thread's buffer gave: bytes, 0 at the end of
// the input, -1 on a failure, and nothing when no byte is there yet.
std::optional<ssize_t> ConexionHTTP::recibir() {
    for (;;) {
        const ssize_t n = ::recv(descriptor_, hilo_.trozo.data(), hilo_.trozo.size(), 0);
        // Less than asked for: the socket was emptied, and whatever comes
        // next is reported by the poll set. Unless the peer's end came
        // with these bytes: it is reported only once, so it is read next.
        if (n > 0 && static_cast<std::size_t>(n) < hilo_.trozo.size() && !colgado_) legible_ = false;
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            legible_ = false;
            return std::nullopt;
        }
        return -1;
    }
}

// Once the descriptor may be read: a receive of the request, or of what the
// client still sends after an answer that closes.
void ConexionHTTP::alPoderLeer() {
    if (!esperaLeer_) return;
    esperaLeer_ = false;
    if (fase_ == Fase::escurriendo) return escurrir();
    if (fase_ != Fase::leyendo) return;
    const auto cuantos = recibir();
    if (!cuantos) return leer();
    // The peer stopped sending, or failed, before its request was complete:
    // nothing to answer.
    if (*cuantos <= 0) return cerrar();
    recibido(static_cast<std::size_t>(*cuantos));
}

void ConexionHTTP::recibido(std::size_t cuantos) {
    const auto ahora = Reloj::now();
    ultimaActividad_.store(ahora.time_since_epoch().count(), std::memory_order_relaxed);
    if (enReposo_) {
        enReposo_ = false;
        inicioPeticion_ = ahora;
    }
    // Written by this thread only: no read-modify-write needed.
    recibidos_.store(recibidos_.load(std::memory_order_relaxed) + cuantos, std::memory_order_relaxed);
    plazoDesdeAhora(motor_.limites.inactividad);
    tratar(std::string_view(hilo_.trozo.data(), cuantos));
}

void ConexionHTTP::tratar(std::string_view bytes) {
    // Nothing held yet and the whole request in these bytes, as it nearly
    // always is: read where it lies, never copied into a buffer of its own.
    if (lector_.capacidad() == 0) {
        if (const auto vista = peticionEnTrozo(bytes, motor_.medidas))
            return completa(vista->cabecera, vista->cuerpo, bytes.substr(vista->largo));
    }
    // A refusal is known before any of the bytes is held or counted.
    if (auto rechazo = lector_.rechazo(bytes)) return seguir(*rechazo);
    const std::size_t tras = lector_.capacidadTras(bytes.size());
    if (!reservarLectura(tras)) return cederMemoria();
    auto estado = lector_.agregar(bytes);
    // The reservation was the capacity the buffer grows to; a refusal
    // before growing holds less. A count only ever grows through the
    // reservation, and is left alone when the bytes were claimed meanwhile.
    if (lector_.capacidad() < tras) contarRetenidos(tras, lector_.capacidad());
    seguir(std::move(estado));
}

void ConexionHTTP::seguir(EstadoLectura&& estado) {
    if (auto* peticion = std::get_if<PeticionCompleta>(&estado)) {
        // Up to the request's limit: not kept while the handler takes its
        // time.
        const std::string sobra(lector_.restante());
        soltarLector();
        return completa(peticion->cabecera, peticion->cuerpo, sobra, peticion);
    }
    if (std::holds_alternative<CabeceraLista>(estado)) return comprobar();
    if (const auto* rechazo = std::get_if<Rechazada>(&estado)) {
        soltarLector();
        if (!tomarPlaza()) return;
        return rechazar(rechazo->estado);
    }
    leer();
}

// The check holds the connection's place as an answer does: its request
// has reached the server. Nothing is read meanwhile.
void ConexionHTTP::comprobar() {
    if (!tomarPlaza()) return;
    fase_ = Fase::comprobando;
    asio::post(motor_.piscina, [self = shared_from_this(), cabecera = lector_.cabecera()] {
        Admision admision = Admitida{};
        try {
            admision = self->motor_.manejador->comprobar(cabecera, leerCabeceras(cabecera));
        } catch (...) {
            return self->abandonar();
        }
        asio::post(self->hilo_.contexto,
                   [self, admision = std::move(admision)]() mutable { self->admitida(std::move(admision)); });
    });
}

// Admitted, the connection reads its body as it read its header block: it
// may give its place up again, or its bytes, as any connection reading.
void ConexionHTTP::admitida(Admision&& admision) {
    if (fase_ != Fase::comprobando) return;
    const std::string cabecera = lector_.cabecera();
    const CabecerasLeidas lista = leerCabeceras(cabecera);
    sinCuerpo_ = lista.sinCuerpo;
    if (auto* respuesta = std::get_if<RespuestaServidor>(&admision)) {
        soltarLector();
        fase_ = Fase::respondiendo;
        return escribir(std::move(*respuesta));
    }
    auto estado = lector_.admitir(std::get<Admitida>(admision).cuerpoMaximo);
    if (std::holds_alternative<Incompleta>(estado) && lista.continuar && !continuar()) return cerrar();
    fase_ = Fase::leyendo;
    plazoDesdeAhora(motor_.limites.inactividad);
    plaza_.store(Plaza::leyendo, std::memory_order_release);
    motor_.avisarEscucha();
    seguir(std::move(estado));
}

// Sent in one piece: nothing of this request was written yet, so the
// socket's buffer is empty and takes these few bytes at once.
bool ConexionHTTP::continuar() {
    constexpr std::string_view interina = "HTTP/1.1 100 Continue\r\n\r\n";
    for (;;) {
        const ssize_t n = ::send(descriptor_, interina.data(), interina.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(interina.size());
    }
}

// Reading stops here until the answer is written. What came behind the
// request (at most one receive) waits for it, and is only ever read if the
// connection stays open.
void ConexionHTTP::completa(std::string_view cabecera, std::string_view cuerpo, std::string_view detras,
                            PeticionCompleta* propia) {
    if (!tomarPlaza()) return;
    const CabecerasLeidas lista = leerCabeceras(cabecera);
    pideMantener_ = lista.mantener;
    sinCuerpo_ = lista.sinCuerpo;
    if (pideMantener_) sobrante_.assign(detras);
    else sobrante_.clear();
    fase_ = Fase::respondiendo;
    leida_ = true;
    motor_.manejador->atender(Respondedor(shared_from_this()), PeticionLeida{cabecera, lista, cuerpo, propia});
}

// A claim on the place refuses the room. Made while nothing of a request
// was held, it gives way: these bytes begin one. Made while part of one was
// held, it stands: a slow sender gives its place up as asked.
bool ConexionHTTP::reservarLectura(std::size_t tras) {
    if (motor_.reservar(*this, tras)) return true;
    if (lector_.capacidad() != 0 || !cediendo()) return false;
    conservarPlaza(Plaza::leyendo);
    return motor_.reservar(*this, tras);
}

void ConexionHTTP::cederMemoria() {
    if (cediendo()) return cerrar();  // a slow sender whose place was claimed
    if (!tomarPlaza()) return;
    soltarLector();
    rechazar(estadoSinSitio);
}

bool ConexionHTTP::tomarPlaza() {
    Plaza esperada = Plaza::leyendo;
    if (plaza_.compare_exchange_strong(esperada, Plaza::ocupada, std::memory_order_acq_rel)) return true;
    if (esperada == Plaza::desalojada) {
        conservarPlaza(Plaza::ocupada);
        return true;
    }
    atenderReclamo();
    return false;
}

// Only this thread moves a connection out of `desalojada`, so the store
// cannot undo another claim. The listener then looks for another place.
void ConexionHTTP::conservarPlaza(Plaza hacia) {
    plaza_.store(hacia, std::memory_order_release);
    motor_.avisarEscucha();
}

bool ConexionHTTP::hayEntrada() const {
    char byte;
    return ::recv(descriptor_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool ConexionHTTP::reclamar(Reclamo reclamo) {
    const Plaza desde = reclamo == Reclamo::escurrida ? Plaza::escurriendo : Plaza::leyendo;
    const Plaza hacia = reclamo == Reclamo::memoria ? Plaza::sinSitio : Plaza::desalojada;
    Plaza esperada = desde;
    if (!plaza_.compare_exchange_strong(esperada, hacia, std::memory_order_acq_rel)) return false;
    // Counted out now, so that whoever claimed can go on at once.
    if (reclamo == Reclamo::escurrida) motor_.escurriendo.fetch_sub(1);
    if (reclamo == Reclamo::memoria) motor_.contar(retenidos_.exchange(0), 0);
    asio::post(hilo_.contexto, [self = shared_from_this()] { self->atenderReclamo(); });
    return true;
}

bool ConexionHTTP::contarRetenidos(std::size_t antes, std::size_t despues) {
    if (!retenidos_.compare_exchange_strong(antes, despues)) return false;
    motor_.contar(antes, despues);
    return true;
}

void ConexionHTTP::atenderReclamo() {
    if (fase_ == Fase::cerrada) return;
    switch (plaza_.load(std::memory_order_acquire)) {
        case Plaza::desalojada:
            // Checked here, where the connection is read: nothing can
            // arrive unseen between this look and a receive of this thread.
            // What comes between it and the close is the client's own race
            // with the end it is about to read, as on any idle connection.
            if (fase_ == Fase::leyendo && lector_.capacidad() == 0 && (!sobrante_.empty() || hayEntrada())) {
                // Active now, though not read yet: not the idlest any more.
                ultimaActividad_.store(Reloj::now().time_since_epoch().count(), std::memory_order_relaxed);
                return conservarPlaza(Plaza::leyendo);
            }
            return cerrar();
        case Plaza::sinSitio:
            if (fase_ != Fase::leyendo) return;
            plaza_.store(Plaza::ocupada, std::memory_order_release);
            soltarLector();
            return rechazar(estadoSinSitio);
        default: return;
    }
}

void ConexionHTTP::descontar(Plaza antes) {
    switch (antes) {
        case Plaza::leyendo:
        case Plaza::ocupada:
        case Plaza::desalojada:
        case Plaza::sinSitio: motor_.soltarPlaza(); return;
        case Plaza::escurriendo: motor_.escurriendo.fetch_sub(1); return;
        default: return;
    }
}

// Only a success keeps the connection: after a refusal the client is
// told to start afresh. While new clients wait for a place, a kept
// connection ends with this response, which says so: its client knows
// before sending another request, so none is ever cut.
void ConexionHTTP::responderYa(RespuestaServidor&& respuesta) {
    const bool mantener = pideMantener_ && respuesta.estado.starts_with('2') && !motor_.esperan.load();
    escribir(std::move(respuesta), mantener);
}

void ConexionHTTP::rechazar(std::string_view estado) { escribir(motor_.manejador->rechazo(estado)); }

void ConexionHTTP::enviar(RespuestaServidor respuesta) {
    asio::post(hilo_.contexto, [self = shared_from_this(), respuesta = std::move(respuesta)]() mutable {
        self->responderYa(std::move(respuesta));
    });
}

void ConexionHTTP::abandonar() {
    asio::post(hilo_.contexto, [self = shared_from_this()] { self->cerrar(); });
}

// Header lines and body go out in one send, the body from where it was
// made. Most answers fit in the socket's buffer: written at once, the
// connection counts as answered right away instead of after another turn
// of the I/O thread, which under load lags behind clients already gone. The
// answer to a HEAD states its body's length and leaves the body out; a
// dripping one goes out as far as its timer has let it.
void ConexionHTTP::escribir(RespuestaServidor&& respuesta, bool mantener) {
    if (fase_ == Fase::cerrada || fase_ == Fase::escribiendo || fase_ == Fase::escurriendo) return;
    fase_ = Fase::escribiendo;
    mantener_ = mantener;
    cuerpo_ = std::move(respuesta.cuerpo);
    hilo_.cabeza.clear();
    agregarCabeceraRespuesta(hilo_.cabeza, respuesta.estado, cuerpo_.size(), respuesta.tipo, mantener,
                             respuesta.cabeceras);
    if (sinCuerpo_) cuerpo_.clear();
    escritos_ = 0;
    bloqueada_ = false;
    goteo_ = cuerpo_.empty() ? std::chrono::milliseconds(0) : respuesta.goteo;
    permitidos_ = goteo_.count() > 0 ? hilo_.cabeza.size() + 1 : SIZE_MAX;
    proximoByte_ = Reloj::now() + goteo_;
    const auto enviados = enviarPartes(hilo_.cabeza);
    if (!enviados) return cerrar();
    escritos_ = *enviados;
    if (escritos_ == hilo_.cabeza.size() + cuerpo_.size()) return terminarEscritura();
    cabeza_ = hilo_.cabeza;
    seguirEscribiendo();
}

// What one send of the rest of `cabeza` and the body took; nothing on a
// failure other than a full socket.
std::optional<std::size_t> ConexionHTTP::enviarPartes(std::string_view cabeza) {
    const std::size_t hasta = std::min(cabeza.size() + cuerpo_.size(), permitidos_);
    const std::size_t deCabeza = std::min(cabeza.size(), hasta);
    iovec partes[2];
    int cuantas = 0;
    if (escritos_ < deCabeza) partes[cuantas++] = {const_cast<char*>(cabeza.data() + escritos_), deCabeza - escritos_};
    const std::size_t delCuerpo = escritos_ > cabeza.size() ? escritos_ - cabeza.size() : 0;
    const std::size_t cuerpoHasta = hasta - deCabeza;
    if (delCuerpo < cuerpoHasta) partes[cuantas++] = {cuerpo_.data() + delCuerpo, cuerpoHasta - delCuerpo};
    if (cuantas == 0) return escritos_;
    msghdr mensaje{};
    mensaje.msg_iov = partes;
    mensaje.msg_iovlen = static_cast<std::size_t>(cuantas);
    for (;;) {
        const ssize_t n = ::sendmsg(descriptor_, &mensaje, MSG_NOSIGNAL);
        if (n >= 0) return escritos_ + static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return escritos_;
        return std::nullopt;
    }
}

void ConexionHTTP::seguirEscribiendo() {
    if (fase_ != Fase::escribiendo) return;
    const std::size_t total = cabeza_.size() + cuerpo_.size();
    while (escritos_ < total) {
        // A dripping answer waits for its timer to let the next byte go.
        if (escritos_ >= permitidos_) return vigilar();
        const std::size_t antes = escritos_;
        const auto enviados = enviarPartes(cabeza_);
        if (!enviados) return cerrar();
        escritos_ = *enviados;
        if (escritos_ > antes) continue;
        // The client takes the rest within the idle limit, counted from
        // when the socket first filled.
        if (!bloqueada_) {
            if (!registrar()) return cerrar();
            bloqueada_ = true;
            plazoDesdeAhora(motor_.limites.inactividad);
        } else if (goteo_.count() > 0) {
            plazoDesdeAhora(motor_.limites.inactividad);  // a drip fills it only now and then
        }
        esperaEscribir_ = true;
        return vigilar();
    }
    terminarEscritura();
}

void ConexionHTTP::terminarEscritura() {
    cabeza_ = std::string();
    cuerpo_ = std::string();
    alEscribir();
}

// Closing a socket that still holds unread input resets the connection, and
// the peer may then lose the response it has not read yet (a client still
// sending a body too large to take is the usual case). So: end our side,
// read and throw away what still comes, and close at its end or after a
// short while. A client whose whole request was read and that has sent
// nothing more has nothing left to send: that connection closes at once,
// which sends the response and an orderly end, and frees its place.
void ConexionHTTP::alEscribir() {
    if (fase_ != Fase::escribiendo) return;
    if (mantener_) return reanudar();
    int pendientes = 0;
    if (leida_ && ::ioctl(descriptor_, FIONREAD, &pendientes) == 0 && pendientes == 0) return cerrar();
    ::shutdown(descriptor_, SHUT_WR);
    fase_ = Fase::escurriendo;
    plazoDesdeAhora(motor_.limites.escurrir);
    // Counted among the draining before it can be claimed as one, then
    // out of the places.
    finEscurrir_.store(plazo_.time_since_epoch().count(), std::memory_order_relaxed);
    motor_.escurriendo.fetch_add(1);
    plaza_.store(Plaza::escurriendo, std::memory_order_release);
    motor_.soltarPlaza();
    vigilar();
    escurrir();
}

// One receive per report, so that a client that keeps sending does not
// hold the I/O thread.
void ConexionHTTP::escurrir() {
    if (!registrar()) return cerrar();
    if (legible_) {
        const auto cuantos = recibir();
        if (cuantos && *cuantos <= 0) return cerrar();
    }
    esperarLectura();
}

void ConexionHTTP::reanudar() {
    fase_ = Fase::leyendo;
    leida_ = false;
    mantener_ = pideMantener_ = sinCuerpo_ = false;
    enReposo_ = true;
    ultimaActividad_.store(Reloj::now().time_since_epoch().count(), std::memory_order_relaxed);
    // Only this thread moves it from `ocupada`: no claim can be lost here.
    plaza_.store(Plaza::leyendo, std::memory_order_release);
    plazoDesdeAhora(motor_.limites.reposo);
    vigilar();
    if (sobrante_.empty()) return leer();
    // Requests sent back to back: the next one is taken on a later turn of
    // the I/O thread, so that a long run of them does not nest calls.
    asio::post(hilo_.contexto, [self = shared_from_this()] { self->seguirConSobrante(); });
}

void ConexionHTTP::seguirConSobrante() {
    if (fase_ != Fase::leyendo) return;
    const std::string bytes = std::move(sobrante_);
    sobrante_.clear();
    enReposo_ = false;
    inicioPeticion_ = Reloj::now();
    plazoDesdeAhora(motor_.limites.inactividad);
    tratar(bytes);
}

void ConexionHTTP::soltarLector() {
    motor_.contar(retenidos_.exchange(0), 0);
    lector_ = LectorPeticion(motor_.medidas);
}

void ConexionHTTP::cerrar() {
    if (fase_ == Fase::cerrada) return;
    fase_ = Fase::cerrada;
    descontar(plaza_.exchange(Plaza::cerrada, std::memory_order_acq_rel));
    esperaLeer_ = esperaEscribir_ = false;
    cabeza_ = std::string();
    cuerpo_ = std::string();
    soltarLector();
    // Also leaves the poll set; a report already taken from it finds the
    // number gone from the table.
    ::close(descriptor_);
    reloj_.cancel();
    hilo_.quitar(numero_);  // may free this object: nothing after it
}

}  // namespace sorvenia::detalle
