#pragma once
// ServidorHTTP: an HTTP/1.1 server on 127.0.0.1 for the local services
// (the hub's MCP endpoint, the local account service), around a handler
// that answers each request. It serves this user only: a loopback port is
// open to every account of the computer, so a connection whose other end is
// not a socket of this user's is closed as it is accepted, before a byte of
// it is read. What it does for them all: the listener, a few
// I/O threads reading and writing every connection without ever blocking on
// one, the framing (marco_http.h) with its bounds, the time limits of a
// request, a cap on connections with room made for new clients, a bound on
// the memory of all the requests being read and the answers waiting for
// their clients, and a worker pool for what takes time. Its parts, each
// including only those below it: the framing (marco_http.h), the types a
// handler sees (manejador_http.h, with the body that goes as the socket
// takes it, cuerpo_http.h, and the limits, limites_http.h), what a
// connection uses of its server and thread (hilo_http.h), the connection's
// reading and writing parts (lectura_http.h, escritura_http.h), the
// connection (conexion_http.h), and the server's own state (motor_http.h).
//
// Threads: a few I/O threads (see `LimitesServidorHTTP::hilos`) serve the
// connections, each its own share with a poll set of its own; the first
// also owns the listener and hands every new connection to the thread with
// the fewest. A connection's callbacks all run on its thread, one at a
// time. Reading a request never holds a worker: a slow client only holds
// its place and its bytes. A connection persists after a successful
// response, as HTTP says (HTTP/1.1 unless the client says "close", HTTP/1.0
// only when it says "keep-alive"), for further requests answered one after
// the other in the order they came, unless clients are waiting for a place;
// any other gets one response and the connection closes. The limits count
// all connections together, whichever thread serves them (limites_http.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comun/servidor_http/limites_http.h"
#include "comun/servidor_http/manejador_http.h"

namespace sorvenia {

namespace detalle {
struct MotorHTTP;
}  // namespace detalle

// The I/O threads a server with `pedidos` (0: none asked for) runs.
std::size_t hilosDeES(std::size_t pedidos);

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

    // The bytes held now for requests being read and answers waiting for
    // their clients, by the server's own count (the capacity of every read
    // buffer and of every answer kept), and the most it ever held.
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
