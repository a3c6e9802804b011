#pragma once
// What a ServidorHTTP (servidor_http.h) and the handler it runs hand each
// other: the request as read, its one response, the way back to its client,
// and the handler itself.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "comun/servidor_http/cuerpo_http.h"
#include "comun/servidor_http/marco_http.h"

namespace sorvenia {

namespace detalle {
struct SedeHTTP;
class ConexionHTTP;
}  // namespace detalle

// One response. Its header lines are the status line, Content-Type,
// Content-Length, `cabeceras` and Connection; a HEAD request gets them
// without the body.
struct RespuestaServidor {
    std::string estado = "200 OK";  // status code and reason phrase
    std::string tipo = "application/json";
    std::vector<std::pair<std::string, std::string>> cabeceras;
    std::string cuerpo;
    // When set, the body instead of `cuerpo`: it goes out as the socket
    // takes it (a file from the disk), and is freed with the connection.
    std::shared_ptr<FuenteCuerpo> fuente = nullptr;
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
    std::weak_ptr<detalle::SedeHTTP> sede_;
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

}  // namespace sorvenia
