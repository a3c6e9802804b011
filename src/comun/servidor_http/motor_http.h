#pragma once
// Inside ServidorHTTP: the state that its listener, its I/O threads, their
// connections and its workers share. The server, its I/O threads and its
// worker pool keep it alive; an answer that comes later only refers to it
// weakly.
//
// Each I/O thread serves the connections it was handed, with an event loop,
// a poll set and buffers of its own, so that the requests of different
// connections are answered side by side. What they share is only what the
// limits need across all connections: how many hold a place, how many are
// draining, the bytes held, and a look at each other's connections when
// someone must give up a place or memory. Those looks read atomics only;
// acting on a connection of another thread is asked of that thread.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "comun/servidor_http/marco_http.h"
#include "comun/servidor_http/servidor_http.h"

namespace sorvenia::detalle {

class ConexionHTTP;
struct MotorHTTP;

// One I/O thread's own: its event loop, its poll set, the connections it
// serves and its buffers. Only that thread uses them, except the table of
// connections, which other threads may read under `cerrojo`.
struct HiloHTTP {
    explicit HiloHTTP(MotorHTTP& m);
    HiloHTTP(const HiloHTTP&) = delete;
    HiloHTTP& operator=(const HiloHTTP&) = delete;

    MotorHTTP& motor;
    // Declared first so that it goes last: every socket and timer of this
    // thread's connections belongs to it.
    asio::io_context contexto;
    asio::executor_work_guard<asio::io_context::executor_type> trabajo;
    // The connections' own poll set (epoll, edge-triggered), itself waited
    // on through Asio: a connection joins it once and is never modified in
    // it, so a request costs no poll-set call of its own, only a share of
    // one wait per batch of ready connections. Closed when it cannot be
    // made; connections then close instead of waiting.
    asio::posix::stream_descriptor sondeo;
    // By number, the key each one has in the poll set: never reused, so a
    // report for a connection closed meanwhile finds nothing. Only this
    // thread changes it, holding `cerrojo`; it reads it without.
    std::unordered_map<std::uint64_t, std::shared_ptr<ConexionHTTP>> conexiones;
    mutable std::mutex cerrojo;
    // How many connections were handed to it and are not closed yet; the
    // listener hands a new one to the thread with the fewest.
    std::atomic<std::size_t> asignadas{0};

    // The one receive buffer of this thread: each of its connections reads
    // into it and keeps only what its request needs.
    std::vector<char> trozo = std::vector<char>(64 * 1024);
    // Where a response's header lines are written before its one send;
    // only a connection that could not send them all keeps its own copy.
    std::string cabeza;

    // Takes an accepted descriptor numbered `numero`, on this thread.
    void adoptar(int descriptor, std::uint64_t numero);
    // Out of the table once closed; may free the connection.
    void quitar(std::uint64_t numero);
    void cerrarConexiones();
    // Waits for the poll set, then tells each ready connection what it may
    // do, a batch at a time.
    void esperarSondeo();
    void atenderSondeo();
};

struct MotorHTTP : std::enable_shared_from_this<MotorHTTP> {
    MotorHTTP(std::shared_ptr<ManejadorHTTP> m, LimitesServidorHTTP l);

    // Declared first so that it goes last: the pool's work calls it.
    const std::shared_ptr<ManejadorHTTP> manejador;
    const LimitesServidorHTTP limites;
    // How one request is read, from the limits and whether it is checked.
    const MedidasPeticion medidas;
    // Declared before the pool, whose tasks hold connections of theirs,
    // so that they go after it.
    std::vector<std::unique_ptr<HiloHTTP>> hilos;
    asio::thread_pool piscina;  // answers complete requests

    std::atomic<std::uint16_t> puerto{0};
    // Bytes held by the connections' read buffers, by the count each
    // connection keeps of its own. A connection grows its count only
    // through `reservar`, one at a time, so the sum never passes the bound.
    std::atomic<std::size_t> retenidos{0};
    std::atomic<std::size_t> maximoRetenido{0};
    // Connections holding a place under the cap (reading, being answered
    // or being written), and those answered that wait for the client to
    // close. Only the listener's thread adds places, so two new clients
    // never both take the last one.
    std::atomic<std::size_t> plazas{0};
    std::atomic<std::size_t> escurriendo{0};
    // Every place is taken and new clients wait in the listener's queue:
    // a place given up wakes the listener, and kept connections end after
    // their current response.
    std::atomic<bool> esperan{false};
    std::atomic<bool> avisada{false};  // the listener's wake-up is posted already
    // Held while a connection makes room in memory: reserving and taking
    // bytes from others happen one at a time.
    std::mutex memoria;

    // Used on the first I/O thread only, which owns the listener.
    std::optional<asio::ip::tcp::acceptor> escucha;
    std::uint64_t generacion = 0;  // changes whenever the listener is replaced or closed
    asio::steady_timer pausa;      // before accepting again after a failed accept
    asio::steady_timer repaso;     // when the next quiet connection may give its place up
    bool escuchando = false;       // a wait for the listener is in progress
    // The connections asked to give their place up whose threads may not
    // have decided yet.
    std::vector<std::shared_ptr<ConexionHTTP>> reclamadas;
    std::uint64_t numerada = 0;
    std::size_t turno = 0;  // where the search for the least busy thread starts

    HiloHTTP& primero() { return *hilos.front(); }

    // A read buffer's count went from `antes` bytes to `despues`.
    void contar(std::size_t antes, std::size_t despues);
    // Brings `pide`'s count to `hasta` bytes, first making room by having
    // the slowest senders give up theirs; false when `pide` itself is the
    // slowest, no room can be made, or `pide` was already told to give up.
    bool reservar(ConexionHTTP& pide, std::size_t hasta);
    // A place given up: one fewer counted, and the listener woken when
    // clients wait for it. From any thread.
    void soltarPlaza();
    // Has the listener look again, on its thread, when clients wait.
    void avisarEscucha();
    // On the listener's thread, while `esperando` clients wait: asks the
    // connections that may give their place up and have been idle the
    // longest to do so, as many as wait, counting those asked that have
    // not decided yet. When none may yet, looks again once the first quiet
    // one has been idle long enough.
    void hacerSitio(std::size_t esperando);
    // Has the answered connection whose wait for the client is the oldest
    // close.
    void cerrarEscurrida();

    void instalar(asio::ip::tcp::acceptor nueva, std::uint16_t puertoNuevo);
    void cerrarEscucha();
    void aceptar();
    // Accepts what the listener's queue holds while places are free.
    void seguirAceptando();
    std::size_t enCola();  // clients waiting in the listener's queue
    void aceptarLuego();
    void admitir(int descriptor);
    HiloHTTP& menosCargado();
};

}  // namespace sorvenia::detalle
