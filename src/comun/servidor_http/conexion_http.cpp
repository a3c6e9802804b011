#include "comun/servidor_http/conexion_http.h"

#include <asio/post.hpp>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

namespace sorvenia::detalle {

ConexionHTTP::ConexionHTTP(HiloHTTP& hilo, int descriptor, std::uint64_t numero)
    : sede_(hilo.sede),
      hilo_(hilo),
      descriptor_(descriptor),
      numero_(numero),
      reloj_(hilo.contexto),
      lectura_(sede_.medidas) {}

// Reads and writes are done by hand on the non-blocking descriptor, reads
// into its thread's one receive buffer: an idle connection holds no buffer
// of its own. A client usually sends its whole request right after
// connecting, and it is usually there already: read, answered and closed
// at once, such a connection never costs a wait, a timer or a place in the
// thread's poll set: those come only when it has to wait.
void ConexionHTTP::empezar() {
    plazoDesdeAhora(sede_.limites.inactividad);
    espera_ = Espera::lectura;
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

void ConexionHTTP::actividad() {
    ultimaActividad_.store(Reloj::now().time_since_epoch().count(), std::memory_order_relaxed);
}

// While the header block is incomplete, its total time limit counts as well
// as the idle one, from the request's first byte. A kept-alive connection
// waiting for its next request has only its rest limit. A body source that
// holds its bytes back wakes the connection at its own time.
ConexionHTTP::Reloj::time_point ConexionHTTP::limite() const {
    if (fase_ == Fase::leyendo && !lectura_.enReposo() && !lectura_.lector().cabeceraCompleta())
        return std::min(plazo_, inicioPeticion_ + sede_.limites.cabecera);
    if (fase_ == Fase::escribiendo) {
        if (const auto cuando = escritura_.espera()) return std::min(plazo_, *cuando);
    }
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
    if (fase_ != Fase::escribiendo || !escritura_.espera() || Reloj::now() >= plazo_) return cerrar();
    seguirEscribiendo();
}

void ConexionHTTP::alEvento(std::uint32_t eventos) {
    lectura_.alEvento(eventos);
    if (espera_ == Espera::escritura && (eventos & (EPOLLOUT | EPOLLHUP | EPOLLERR))) {
        espera_ = Espera::nada;
        seguirEscribiendo();
    }
    if (espera_ == Espera::lectura && lectura_.legible()) alPoderLeer();
}

// Read at once when bytes may be waiting already, on a later turn of the
// I/O thread so that a long run of them does not nest calls; otherwise
// when the poll set reports the next ones.
void ConexionHTTP::esperarLectura() {
    if (!registrar()) return cerrar();
    espera_ = Espera::lectura;
    if (lectura_.legible()) asio::post(hilo_.contexto, [self = shared_from_this()] { self->alPoderLeer(); });
}

void ConexionHTTP::leer() {
    vigilar();
    esperarLectura();
}

// Once the descriptor may be read: a receive of the request, or of what the
// client still sends after an answer that closes.
void ConexionHTTP::alPoderLeer() {
    if (espera_ != Espera::lectura) return;
    espera_ = Espera::nada;
    if (fase_ == Fase::escurriendo) return escurrir();
    if (fase_ != Fase::leyendo) return;
    const auto cuantos = lectura_.recibir(descriptor_, hilo_.trozo);
    if (!cuantos) return leer();
    // The peer stopped sending, or failed, before its request was complete:
    // nothing to answer.
    if (*cuantos <= 0) return cerrar();
    recibido(static_cast<std::size_t>(*cuantos));
}

void ConexionHTTP::recibido(std::size_t cuantos) {
    const auto ahora = Reloj::now();
    ultimaActividad_.store(ahora.time_since_epoch().count(), std::memory_order_relaxed);
    if (lectura_.enReposo()) {
        lectura_.despertar();
        inicioPeticion_ = ahora;
    }
    // Written by this thread only: no read-modify-write needed.
    recibidos_.store(recibidos_.load(std::memory_order_relaxed) + cuantos, std::memory_order_relaxed);
    plazoDesdeAhora(sede_.limites.inactividad);
    tratar(std::string_view(hilo_.trozo.data(), cuantos));
}

void ConexionHTTP::tratar(std::string_view bytes) {
    LectorPeticion& lector = lectura_.lector();
    // Nothing held yet and the whole request in these bytes, as it nearly
    // always is: read where it lies, never copied into a buffer of its own.
    if (lector.capacidad() == 0) {
        if (const auto vista = peticionEnTrozo(bytes, sede_.medidas))
            return completa(vista->cabecera, vista->cuerpo, bytes.substr(vista->largo));
    }
    // A refusal is known before any of the bytes is held or counted.
    if (auto rechazo = lector.rechazo(bytes)) return seguir(*rechazo);
    const std::size_t tras = lector.capacidadTras(bytes.size());
    if (!reservarLectura(tras)) return cederMemoria();
    auto estado = lector.agregar(bytes);
    // The reservation was the capacity the buffer grows to; a refusal
    // before growing holds less. A count only ever grows through the
    // reservation, and is left alone when the bytes were claimed meanwhile.
    if (lector.capacidad() < tras) contarRetenidos(tras, lector.capacidad());
    seguir(std::move(estado));
}

void ConexionHTTP::seguir(EstadoLectura&& estado) {
    if (auto* peticion = std::get_if<PeticionCompleta>(&estado)) {
        // Up to the request's limit: not kept while the handler takes its
        // time.
        const std::string sobra(lectura_.lector().restante());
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
    sede_.trabajar([self = shared_from_this(), cabecera = lectura_.lector().cabecera()] {
        Admision admision = Admitida{};
        try {
            admision = self->sede_.manejador->comprobar(cabecera, leerCabeceras(cabecera));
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
    const std::string cabecera = lectura_.lector().cabecera();
    const CabecerasLeidas lista = leerCabeceras(cabecera);
    lectura_.comprobada(lista);
    if (auto* respuesta = std::get_if<RespuestaServidor>(&admision)) {
        soltarLector();
        fase_ = Fase::respondiendo;
        return escribir(std::move(*respuesta));
    }
    auto estado = lectura_.lector().admitir(std::get<Admitida>(admision).cuerpoMaximo);
    if (std::holds_alternative<Incompleta>(estado) && lista.continuar && !continuar()) return cerrar();
    fase_ = Fase::leyendo;
    plazoDesdeAhora(sede_.limites.inactividad);
    plaza_.store(Plaza::leyendo, std::memory_order_release);
    sede_.avisarEscucha();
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
    lectura_.leida(lista, detras);
    fase_ = Fase::respondiendo;
    sede_.manejador->atender(Respondedor(shared_from_this()), PeticionLeida{cabecera, lista, cuerpo, propia});
}

// A claim on the place refuses the room. Made while nothing of a request
// was held, it gives way: these bytes begin one. Made while part of one was
// held, it stands: a slow sender gives its place up as asked.
bool ConexionHTTP::reservarLectura(std::size_t tras) {
    if (sede_.reservar(*this, tras)) return true;
    if (lectura_.lector().capacidad() != 0 || !cediendo()) return false;
    conservarPlaza(Plaza::leyendo);
    return sede_.reservar(*this, tras);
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
    sede_.avisarEscucha();
}

bool ConexionHTTP::sigueTomando() const {
    if (Reloj::now() < ultimaActividad() + sede_.limites.quietud) return true;
    pollfd sitio{descriptor_, POLLOUT, 0};
    return ::poll(&sitio, 1, 0) > 0 && (sitio.revents & POLLOUT) != 0 && (sitio.revents & (POLLERR | POLLHUP)) == 0;
}

// A place or bytes are claimed from a connection reading a request or
// keeping an answer, the draining from one answered.
bool ConexionHTTP::reclamar(Reclamo reclamo) {
    const Plaza hacia = reclamo == Reclamo::memoria ? Plaza::sinSitio : Plaza::desalojada;
    Plaza esperada = reclamo == Reclamo::escurrida ? Plaza::escurriendo : Plaza::leyendo;
    if (!plaza_.compare_exchange_strong(esperada, hacia, std::memory_order_acq_rel)) {
        if (reclamo == Reclamo::escurrida || esperada != Plaza::enviando) return false;
        if (!plaza_.compare_exchange_strong(esperada, hacia, std::memory_order_acq_rel)) return false;
    }
    // Counted out now, so that whoever claimed can go on at once.
    if (reclamo == Reclamo::escurrida) sede_.escurriendo.fetch_sub(1);
    if (reclamo == Reclamo::memoria) sede_.contar(retenidos_.exchange(0), 0);
    asio::post(hilo_.contexto, [self = shared_from_this()] { self->atenderReclamo(); });
    return true;
}

bool ConexionHTTP::contarRetenidos(std::size_t antes, std::size_t despues) {
    if (!retenidos_.compare_exchange_strong(antes, despues)) return false;
    sede_.contar(antes, despues);
    return true;
}

void ConexionHTTP::atenderReclamo() {
    if (fase_ == Fase::cerrada) return;
    switch (plaza_.load(std::memory_order_acquire)) {
        case Plaza::desalojada:
            // An answer whose client took some of it since it was chosen
            // keeps its place; one whose client takes nothing gives it up.
            if (fase_ == Fase::escribiendo) {
                if (sigueTomando()) return conservarPlaza(Plaza::enviando);
                return cerrar();
            }
            // Checked here, where the connection is read: nothing can
            // arrive unseen between this look and a receive of this thread.
            // What comes between it and the close is the client's own race
            // with the end it is about to read, as on any idle connection.
            if (fase_ == Fase::leyendo && lectura_.lector().capacidad() == 0 &&
                (lectura_.haySobrante() || LecturaHTTP::hayEntrada(descriptor_))) {
                // Active now, though not read yet: not the idlest any more.
                actividad();
                return conservarPlaza(Plaza::leyendo);
            }
            return cerrar();
        case Plaza::sinSitio:
            // An answer half sent cannot become a 503: it is cut off.
            if (fase_ == Fase::escribiendo) return cerrar();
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
        case Plaza::enviando:
        case Plaza::desalojada:
        case Plaza::sinSitio: sede_.soltarPlaza(); return;
        case Plaza::escurriendo: sede_.escurriendo.fetch_sub(1); return;
        default: return;
    }
}

// Only a success keeps the connection: after a refusal the client is
// told to start afresh. While new clients wait for a place, a kept
// connection ends with this response, which says so: its client knows
// before sending another request, so none is ever cut.
void ConexionHTTP::responderYa(RespuestaServidor&& respuesta) {
    const bool mantener = lectura_.pedido().mantener && respuesta.estado.starts_with('2') && !sede_.esperan.load();
    escribir(std::move(respuesta), mantener);
}

void ConexionHTTP::rechazar(std::string_view estado) { escribir(sede_.manejador->rechazo(estado)); }

void ConexionHTTP::enviar(RespuestaServidor respuesta) {
    asio::post(hilo_.contexto, [self = shared_from_this(), respuesta = std::move(respuesta)]() mutable {
        self->responderYa(std::move(respuesta));
    });
}

void ConexionHTTP::abandonar() {
    asio::post(hilo_.contexto, [self = shared_from_this()] { self->cerrar(); });
}

// Most answers fit in the socket's buffer: written at once, the connection
// counts as answered right away instead of after another turn of the I/O
// thread, which under load lags behind clients already gone. What does not
// go at once is kept, and counted, until the client takes it.
void ConexionHTTP::escribir(RespuestaServidor&& respuesta, bool mantener) {
    if (fase_ == Fase::cerrada || fase_ == Fase::escribiendo || fase_ == Fase::escurriendo) return;
    fase_ = Fase::escribiendo;
    const auto avance =
        escritura_.empezar(descriptor_, std::move(respuesta), mantener, lectura_.pedido().sinCuerpo, hilo_.cabeza);
    if (avance.estado == EscrituraHTTP::Estado::fallida) return cerrar();
    if (avance.estado == EscrituraHTTP::Estado::escrita) return terminarEscritura();
    if (!retener()) return cerrar();
    plazoDesdeAhora(sede_.limites.inactividad);
    seguirEscribiendo();
}

// Counted as a request being read is, so that clients that do not take
// their answers cannot make the server hold more than its bound; and from
// now on the connection may be claimed as one keeping an answer. Only this
// thread moves it from `ocupada`.
bool ConexionHTTP::retener() {
    plaza_.store(Plaza::enviando, std::memory_order_release);
    return sede_.reservar(*this, escritura_.retenidos());
}

// The client must take some of the answer within the idle limit, counted
// from the last byte it took. A body source that holds its bytes back is
// woken at its own time by the connection's timer.
void ConexionHTTP::seguirEscribiendo() {
    if (fase_ != Fase::escribiendo) return;
    const auto avance = escritura_.seguir(descriptor_);
    if (avance.movio) {
        actividad();
        plazoDesdeAhora(sede_.limites.inactividad);
    }
    switch (avance.estado) {
        case EscrituraHTTP::Estado::escrita: return terminarEscritura();
        case EscrituraHTTP::Estado::fallida: return cerrar();
        case EscrituraHTTP::Estado::llena:
        case EscrituraHTTP::Estado::retenida: break;
    }
    if (!registrar()) return cerrar();
    if (avance.estado == EscrituraHTTP::Estado::llena) espera_ = Espera::escritura;
    vigilar();
}

// The answer is out: what it kept leaves the count, and a claim made on it
// meanwhile gives way, since the client took it all.
void ConexionHTTP::terminarEscritura() {
    escritura_.soltar();
    sede_.contar(retenidos_.exchange(0), 0);
    Plaza esperada = Plaza::enviando;
    if (!plaza_.compare_exchange_strong(esperada, Plaza::ocupada, std::memory_order_acq_rel) &&
        (esperada == Plaza::desalojada || esperada == Plaza::sinSitio))
        conservarPlaza(Plaza::ocupada);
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
    if (escritura_.mantiene()) return reanudar();
    int pendientes = 0;
    if (lectura_.pedido().leida && ::ioctl(descriptor_, FIONREAD, &pendientes) == 0 && pendientes == 0) return cerrar();
    ::shutdown(descriptor_, SHUT_WR);
    fase_ = Fase::escurriendo;
    plazoDesdeAhora(sede_.limites.escurrir);
    // Counted among the draining before it can be claimed as one, then
    // out of the places.
    finEscurrir_.store(plazo_.time_since_epoch().count(), std::memory_order_relaxed);
    sede_.escurriendo.fetch_add(1);
    plaza_.store(Plaza::escurriendo, std::memory_order_release);
    sede_.soltarPlaza();
    vigilar();
    escurrir();
}

// One receive per report, so that a client that keeps sending does not
// hold the I/O thread.
void ConexionHTTP::escurrir() {
    if (!registrar()) return cerrar();
    if (lectura_.legible()) {
        const auto cuantos = lectura_.recibir(descriptor_, hilo_.trozo);
        if (cuantos && *cuantos <= 0) return cerrar();
    }
    esperarLectura();
}

void ConexionHTTP::reanudar() {
    fase_ = Fase::leyendo;
    lectura_.reposar();
    actividad();
    // Only this thread moves it from `ocupada`: no claim can be lost here.
    plaza_.store(Plaza::leyendo, std::memory_order_release);
    plazoDesdeAhora(sede_.limites.reposo);
    vigilar();
    if (!lectura_.haySobrante()) return leer();
    // Requests sent back to back: the next one is taken on a later turn of
    // the I/O thread, so that a long run of them does not nest calls.
    asio::post(hilo_.contexto, [self = shared_from_this()] { self->seguirConSobrante(); });
}

void ConexionHTTP::seguirConSobrante() {
    if (fase_ != Fase::leyendo) return;
    const std::string bytes = lectura_.sobrante();
    lectura_.despertar();
    inicioPeticion_ = Reloj::now();
    plazoDesdeAhora(sede_.limites.inactividad);
    tratar(bytes);
}

void ConexionHTTP::soltarLector() {
    sede_.contar(retenidos_.exchange(0), 0);
    lectura_.nuevoLector();
}

void ConexionHTTP::cerrar() {
    if (fase_ == Fase::cerrada) return;
    fase_ = Fase::cerrada;
    descontar(plaza_.exchange(Plaza::cerrada, std::memory_order_acq_rel));
    espera_ = Espera::nada;
    escritura_.soltar();  // a file's descriptor closes with the connection
    soltarLector();
    // Also leaves the poll set; a report already taken from it finds the
    // number gone from the table.
    ::close(descriptor_);
    reloj_.cancel();
    hilo_.quitar(numero_);  // may free this object: nothing after it
}

}  // namespace sorvenia::detalle

namespace sorvenia {

using detalle::ConexionHTTP;

void Respondedor::responderYa(RespuestaServidor&& respuesta) const { conexion_->responderYa(std::move(respuesta)); }
void Respondedor::cerrarYa() const { conexion_->cerrar(); }
void Respondedor::responder(RespuestaServidor respuesta) const { conexion_->enviar(std::move(respuesta)); }
void Respondedor::abandonar() const { conexion_->abandonar(); }

void Respondedor::trabajar(std::function<void()> trabajo) const { conexion_->sede().trabajar(std::move(trabajo)); }

RespondedorDebil Respondedor::debil() const {
    RespondedorDebil d;
    d.sede_ = conexion_->sede().weak_from_this();
    d.conexion_ = conexion_;
    return d;
}

// The server first: while it is held the connection's socket cannot
// outlive its I/O context.
bool RespondedorDebil::trabajar(std::function<void(const Respondedor&)> trabajo) const {
    const auto sede = sede_.lock();
    if (!sede) return false;
    auto conexion = conexion_.lock();
    if (!conexion) return false;
    sede->trabajar([respondedor = Respondedor(std::move(conexion)), trabajo = std::move(trabajo)] { trabajo(respondedor); });
    return true;
}

}  // namespace sorvenia
