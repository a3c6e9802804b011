#include "comun/servidor_http/servidor_http.h"

#include <asio/post.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <future>
#include <utility>
#include <vector>

#include "comun/servidor_http/conexion_http.h"
#include "comun/servidor_http/motor_http.h"
#include "comun/sistema/sockets_tcp.h"

namespace sorvenia {
namespace detalle {
namespace {

constexpr auto esperaPorIntento = std::chrono::seconds(3);
constexpr int aceptadasPorVuelta = 64;

std::size_t hilosDeTrabajo() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8); }

std::vector<std::unique_ptr<HiloHTTP>> crearHilos(MotorHTTP& motor, std::size_t cuantos) {
    std::vector<std::unique_ptr<HiloHTTP>> hilos;
    for (std::size_t i = 0; i < cuantos; ++i) hilos.push_back(std::make_unique<HiloHTTP>(motor));
    return hilos;
}

}  // namespace

HiloHTTP::HiloHTTP(SedeHTTP& s) : sede(s), trabajo(contexto.get_executor()), sondeo(contexto) {
    const int d = ::epoll_create1(EPOLL_CLOEXEC);
    if (d < 0) return;
    asio::error_code error;
    sondeo.assign(d, error);
    if (error) {
        ::close(d);
        return;
    }
    esperarSondeo();
}

void HiloHTTP::esperarSondeo() {
    sondeo.async_wait(asio::posix::stream_descriptor::wait_read, [this](const asio::error_code& error) {
        if (error) return;
        atenderSondeo();
        esperarSondeo();
    });
}

// A few full batches at most, then the wait again: the listener and the
// timers get their turn, and what is still ready is reported at once.
void HiloHTTP::atenderSondeo() {
    constexpr int porTanda = 64;
    epoll_event eventos[porTanda];
    for (int tanda = 0; tanda < 4; ++tanda) {
        int n;
        do n = ::epoll_wait(sondeo.native_handle(), eventos, porTanda, 0);
        while (n < 0 && errno == EINTR);
        for (int i = 0; i < n; ++i) {
            // Copied out first: the kernel's event record is packed, so its
            // 64-bit field is not aligned for a reference.
            const std::uint64_t numero = eventos[i].data.u64;
            const auto encontrada = conexiones.find(numero);
            if (encontrada == conexiones.end()) continue;
            // Held while it acts: closing takes it out of the table.
            const std::shared_ptr<ConexionHTTP> conexion = encontrada->second;
            conexion->alEvento(eventos[i].events);
        }
        if (n < porTanda) return;
    }
}

void HiloHTTP::adoptar(int descriptor, std::uint64_t numero) {
    auto conexion = std::make_shared<ConexionHTTP>(*this, descriptor, numero);
    {
        std::lock_guard bloqueo(cerrojo);
        conexiones.emplace(numero, conexion);
    }
    conexion->empezar();
}

void HiloHTTP::quitar(std::uint64_t numero) {
    std::shared_ptr<ConexionHTTP> ultima;  // freed after the lock is let go
    {
        std::lock_guard bloqueo(cerrojo);
        const auto encontrada = conexiones.find(numero);
        if (encontrada == conexiones.end()) return;
        ultima = std::move(encontrada->second);
        conexiones.erase(encontrada);
    }
    asignadas.fetch_sub(1, std::memory_order_relaxed);
}

void HiloHTTP::cerrarConexiones() {
    std::vector<std::shared_ptr<ConexionHTTP>> abiertas;
    for (const auto& [clave, conexion] : conexiones) abiertas.push_back(conexion);
    for (const auto& conexion : abiertas) conexion->cerrar();
}

SedeHTTP::SedeHTTP(std::shared_ptr<ManejadorHTTP> m, LimitesServidorHTTP l)
    : manejador(std::move(m)),
      limites(l),
      medidas{l.bytesPeticion, l.bytesCabecera, l.lineasCabecera, manejador->compruebaCabecera()} {}

void SedeHTTP::contar(std::size_t antes, std::size_t despues) {
    if (despues < antes) {
        retenidos.fetch_sub(antes - despues, std::memory_order_relaxed);
        return;
    }
    const std::size_t ahora = retenidos.fetch_add(despues - antes, std::memory_order_relaxed) + (despues - antes);
    std::size_t visto = maximoRetenido.load(std::memory_order_relaxed);
    while (ahora > visto && !maximoRetenido.compare_exchange_weak(visto, ahora, std::memory_order_relaxed)) {
    }
}

