#pragma once
// One accepted connection of ServidorHTTP: reads a request (its header
// block first, checked on a worker before its body is read when the handler
// checks them), hands it to the handler, writes its response, and then
// either closes or, when the request keeps the connection (leerCabeceras)
// and the answer was a success, reads the next request. Requests on one
// connection are read and answered strictly one after the other. What it
// has of its client's input is its reading part (lectura_http.h), the
// answer it writes its writing part (escritura_http.h); the connection
// holds the order of the steps, its place among the server's connections
// and its time limits. Lives in its I/O thread's table of connections until
// it closes; everything it does runs on that thread, except what the server
// reads of it (atomics) and asks of it (`reclamar`) when it must make room.
// It knows its server only as the server's connections see it
// (hilo_http.h).

#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "comun/servidor_http/escritura_http.h"
#include "comun/servidor_http/hilo_http.h"
#include "comun/servidor_http/lectura_http.h"
#include "comun/servidor_http/manejador_http.h"
#include "comun/servidor_http/marco_http.h"

namespace sorvenia::detalle {

class ConexionHTTP : public std::enable_shared_from_this<ConexionHTTP> {
public:
    using Reloj = std::chrono::steady_clock;

    // Takes the accepted non-blocking descriptor; `numero` is its key in
    // its thread's table and poll set.
    ConexionHTTP(HiloHTTP& hilo, int descriptor, std::uint64_t numero);
    ~ConexionHTTP();
    ConexionHTTP(const ConexionHTTP&) = delete;
    ConexionHTTP& operator=(const ConexionHTTP&) = delete;

    void empezar();  // on its I/O thread, once
    void cerrar();   // on its I/O thread; no answer is sent

    // On its I/O thread, once per request, instead of enviar.
    void responderYa(RespuestaServidor&& respuesta);
    // From any thread, once per request.
    void enviar(RespuestaServidor respuesta);
    void abandonar();  // close without an answer

    SedeHTTP& sede() const { return sede_; }

    // On its I/O thread: what the poll set reported for the connection
    // (epoll's bits).
    void alEvento(std::uint32_t eventos);

    // From any thread: what the server weighs when it must close someone
    // to make room.
    bool leyendo() const { return plaza_.load(std::memory_order_acquire) == Plaza::leyendo; }
    // Writing an answer that did not go at once: it keeps it until its
    // client takes it.
    bool enviando() const { return plaza_.load(std::memory_order_acquire) == Plaza::enviando; }
    bool escurriendo() const { return plaza_.load(std::memory_order_acquire) == Plaza::escurriendo; }
    // Asked to give its place up, and its thread has not decided yet.
    bool cediendo() const { return plaza_.load(std::memory_order_acquire) == Plaza::desalojada; }
    // The last byte received, or taken by its client of an answer.
    Reloj::time_point ultimaActividad() const {
        return Reloj::time_point(Reloj::duration(ultimaActividad_.load(std::memory_order_relaxed)));
    }
    Reloj::time_point plazo() const {
        return Reloj::time_point(Reloj::duration(finEscurrir_.load(std::memory_order_relaxed)));
    }
    // The bytes its read buffer, or the answer it keeps, counts for.
    std::size_t retenidos() const { return retenidos_.load(std::memory_order_relaxed); }
    // Bytes received per second since the connection was accepted.
    double ritmo(Reloj::time_point ahora) const;

    // What the server may ask of a connection, from any thread.
    enum class Reclamo {
        // Still reading: close without an answer, unless a request has
        // come (its thread decides, and then keeps the place). Writing an
        // answer: close, unless its client has taken some of it meanwhile.
        plaza,
        // Still reading its request: give up its buffer, answer 503.
        // Writing an answer: give it up, closing.
        memoria,
        escurrida,  // answered, waiting for the client to close: close
    };
    // Has its thread act on the claim next; false when the connection is
    // no longer in the state the claim needs. Its bytes or its draining
    // are taken out of the server's counts at once; its place only once
    // its thread has closed it.
    bool reclamar(Reclamo reclamo);
    // With the server's memory lock held: brings this connection's count
    // from `antes` to `despues` bytes; false when it was told to give its
    // bytes up meanwhile.
    bool contarRetenidos(std::size_t antes, std::size_t despues);

private:
    enum class Fase { leyendo, comprobando, respondiendo, escribiendo, escurriendo, cerrada };
    // The connection as the server's counts see it. Its thread moves it
    // between states; another thread only takes it from `leyendo` or
    // `escurriendo` to a claim, so its thread leaves `leyendo` by an
    // exchange that tells whether it was claimed first.
    enum class Plaza : std::uint8_t {
        leyendo,      // holds a place and may give it up
        ocupada,      // holds a place: being answered, or written at once
        enviando,     // holds a place, keeping an answer its client has not taken yet
        escurriendo,  // counted among those draining
        desalojada,   // claimed: to close unless a request came or the answer moves; still holds a place
        sinSitio,     // claimed: to answer 503 (or close, when writing), still holds a place
        cerrada,
    };
    // What it waits for the poll set to report.
    enum class Espera : std::uint8_t { nada, lectura, escritura };

