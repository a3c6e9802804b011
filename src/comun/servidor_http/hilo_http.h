#pragma once
// Inside ServidorHTTP, what its connections (conexion_http.h) use of it:
// the server as they see it (SedeHTTP: limits, handler, worker pool and the
// counts the limits need across all connections) and the I/O thread that
// serves each of them (HiloHTTP). The server itself (motor_http.h) is the
// one SedeHTTP.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "comun/servidor_http/limites_http.h"
#include "comun/servidor_http/manejador_http.h"
#include "comun/servidor_http/marco_http.h"

namespace sorvenia::detalle {

class ConexionHTTP;

// The server as its connections see it. Only the counts are shared across
// threads, as atomics; acting on a connection of another thread is asked of
// that thread.
struct SedeHTTP : std::enable_shared_from_this<SedeHTTP> {
    SedeHTTP(std::shared_ptr<ManejadorHTTP> m, LimitesServidorHTTP l);
    virtual ~SedeHTTP() = default;
    SedeHTTP(const SedeHTTP&) = delete;
    SedeHTTP& operator=(const SedeHTTP&) = delete;

    // Declared first so that it goes last: the pool's work calls it.
    const std::shared_ptr<ManejadorHTTP> manejador;
    const LimitesServidorHTTP limites;
    // How one request is read, from the limits and whether it is checked.
    const MedidasPeticion medidas;

    // Bytes held by the connections, of requests being read and of answers
    // kept until their clients take them, by the count each connection
    // keeps of its own. A connection grows its count only through
    // `reservar`, one at a time, so the sum never passes the bound.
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
    // Held while a connection makes room in memory: reserving and taking
    // bytes from others happen one at a time.
    std::mutex memoria;

    // A connection's count went from `antes` bytes to `despues`.
    void contar(std::size_t antes, std::size_t despues);

    // Runs `trabajo` on the worker pool.
    virtual void trabajar(std::function<void()> trabajo) = 0;
    // Brings `pide`'s count to `hasta` bytes, first making room by having
    // others give up theirs (see LimitesServidorHTTP::memoria); false when
    // `pide` itself is the one to give up, no room can be made, or `pide`
    // was already told to give up.
    virtual bool reservar(ConexionHTTP& pide, std::size_t hasta) = 0;
    // A place given up: one fewer counted, and the listener woken when
    // clients wait for it. From any thread.
    virtual void soltarPlaza() = 0;
    // Has the listener look again, on its thread, when clients wait.
    virtual void avisarEscucha() = 0;
};

// One I/O thread's own: its event loop, its poll set, the connections it
// serves and its buffers. Only that thread uses them, except the table of
// connections, which other threads may read under `cerrojo`.
struct HiloHTTP {
    explicit HiloHTTP(SedeHTTP& s);
    HiloHTTP(const HiloHTTP&) = delete;
    HiloHTTP& operator=(const HiloHTTP&) = delete;

    SedeHTTP& sede;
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

}  // namespace sorvenia::detalle