MotorHTTP::MotorHTTP(std::shared_ptr<ManejadorHTTP> m, LimitesServidorHTTP l)
    : SedeHTTP(std::move(m), l),
      hilos(crearHilos(*this, hilosDeES(l.hilos))),
      piscina(hilosDeTrabajo()),
      pausa(primero().contexto),
      repaso(primero().contexto) {}

void MotorHTTP::trabajar(std::function<void()> trabajo) { asio::post(piscina, std::move(trabajo)); }

namespace {

// The connection of every I/O thread that `mejor` prefers among those
// `apta` accepts; each thread's table is read under its lock, and the one
// found is held so that it outlives the look.
template <class Apta, class Mejor>
std::shared_ptr<ConexionHTTP> buscar(const MotorHTTP& motor, Apta apta, Mejor mejor) {
    std::shared_ptr<ConexionHTTP> elegida;
    for (const auto& hilo : motor.hilos) {
        std::lock_guard bloqueo(hilo->cerrojo);
        for (const auto& [clave, conexion] : hilo->conexiones)
            if (apta(*conexion) && (!elegida || mejor(*conexion, *elegida))) elegida = conexion;
    }
    return elegida;
}

}  // namespace

bool MotorHTTP::reservar(ConexionHTTP& pide, std::size_t hasta) {
    std::lock_guard bloqueo(memoria);
    const auto ahora = ConexionHTTP::Reloj::now();
    for (;;) {
        // Told to give up its bytes while it waited for the lock.
        if (!pide.leyendo() && !pide.enviando()) return false;
        const std::size_t suyos = pide.retenidos();
        if (hasta <= suyos) return true;
        if (retenidos.load(std::memory_order_relaxed) + (hasta - suyos) <= limites.memoria)
            return pide.contarRetenidos(suyos, hasta);
        const auto cede = quienCede(ahora);
        if (!cede || cede.get() == &pide) return false;
        cede->reclamar(ConexionHTTP::Reclamo::memoria);
    }
}

// An answer nobody takes is given up before a request still coming in: the
// client of the one has stopped, the other may only be slow.
std::shared_ptr<ConexionHTTP> MotorHTTP::quienCede(ConexionHTTP::Reloj::time_point ahora) const {
    const auto parada = buscar(
        *this,
        [&](const ConexionHTTP& c) {
            return c.enviando() && c.retenidos() > 0 && c.ultimaActividad() + limites.quietud <= ahora;
        },
        [](const ConexionHTTP& a, const ConexionHTTP& b) { return a.ultimaActividad() < b.ultimaActividad(); });
    if (parada) return parada;
    return buscar(
        *this, [](const ConexionHTTP& c) { return c.leyendo() && c.retenidos() > 0; },
        [ahora](const ConexionHTTP& a, const ConexionHTTP& b) { return a.ritmo(ahora) < b.ritmo(ahora); });
}

void MotorHTTP::soltarPlaza() {
    plazas.fetch_sub(1);
    avisarEscucha();
}

void MotorHTTP::avisarEscucha() {
    if (!esperan.load() || avisada.exchange(true)) return;
    asio::post(primero().contexto, [this] {
        avisada.store(false);
        seguirAceptando();
    });
}

// A connection that has part of a request and has stopped sending may give
// its place up at once: it is a slow or stuck client. One with nothing
// received may only after `quietud`: a client that has just connected, or
// has just read its answer on a kept connection, is about to send, and its
// request may be on its way already. Its own thread decides (see
// ConexionHTTP::reclamar): it keeps the place when a request arrived. As
// many are asked at once as clients wait, so that a queue of them is let
// in without a round trip to another thread for each.
void MotorHTTP::hacerSitio(std::size_t esperando) {
    std::erase_if(reclamadas, [](const std::shared_ptr<ConexionHTTP>& c) { return !c->cediendo(); });
    while (reclamadas.size() < esperando) {
        const auto ahora = ConexionHTTP::Reloj::now();
        std::optional<ConexionHTTP::Reloj::time_point> proxima;
        const auto elegida = buscar(
            *this,
            [&](const ConexionHTTP& c) {
                const bool enviando = c.enviando();
                if (!c.leyendo() && !enviando) return false;
                if (!enviando && c.retenidos() > 0) return true;
                const auto puede = c.ultimaActividad() + limites.quietud;
                if (puede <= ahora) return true;
                if (!proxima || puede < *proxima) proxima = puede;
                return false;
            },
            [](const ConexionHTTP& a, const ConexionHTTP& b) { return a.ultimaActividad() < b.ultimaActividad(); });
        if (elegida) {
            // Lost only when it began an answer meanwhile: look again.
            if (elegida->reclamar(ConexionHTTP::Reclamo::plaza)) reclamadas.push_back(elegida);
            continue;
        }
        // Otherwise a place given up, or the first quiet one's time, wakes
        // the listener.
        if (!proxima) return;
        repaso.expires_at(*proxima);
        repaso.async_wait([this, actual = generacion](const asio::error_code& error) {
            if (!error && actual == generacion) seguirAceptando();
        });
        return;
    }
}