    // Into the server's poll set, once it must wait; false when it cannot
    // be.
    bool registrar();

    // Reading a request.
    // Waits until the descriptor may be read (at once when it may already).
    void esperarLectura();
    void leer();
    void alPoderLeer();
    void recibido(std::size_t cuantos);
    // Bytes of a request: from a receive or left over after the previous
    // request on the connection.
    void tratar(std::string_view bytes);
    // What the reader made of the bytes it was given.
    void seguir(EstadoLectura&& estado);
    // The header block is complete: the handler's check runs on the pool,
    // and reading waits for its answer.
    void comprobar();
    void admitida(Admision&& admision);
    // "HTTP/1.1 100 Continue": the client may send its body now.
    bool continuar();
    // A whole request read: `detras` is what came after it; `propia`, when
    // given, is the request as a copy of its own, which may be taken.
    void completa(std::string_view cabecera, std::string_view cuerpo, std::string_view detras,
                  PeticionCompleta* propia = nullptr);
    // After a kept-alive response: back to reading, starting with what
    // came behind the request just answered.
    void reanudar();
    void seguirConSobrante();
    void soltarLector();  // frees the read buffer and its count
    // Room for the read buffer to grow to `tras` bytes (see
    // SedeHTTP::reservar).
    bool reservarLectura(std::size_t tras);
    // Gives up its read buffer and answers "503 Service Unavailable".
    void cederMemoria();

    // Writing its answer.
    // `mantener`: the response says keep-alive, so the connection reads on
    // once it is written.
    void escribir(RespuestaServidor&& respuesta, bool mantener = false);
    // The server's own refusal, as the handler words it.
    void rechazar(std::string_view estado);
    // What the answer keeps until its client takes it, counted against the
    // memory bound; false when no room can be made.
    bool retener();
    void seguirEscribiendo();
    void terminarEscritura();
    void alEscribir();
    void escurrir();

    // Its place among the server's connections.
    // Leaves `leyendo` for `ocupada` with a request in hand. A claim on
    // its place made meanwhile gives way, since that request has reached
    // the server; false, having acted on the claim, for any other claim.
    bool tomarPlaza();
    // Keeps the place a claim asked for: a request has come.
    void conservarPlaza(Plaza hacia);
    // Whether the client of the answer being written has taken some of it
    // lately, or has room for more now.
    bool sigueTomando() const;
    // What a claim asks, on this connection's thread; nothing once done.
    void atenderReclamo();
    // Out of the server's counts, given the state it was in.
    void descontar(Plaza antes);

    // Its time limits.
    void vigilar();
    Reloj::time_point limite() const;
    // The deadline passed: close, or go on with a body whose own wait
    // ended.
    void alPlazo();
    void plazoDesdeAhora(std::chrono::milliseconds duracion);
    void actividad();  // a byte received, or taken by the client

    SedeHTTP& sede_;
    HiloHTTP& hilo_;
    const int descriptor_;
    const std::uint64_t numero_;
    asio::steady_timer reloj_;
    const Reloj::time_point aceptada_ = Reloj::now();
    // Read by other threads: the last byte's time, when draining ends (both
    // in the clock's ticks), bytes received, bytes its buffer counts for.
    std::atomic<Reloj::rep> ultimaActividad_{aceptada_.time_since_epoch().count()};
    std::atomic<Reloj::rep> finEscurrir_{0};
    std::atomic<std::size_t> recibidos_{0};
    std::atomic<std::size_t> retenidos_{0};
    std::atomic<Plaza> plaza_{Plaza::leyendo};
    Reloj::time_point inicioPeticion_ = aceptada_;  // the current request's first byte
    Reloj::time_point plazo_;
    // When the timer's wait in progress ends; none while it is not armed.
    std::optional<Reloj::time_point> armado_;
    Fase fase_ = Fase::leyendo;
    Espera espera_ = Espera::nada;
    bool registrada_ = false;  // in the server's poll set
    LecturaHTTP lectura_;
    EscrituraHTTP escritura_;
};

}  // namespace sorvenia::detalle
