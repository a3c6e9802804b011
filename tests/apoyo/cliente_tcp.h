#pragma once
// A blocking TCP client for tests of the local MCP server: raw bytes in,
// raw bytes out, with time limits so that a wrong server fails the test
// instead of hanging it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "puertos_prueba.h"

namespace sorvenia::prueba {

class ClienteTCP {
public:
    explicit ClienteTCP(std::uint16_t puerto);  // connects to 127.0.0.1
    ~ClienteTCP();
    ClienteTCP(const ClienteTCP&) = delete;
    ClienteTCP& operator=(const ClienteTCP&) = delete;

    bool conectado() const { return fd_ >= 0; }
    // Whether the server has already closed or reset the connection, looked
    // at without waiting and without reading: a server that speaks only
    // when asked has sent nothing else.
    bool cerradaPorElServidor() const;
    // Sends every byte; false once the connection refuses more.
    bool enviar(std::string_view bytes);
    void cerrarEscritura();

    struct Lectura {
        std::string bytes;
        bool fin = false;  // the server closed (end of stream or reset)
    };
    // Reads until the server closes or the time is up.
    Lectura leerHastaCierre(std::chrono::milliseconds limite = std::chrono::seconds(10));
    // Reads one whole response (its head, then Content-Length bytes of
    // body) and keeps what came after it for the next read. Empty when the
    // server closed or the time ran out first.
    std::string leerRespuesta(std::chrono::milliseconds limite = std::chrono::seconds(10));

private:
    // Waits for bytes and appends them to pendiente_; false at the end of
    // the stream, on a failure, or when the time is up.
    bool recibir(std::chrono::steady_clock::time_point fin);

    int fd_ = -1;
    std::string pendiente_;  // received and not given out yet
};

// A request line, the given header lines and Content-Length, then the body.
// By default it is one request on its connection, which says so: HTTP/1.1
// keeps a connection that does not.
std::string peticionHTTP(const std::string& metodo, const std::string& ruta, const std::string& cuerpo,
                         const std::vector<std::string>& cabeceras = {"Host: 127.0.0.1", "Connection: close"});

// Sends the request on a new connection and gives everything that comes
// back until the server closes it (a request that does not say "close"
// waits for the server's rest limit).
std::string preguntar(std::uint16_t puerto, const std::string& peticion);

// For a test with both ends of every connection in its own process: room
// for `cuantos` descriptors (fails the test when the hard limit is lower).
void descriptoresPara(std::size_t cuantos);

}  // namespace sorvenia::prueba