void MotorHTTP::cerrarEscurrida() {
    for (;;) {
        const auto elegida = buscar(
            *this, [](const ConexionHTTP& c) { return c.escurriendo(); },
            [](const ConexionHTTP& a, const ConexionHTTP& b) { return a.plazo() < b.plazo(); });
        if (!elegida || elegida->reclamar(ConexionHTTP::Reclamo::escurrida)) return;
    }
}

void MotorHTTP::instalar(asio::ip::tcp::acceptor nueva, std::uint16_t puertoNuevo) {
    ++generacion;
    if (escucha) {
        asio::error_code ignorado;
        escucha->close(ignorado);
    }
    escucha.emplace(std::move(nueva));
    puerto = puertoNuevo;
    escuchando = false;
    apartadas.clear();
    revisando = false;
    aceptar();
}

void MotorHTTP::cerrarEscucha() {
    ++generacion;
    if (escucha) {
        asio::error_code ignorado;
        escucha->close(ignorado);
        escucha.reset();
    }
    pausa.cancel();
    repaso.cancel();
    escuchando = false;
    esperan.store(false);
    reclamadas.clear();
    apartadas.clear();
    revisando = false;
    puerto = 0;
}

// Accepts by hand rather than through Asio, whose accept hands out
// descriptors without close-on-exec: a child started at that moment would
// inherit the connection.
void MotorHTTP::aceptar() {
    if (!escucha || escuchando) return;
    escuchando = true;
    escucha->async_wait(asio::ip::tcp::acceptor::wait_read, [this, actual = generacion](const asio::error_code& error) {
        if (actual != generacion || !escucha) return;
        escuchando = false;
        if (error) return aceptarLuego();
        seguirAceptando();
    });
}

// For a listening socket the kernel's TCP_INFO counts the connections in
// its accept queue; where it cannot be asked, a look at whether any is
// there stands for one.
std::size_t MotorHTTP::enCola() {
    tcp_info informe{};
    socklen_t largo = sizeof informe;
    if (::getsockopt(escucha->native_handle(), IPPROTO_TCP, TCP_INFO, &informe, &largo) == 0 &&
        largo >= offsetof(tcp_info, tcpi_unacked) + sizeof informe.tcpi_unacked)
        return informe.tcpi_unacked;
    pollfd listo{escucha->native_handle(), POLLIN, 0};
    return ::poll(&listo, 1, 0) > 0 ? 1 : 0;
}

