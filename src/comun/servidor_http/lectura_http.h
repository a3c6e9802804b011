#pragma once
// What a connection of ServidorHTTP (conexion_http.h) has of its client's
// input: whether bytes or the end may be waiting in the socket, as the
// connection's edge-triggered poll set reports them; one receive at a time
// into its I/O thread's buffer; the request being read (marco_http.h) and
// the bytes that came behind it; and what the request being answered asked
// of its answer. It never waits and knows nothing of the server: the
// connection decides what to do with what it reads.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/servidor_http/marco_http.h"

namespace sorvenia::detalle {

class LecturaHTTP {
public:
    explicit LecturaHTTP(const MedidasPeticion& medidas) : medidas_(medidas), lector_(medidas) {}

    // What the poll set reported for the socket (epoll's bits).
    void alEvento(std::uint32_t eventos);
    // Bytes or the end of the input may be waiting: a receive may find them.
    bool legible() const { return legible_; }
    // One receive into `trozo`: the bytes received, 0 at the end of the
    // input, -1 on a failure, and nothing when no byte is there yet.
    std::optional<ssize_t> recibir(int descriptor, std::vector<char>& trozo);
    // Whether a request's first bytes wait in the socket, looked at without
    // taking them.
    static bool hayEntrada(int descriptor);

    // The request being read; `nuevoLector` starts the next one afresh,
    // holding nothing.
    LectorPeticion& lector() { return lector_; }
    const LectorPeticion& lector() const { return lector_; }
    void nuevoLector() { lector_ = LectorPeticion(medidas_); }

    // What the request being answered asks of its answer, and whether it
    // came in whole (a check may answer one whose body was never read).
    struct Pedido {
        bool leida = false;
        bool mantener = false;   // the connection persists after a success (CabecerasLeidas::mantener)
        bool sinCuerpo = false;  // a HEAD: the answer goes without its body
    };
    const Pedido& pedido() const { return pedido_; }
    // A check is answering the request from its header block alone.
    void comprobada(const CabecerasLeidas& lista) { pedido_.sinCuerpo = lista.sinCuerpo; }
    // The request came in whole; `detras`, what came after it, is kept for
    // the next one only when the connection may persist.
    void leida(const CabecerasLeidas& lista, std::string_view detras);

    // After an answer that keeps the connection: resting until the next
    // request's first byte, with what came behind the last one (taken by
    // `sobrante`) read first.
    void reposar() {
        pedido_ = {};
        enReposo_ = true;
    }
    bool enReposo() const { return enReposo_; }
    // The next request has begun.
    void despertar() { enReposo_ = false; }
    bool haySobrante() const { return !sobrante_.empty(); }
    std::string sobrante();

private:
    const MedidasPeticion& medidas_;
    LectorPeticion lector_;
    // Bytes or the end of the input may be waiting: true until a receive
    // finds the socket empty. The poll set is edge-triggered, so only what
    // arrives after that is reported.
    bool legible_ = true;
    // The peer has ended its side (or the socket failed): the poll set
    // reports that once, so a short receive no longer means the socket is
    // empty; the end is still to be read behind the bytes.
    bool colgado_ = false;
    bool enReposo_ = false;
    Pedido pedido_;
    std::string sobrante_;  // bytes received behind the request being answered
};

}  // namespace sorvenia::detalle
