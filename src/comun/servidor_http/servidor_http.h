#pragma once
// ServidorHTTP: an HTTP/1.1 server on 127.0.0.1 for the local services
// (the hub's MCP endpoint, the local account service), around a handler
// that answers each request. What it does for them all: the listener, a few
// I/O threads reading and writing every connection without ever blocking on
// one, the framing (marco_http.h) with its bounds, the time limits of a
// request, a cap on connections with room made for new clients, a bound on
// the memory of all the requests being read, and a worker pool for what
// takes time.
//
// Threads: a few I/O threads (see `LimitesServidorHTTP::hilos`) serve the
// connections, each its own share with a poll set of its own; the first
// also owns the listener and hands every new connection to the thread with
// the fewest. A connection's callbacks all run on its thread, one at a
// time. Reading a request never holds a worker: a slow client only holds
// its place and its bytes. A client that asks for it (HTTP/1.1 with
// "Connection: keep-alive") keeps its connection for further requests,
// answered one after the other in the order they came, unless clients are
// waiting for a place; any other client gets one response and the
// connection closes. The limits below count all connections together,
// whichever thread serves them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "comun/servidor_http/marco_http.h"

namespace sorvenia {

namespace detalle {
struct MotorHTTP;
class ConexionHTTP;
}  // namespace detalle

// What a client that never finishes may hold.
struct LimitesServidorHTTP {
    // A request still incomplete after this long without a byte is dropped
    // without an answer; so is a response the client does not take.
    std::chrono::milliseconds inactividad{60'000};
    // A header block still incomplete this long after the request's first
    // byte is dropped without an answer, however steadily it trickles.
    std::chrono::milliseconds cabecera{10'000};
    // How much of one request is read (marco_http.h): everything received
    // for it unless a check admits a larger body, and the header block's
    // bytes and lines (0: no bound but the bytes').
    std::size_t bytesPeticion = limitePeticion;
    std::size_t bytesCabecera = limitePeticion;
    std::size_t lineasCabecera = 0;
    // At most this many connections are open besides those already
    // answered. While every place is taken, new clients wait in the
    // listener's queue, never accepted only to be closed, and room is made
    // for them: a connection still reading a request that has partly come
    // in is closed when it is the one idle the longest; one with nothing of
    // a request received, once idle for `quietud`, is closed only if its
    // own thread finds nothing arrived (a request that reached the server
    // is always answered); and kept connections end after their current
    // response. Answered connections waiting for their client to close (see
    // `escurrir`) are bounded by this same number on their own: beyond it
    // the oldest is closed.
    std::size_t conexiones = 256;
    // How long a connection with nothing of a request received (new, or
    // kept after its last response) must have been idle before it gives
    // its place up to a waiting client. A client that sends at once, or
    // pauses briefly between requests on a kept connection, is never
    // closed under its request.
    std::chrono::milliseconds quietud{1'000};
    // The bytes all connections together may hold of requests they are
    // still reading. A receive that would go past it takes the room from
    // the slowest senders holding bytes (fewest bytes received per second
    // since accepted), which are answered "503 Service Unavailable"; the
    // receiving connection itself may be the slowest.
    std::size_t memoria = 64 * 1024 * 1024;
    // After a response, input the client is still sending is read and
    // thrown away for at most this long before closing, so that closing
    // does not reset the connection under the response.
    std::chrono::milliseconds escurrir{2'000};
    // A kept-alive connection that has not begun its next request this
    // long after its last response is closed. It holds no buffer meanwhile,
    // and counts as idle when a new client needs its place.
    std::chrono::milliseconds reposo{30'000};
    // How many I/O threads serve the connections; 0 chooses from the
    // processors there are (see hilosDeES).
    std::size_t hilos = 0;
};

// The I/O threads a server with `pedidos` (0: none asked for) runs.
std::size_t hilosDeES(std::size_t pedidos);

// One response. Its header lines are the status line, Content-Type,
// Content-Length, `cabeceras` and Connection; a HEAD request gets them
// without the body.
struct RespuestaServidor {
    std::string estado = "200 OK";  // status code and reason phrase
    std::string tipo = "application/json";
    std::vector<std::pair<std::string, std::string>> cabeceras;
    std::string cuerpo;
    // When set, the body goes one byte at a time, this long apart, from
    // the connection's own timer: a server that never stops answering yet
    // never finishes, for tests of its clients.
    std::chrono::milliseconds goteo{0};
};

// What a check of a request's header block decides before any byte of its
// body is read: the body may come, up to `cuerpoMaximo` bytes, or the
// request is answered this way instead.
struct Admitida {
    std::size_t cuerpoMaximo = 0;
};
using Admision = std::variant<Admitida, RespuestaServidor>;

// A complete request as its connection read it; the views last for the
// call only.
struct PeticionLeida {
    std::string_view cabecera;  // the header block as UTF-8 text, without the blank line
    const CabecerasLeidas& lista;
    std::string_view cuerpo;
    // When given, the same request as a copy of its own, which may be taken.
    PeticionCompleta* propia = nullptr;
};

class RespondedorDebil;

// The way back to the client of one request, to answer it once. Held by
// the work it hands to the pool; for an answer that comes later from
// elsewhere, keep the weak one (`debil`), which does not keep the
// connection once the server has gone.
class Respondedor {
public:
    explicit Respondedor(std::shared_ptr<detalle::ConexionHTTP> conexion) : conexion_(std::move(conexion)) {}

    // On the connection's I/O thread, while the handler is called: answers
    // at once.
    void responderYa(RespuestaServidor&& respuesta) const;
    // The same without an answer: closes the connection.
    void cerrarYa() const;
    // From any thread, at any time: answers on the connection's thread.
    void responder(RespuestaServidor respuesta) const;
    // From any thread: closes the connection without an answer.
    void abandonar() const;
    // Runs `trabajo` on the server's worker pool.
    void trabajar(std::function<void()> trabajo) const;
    RespondedorDebil debil() const;

private:
    std::shared_ptr<detalle::ConexionHTTP> conexion_;
};

class RespondedorDebil {
public:
    RespondedorDebil() = default;
    // Runs `trabajo` on the worker pool with the answerer, while the server
    // and the connection still live; false, doing nothing, once either has
    // gone.
    bool trabajar(std::function<void(const Respondedor&)> trabajo) const;

private:
    friend class Respondedor;
    std::weak_ptr<detalle::MotorHTTP> motor_;
    std::weak_ptr<detalle::ConexionHTTP> conexion_;
};

// What a server does with its requests.
class ManejadorHTTP {
public:
    virtual ~ManejadorHTTP() = default;

    // Whether every request's header block is checked before its body.
    // Without a check the server reads every body up to its limit before
    // the handler sees the request, and sends no «100 Continue»: the
    // handler's own checks run on the whole request.
    virtual bool compruebaCabecera() const { return false; }
    // The check, on a worker thread (it may block), once a request's header
    // block is complete: no byte of its body is read meanwhile (beyond what
    // came with the header block in the same receive), and only an
    // admitted body is read at all. A client that asked with "Expect:
    // 100-continue" hears «100 Continue» only once its request is admitted.
    virtual Admision comprobar(std::string_view cabecera, const CabecerasLeidas& lista);

    // On the connection's I/O thread, once a whole request is read: leads to
    // exactly one answer, or a close, through `respondedor`, now or later.
    // What may take time goes to the pool (`Respondedor::trabajar`).
    virtual void atender(const Respondedor& respondedor, const PeticionLeida& peticion) = 0;

    // The answer to a request the server refuses itself, with `estado`
    // (413, 431, 400 or 503): the bare status unless the handler words it.
    virtual RespuestaServidor rechazo(std::string_view estado) const;
};

class ServidorHTTP final {
public:
    // `nombre` names its I/O threads (at most 15 characters).
    ServidorHTTP(std::shared_ptr<ManejadorHTTP> manejador, LimitesServidorHTTP limites, std::string nombre);
    // Stops, and waits for the I/O threads and the workers to end (so not
    // from inside a handler).
    ~ServidorHTTP();
    ServidorHTTP(const ServidorHTTP&) = delete;
    ServidorHTTP& operator=(const ServidorHTTP&) = delete;

    // Listens on 127.0.0.1 at `puerto` (0: a port the system picks),
    // starting the I/O threads the first time. May block for a few
    // seconds: not for the main thread.
    enum class Escucha {
        hecha,
        ocupado,    // the port cannot be had
        imposible,  // no socket can be made at all
    };
    Escucha escuchar(std::uint16_t puerto);
    // The port listened on: 0 until escuchar succeeds, and after parar.
    std::uint16_t puerto() const;

    // The bytes held now for requests being read, by the server's own
    // count (the capacity of every read buffer), and the most it ever held.
    std::size_t retenidos() const;
    std::size_t maximoRetenido() const;

    // Closes the listener and every connection at once; requests still
    // being answered get no answer. Returns once the port is free.
    void parar();

private:
    std::shared_ptr<detalle::MotorHTTP> motor_;
    std::vector<std::thread> hilos_;
    std::string nombre_;
};

}  // namespace sorvenia