// The cap keeps stuck clients from using up the application's descriptors.
// A client beyond it is left in the listener's queue until a place is
// free: accepting it only to close it would cut the request it may have
// sent already. A connection that has answered and only waits for its
// client to close takes no place: under load many of them linger for an
// instant. They have a bound of their own, and each goes within `escurrir`
// anyway.
void MotorHTTP::seguirAceptando() {
    if (!escucha || revisando) return;
    for (int i = 0; i < aceptadasPorVuelta; ++i) {
        if (escurriendo.load() >= limites.conexiones) cerrarEscurrida();
        // Those set aside may need every place left: they are told first.
        if (!apartadas.empty() && plazas.load() + apartadas.size() >= limites.conexiones) return revisar();
        if (plazas.load() >= limites.conexiones) {
            // Room is made only for clients that are there.
            const std::size_t esperando = enCola();
            if (esperando == 0) {
                esperan.store(false);
                return aceptar();
            }
            // Said before looking again, so that a place given up meanwhile
            // either is seen here or wakes the listener.
            esperan.store(true);
            if (plazas.load() >= limites.conexiones) return hacerSitio(esperando);
        }
        // A place is free: whoever waited gets in now, and the next look at
        // the cap tells whether others still wait. Until then kept
        // connections stay kept.
        if (esperan.load()) esperan.store(false);
        const int d = ::accept4(escucha->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (d >= 0) {
            admitir(d);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (!apartadas.empty()) return revisar();  // the listener is looked at again once they are told
        if (errno != EAGAIN && errno != EWOULDBLOCK) return aceptarLuego();  // out of descriptors or memory
        // The queue is empty: wait for the next client.
        return aceptar();
    }
    if (!apartadas.empty()) return revisar();
    // A full batch: the rest on a later turn, so that the connections get
    // theirs. Not by waiting for the listener: what is already queued would
    // not be reported again.
    asio::post(primero().contexto, [this, actual = generacion] {
        if (actual == generacion) seguirAceptando();
    });
}

void MotorHTTP::aceptarLuego() {
    pausa.expires_after(std::chrono::milliseconds(100));
    pausa.async_wait([this, actual = generacion](const asio::error_code& error) {
        if (!error && actual == generacion) seguirAceptando();
    });
}

// The thread with the fewest connections; among equals, the search starts
// one further each time, so a burst of new clients is spread evenly.
HiloHTTP& MotorHTTP::menosCargado() {
    const std::size_t n = hilos.size();
    std::size_t elegido = turno % n;
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t i = (turno + k) % n;
        if (hilos[i]->asignadas.load(std::memory_order_relaxed) <
            hilos[elegido]->asignadas.load(std::memory_order_relaxed))
            elegido = i;
    }
    turno = elegido + 1;
    return *hilos[elegido];
}

// On the listener's thread, for every accepted descriptor, with a place
// free for it. The port, on the loopback address, is open to every account
// of the computer, and these servers serve only this user: a connection
// whose other end is another account's socket, or one whose owner cannot be
// told, is closed before a byte of it is read and before it takes a place,
// so no handler ever sees its request. Asking the kernel's socket
// diagnostics costs microseconds (see SocketsTCP::otroExtremoDelUsuario),
// and is done here. A kernel without them leaves only its tables, which
// take milliseconds to read, tens of them while another account holds
// thousands of sockets: read for each connection on this thread, which also
// serves connections, they let another account connecting over and over
// hold the user's own requests for a minute and more. So the connections
// that need them are set aside and told together, from one reading, on a
// thread of their own.
void MotorHTTP::admitir(int descriptor) {
    const auto delUsuario = SocketsTCP::otroExtremoDelUsuarioAlPunto(descriptor);
    if (!delUsuario) {
        apartadas.emplace_back(descriptor);
        return;
    }
    if (!*delUsuario) {
        ::close(descriptor);
        return;
    }
    entregar(descriptor);
}

// One batch at a time: while it is told, what the listener queues waits
// there and goes into the next one, so that a reading serves every
// connection that came meanwhile. The connections of a listener replaced
// or closed meanwhile are closed with their batch.
void MotorHTTP::revisar() {
    revisando = true;
    if (!revisor) revisor.emplace(1);
    auto lote = std::make_shared<std::vector<DescriptorSuelto>>(std::move(apartadas));
    apartadas.clear();
    asio::post(*revisor, [this, lote, actual = generacion] {
        std::vector<int> descriptores;
        for (const auto& d : *lote) descriptores.push_back(d.descriptor);
        auto delUsuario = SocketsTCP::otrosExtremosDelUsuario(descriptores);
        asio::post(primero().contexto, [this, lote, actual, delUsuario = std::move(delUsuario)] {
            if (actual == generacion) revisadas(*lote, delUsuario);
        });
    });
}

void MotorHTTP::revisadas(std::vector<DescriptorSuelto>& lote, const std::vector<bool>& delUsuario) {
    revisando = false;
    for (std::size_t i = 0; i < lote.size(); ++i)
        if (delUsuario[i]) entregar(lote[i].soltar());
    seguirAceptando();
}

void MotorHTTP::entregar(int descriptor) {
    plazas.fetch_add(1);
    HiloHTTP& hilo = menosCargado();
    hilo.asignadas.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t numero = ++numerada;
    if (&hilo == &primero()) return hilo.adoptar(descriptor, numero);
    asio::post(hilo.contexto, [&hilo, numero, suelto = std::make_shared<DescriptorSuelto>(descriptor)] {
        hilo.adoptar(suelto->soltar(), numero);
    });
}

}  // namespace detalle

