#pragma once
// ServidorMCP: the application's own MCP endpoint, HTTP/1.1 on 127.0.0.1.
// Its clients are the stdio bridge, which posts every line of an outside
// AI client to /mcp/<token>, and the agents the application launches, which
// post to /mcp/<token>/<route key>. A connection persists after a
// successful response, as HTTP says (HTTP/1.1 unless the client says
// "close", HTTP/1.0 only when it says "keep-alive"), for further requests
// answered one after the other in the order they came, unless clients are
// waiting for a place; any other gets one response and the connection
// closes. Every request passes every check on its own.
//
// It is the local HTTP server (ServidorHTTP, whose limits it takes and whose
// threads it runs) around the endpoint's handler. An I/O thread answers
// small requests that need no handler (ping, tools/list, refusals) itself,
// and hands the rest to the server's worker pool, so a slow tool call holds
// up neither reading nor the answers to other connections.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "centro/respuesta_mcp.h"
#include "centro/token_mcp.h"
#include "comun/servidor_http/servidor_http.h"
#include "plataforma/resultado.h"

namespace sorvenia {

namespace detalle {
class ManejadorMCP;
}

// What a client that never finishes may hold: the local HTTP server's
// limits, with a request's head bounded as the local account service bounds
// its own, so that heads sent without end (before the token is ever looked
// at) cost the hub no more than that each: 64 KiB and 100 lines, then 431.
// No MCP client comes near: the bridge's head is five lines, the official
// MCP SDK's client's first ten lines of 288 bytes.
struct LimitesServidorMCP : LimitesServidorHTTP {
    LimitesServidorMCP() {
        bytesCabecera = 64 * 1024;
        lineasCabecera = 100;
    }
};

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
    std::shared_ptr<detalle::ManejadorMCP> manejador_;
    ServidorHTTP servidor_;
};

}  // namespace sorvenia
