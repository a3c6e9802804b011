#pragma once
// The answer a connection of ServidorHTTP (conexion_http.h) writes: its
// header lines and its text body go out in one send, from where they were
// made; most answers fit in the socket's buffer and are done with at once.
// What does not go at once is kept, with how much of it went, and sent as
// the socket takes it; a body source (cuerpo_http.h) then sends its own
// bytes. It never waits and knows nothing of the server: it reports how far
// each send got, and the connection decides what to wait for.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "comun/servidor_http/cuerpo_http.h"
#include "comun/servidor_http/manejador_http.h"

namespace sorvenia::detalle {

class EscrituraHTTP {
public:
    using Reloj = std::chrono::steady_clock;

    enum class Estado {
        escrita,   // all of it went
        llena,     // the socket takes no more now: the rest waits for room
        retenida,  // the body source holds its bytes back until its own time (`espera`)
        fallida,   // the socket failed, or the body cannot go on
    };
    struct Avance {
        Estado estado = Estado::fallida;
        bool movio = false;  // some bytes went meanwhile
    };

    // Begins `respuesta` with one send: its header lines, written into
    // `cabeza` (the I/O thread's one buffer for them) and saying whether
    // the connection stays (`mantener`), then its text body, left out when
    // `sinCuerpo` (the answer to a HEAD, which still states the body's
    // length). `escrita` when that send took it all; `llena` when some is
    // left, which is then kept for `seguir`.
    Avance empezar(int descriptor, RespuestaServidor&& respuesta, bool mantener, bool sinCuerpo, std::string& cabeza);
    // Sends the rest until all of it went, the socket is full, or the body
    // source holds its bytes back.
    Avance seguir(int descriptor);

    // Whether the answer keeps its connection.
    bool mantiene() const { return mantener_; }
    // The bytes it keeps, counted against the server's memory bound.
    std::size_t retenidos() const;
    // While the body source holds its bytes back: when they may go.
    std::optional<Reloj::time_point> espera() const;
    // Frees what it keeps (a file's descriptor closes).
    void soltar();

private:
    // One send of what is left of `cabeza` and the text body: how many of
    // their bytes went in all, or nothing on a failure other than a full
    // socket.
    std::optional<std::size_t> enviarPartes(int descriptor, std::string_view cabeza);
    // One send of what comes next: the bytes that went, or nothing on a
    // failure.
    std::optional<std::size_t> enviarSiguiente(int descriptor);
    bool escrito() const;

    // Once it could not go in one send: its header lines and text body,
    // and how many bytes of both went; or its body source, and how many
    // bytes of it went.
    std::string cabeza_;
    std::string cuerpo_;
    std::size_t escritos_ = 0;
    std::shared_ptr<FuenteCuerpo> fuente_;
    std::size_t deFuente_ = 0;
    bool mantener_ = false;
    bool retenida_ = false;  // the last send stopped for the body source's own time
};

}  // namespace sorvenia::detalle