// Two I/O threads, or one on a machine with fewer than 4 processors. More
// did not answer sooner on the 8-processor machine this was measured on
// (see the decisions file).
std::size_t hilosDeES(std::size_t pedidos) {
    if (pedidos != 0) return std::min<std::size_t>(pedidos, 16);
    return std::thread::hardware_concurrency() >= 4 ? 2 : 1;
}

ServidorHTTP::ServidorHTTP(std::shared_ptr<ManejadorHTTP> manejador, LimitesServidorHTTP limites, std::string nombre)
    : motor_(std::make_shared<detalle::MotorHTTP>(std::move(manejador), limites)), nombre_(std::move(nombre)) {}

ServidorHTTP::~ServidorHTTP() {
    parar();
    for (const auto& hilo : motor_->hilos) hilo->contexto.stop();
    for (auto& hilo : hilos_) hilo.join();
    if (motor_->revisor) motor_->revisor->join();
    motor_->piscina.stop();
    motor_->piscina.join();
}

std::uint16_t ServidorHTTP::puerto() const { return motor_->puerto; }
std::size_t ServidorHTTP::retenidos() const { return motor_->retenidos; }
std::size_t ServidorHTTP::maximoRetenido() const { return motor_->maximoRetenido; }

ServidorHTTP::Escucha ServidorHTTP::escuchar(std::uint16_t puerto) {
    // Every I/O thread has the same name: what it does is the same.
    if (hilos_.empty()) {
        for (const auto& hilo : motor_->hilos)
            hilos_.emplace_back([h = hilo.get(), nombre = nombre_] {
                pthread_setname_np(pthread_self(), nombre.c_str());
                h->contexto.run();
            });
    }
    const int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (d < 0) return Escucha::imposible;
    asio::ip::tcp::acceptor escucha(motor_->primero().contexto);
    asio::error_code error;
    escucha.assign(asio::ip::tcp::v4(), d, error);
    if (error) {
        ::close(d);
        return Escucha::imposible;
    }
    // SO_REUSEADDR only, so that a restart gets its port back at once.
    // Never SO_REUSEPORT: a second instance would then bind the same port
    // and receive part of the calls instead of moving to another port.
    escucha.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) escucha.bind({asio::ip::address_v4::loopback(), puerto}, error);
    if (!error) escucha.listen(asio::socket_base::max_listen_connections, error);
    const std::uint16_t elegido = error ? 0 : escucha.local_endpoint(error).port();
    if (error) return Escucha::ocupado;
    // The listener changes hands on the first I/O thread, which owns it from
    // then on. Whoever comes first, that thread or the time-out, decides.
    enum : int { pendiente, instalada, abandonada };
    auto decision = std::make_shared<std::atomic<int>>(pendiente);
    auto hecha = std::make_shared<std::promise<void>>();
    auto futuro = hecha->get_future();
    auto nueva = std::make_shared<asio::ip::tcp::acceptor>(std::move(escucha));
    asio::post(motor_->primero().contexto, [m = motor_.get(), decision, hecha, nueva, elegido] {
        int esperado = pendiente;
        if (decision->compare_exchange_strong(esperado, instalada)) m->instalar(std::move(*nueva), elegido);
        hecha->set_value();
    });
    if (futuro.wait_for(detalle::esperaPorIntento) != std::future_status::ready) {
        int esperado = pendiente;
        if (decision->compare_exchange_strong(esperado, abandonada)) return Escucha::ocupado;
    }
    futuro.wait();
    return Escucha::hecha;
}

// The listener's thread first: once it has closed the listener it hands
// over no more connections, and what it handed over before is queued on
// each other thread ahead of that thread's turn to close.
void ServidorHTTP::parar() {
    if (hilos_.empty()) return;
    for (const auto& hilo : motor_->hilos) {
        std::promise<void> hecha;
        auto futuro = hecha.get_future();
        asio::post(hilo->contexto, [m = motor_.get(), h = hilo.get(), &hecha] {
            if (h == &m->primero()) m->cerrarEscucha();
            h->cerrarConexiones();
            hecha.set_value();
        });
        futuro.wait();
    }
}

}  // namespace sorvenia
