#pragma once
// ServidorMCP: the application's own MCP endpoint, HTTP/1.1 on 127.0.0.1.
// Its clients are the stdio bridge, which posts every line of an outside
// AI client to /mcp/<token>, and the agents the application launches, which
// post to /mcp/<token>/<route key>. A client that asks for it (HTTP/1.1
// with "Connection: keep-alive") keeps its connection for further requests,
// answered one after the other in the order they came, unless clients are
// waiting for a place; any other client gets one response and the
// connection closes. Every request passes every check on its own.
//
// Threads: a few I/O threads (see `LimitesServidorMCP::hilos`) serve the
// connections, each its own share with a poll set of its own; the first
// also owns the listener and hands every new connection to the thread with
// the fewest. A connection's callbacks all run on its thread, one at a
// time. An I/O thread answers small requests that need no handler (ping,
// tools/list, refusals) itself, and hands the rest to a small worker pool,
// so a slow tool call holds up neither reading nor the answers to other
// connections. The limits below count all connections together, whichever
// thread serves them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "centro/respuesta_mcp.h"
#include "centro/token_mcp.h"
#include "plataforma/resultado.h"

namespace sorvenia {

namespace detalle {
struct MotorMCP;
}

// What a client that never finishes may hold.
struct LimitesServidorMCP {
    // A request still incomplete after this long without a byte is dropped
    // without an answer; so is a response the client does not take.
    std::chrono::milliseconds inactividad{60'000};
    // A header block still incomplete this long after the connection was
    // accepted is dropped without an answer, however steadily it trickles.
    std::chrono::milliseconds cabecera{10'000};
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

class ServidorMCP final {
public:
    explicit ServidorMCP(LimitesServidorMCP limites = {}, const FuenteAzar& azar = azarSeguro);
    // Stops, and waits for the I/O threads and the workers to end (so not
    // from inside a handler).
    ~ServidorMCP();
    ServidorMCP(const ServidorMCP&) = delete;
    ServidorMCP& operator=(const ServidorMCP&) = delete;

    // 32 lower-case hexadecimal characters, new for every server. Empty only
    // when no secure random token could be drawn; that server never listens.
    const std::string& token() const;
    // The port listened on: 0 until arrancar succeeds, and after parar.
    std::uint16_t puerto() const;

    // Set these before arrancar; they are read without a lock afterwards.
    // Without a tool handler every tool call is answered "El tarvel no está
    // abierto.".
    void ponerEjecutar(ManejadorHerramienta ejecutar);
    void ponerAlInicializar(ManejadorCliente alInicializar);
    // Told the name of an outside client whose bridge says it has gone.
    void ponerAlDespedir(ManejadorCliente alDespedir);
    void ponerInstrucciones(std::string instrucciones);
    const std::string& instrucciones() const;

    // Listens on 127.0.0.1 at `puerto` when one is given (not 0), and at a
    // port the system picks when that one cannot be bound. Fails with "No se
    // ha podido abrir el servidor del tarvel." when neither listens. May
    // block for a few seconds: not for the main thread.
    Hecho arrancar(std::optional<std::uint16_t> puerto);

    // The bytes held now for requests being read, by the server's own
    // count (the capacity of every read buffer), and the most it ever held.
    std::size_t retenidos() const;
    std::size_t maximoRetenido() const;

    // Closes the listener and every connection at once; requests still
    // being answered get no answer. Returns once the port is free.
    void parar();

private:
    Resultado<bool> escuchar(std::uint16_t puerto);

    std::shared_ptr<detalle::MotorMCP> motor_;
    std::vector<std::thread> hilos_;
};

}  // namespace sorvenia
