#pragma once
// Inside ServidorHTTP: the state that its listener, its I/O threads, their
// connections and its workers share; its connections see it only as the
// SedeHTTP it is (hilo_http.h). The server, its I/O threads and its worker
// pool keep it alive; an answer that comes later only refers to it weakly.
//
// Each I/O thread serves the connections it was handed, with an event loop,
// a poll set and buffers of its own, so that the requests of different
// connections are answered side by side. What they share is only what the
// limits need across all connections: how many hold a place, how many are
// draining, the bytes held, and a look at each other's connections when
// someone must give up a place or memory. Those looks read atomics only;
// acting on a connection of another thread is asked of that thread.

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "comun/servidor_http/conexion_http.h"
#include "comun/servidor_http/hilo_http.h"

namespace sorvenia::detalle {

// Closes a descriptor that was never handed over, as when a hand-over
// posted to an I/O thread is dropped because that thread has stopped.
struct DescriptorSuelto {
    int descriptor;
    explicit DescriptorSuelto(int d) : descriptor(d) {}
    DescriptorSuelto(DescriptorSuelto&& otro) noexcept : descriptor(std::exchange(otro.descriptor, -1)) {}
    DescriptorSuelto(const DescriptorSuelto&) = delete;
    DescriptorSuelto& operator=(const DescriptorSuelto&) = delete;
    DescriptorSuelto& operator=(DescriptorSuelto&&) = delete;
    ~DescriptorSuelto() {
        if (descriptor >= 0) ::close(descriptor);
    }
    int soltar() { return std::exchange(descriptor, -1); }
};

struct MotorHTTP final : SedeHTTP {
    MotorHTTP(std::shared_ptr<ManejadorHTTP> m, LimitesServidorHTTP l);

    // Declared before the pool, whose tasks hold connections of theirs,
    // so that they go after it.
    std::vector<std::unique_ptr<HiloHTTP>> hilos;
    asio::thread_pool piscina;  // answers complete requests

    std::atomic<std::uint16_t> puerto{0};
    std::atomic<bool> avisada{false};  // the listener's wake-up is posted already

    // Used on the first I/O thread only, which owns the listener.
    std::optional<asio::ip::tcp::acceptor> escucha;
    std::uint64_t generacion = 0;  // changes whenever the listener is replaced or closed
    asio::steady_timer pausa;      // before accepting again after a failed accept
    asio::steady_timer repaso;     // when the next quiet connection may give its place up
    bool escuchando = false;       // a wait for the listener is in progress
    // The connections asked to give their place up whose threads may not
    // have decided yet.
    std::vector<std::shared_ptr<ConexionHTTP>> reclamadas;
    std::uint64_t numerada = 0;
    std::size_t turno = 0;  // where the search for the least busy thread starts
    // Where the kernel has no socket diagnostics: the connections accepted
    // whose owners the tables must tell, and whether the last of them are
    // being told now (the listener waits meanwhile).
    std::vector<DescriptorSuelto> apartadas;
    bool revisando = false;
    // The thread that reads the tables for them, made the first time it is
    // needed; declared after the I/O threads, whose loops its answers go
    // to, so that it goes first.
    std::optional<asio::thread_pool> revisor;

    HiloHTTP& primero() { return *hilos.front(); }

    void trabajar(std::function<void()> trabajo) override;
    bool reservar(ConexionHTTP& pide, std::size_t hasta) override;
    void soltarPlaza() override;
    void avisarEscucha() override;
    // Who gives up bytes for a reservation: the connection keeping an
    // answer its client has taken nothing of for `quietud`, idle the
    // longest, else the slowest sender holding bytes.
    std::shared_ptr<ConexionHTTP> quienCede(ConexionHTTP::Reloj::time_point ahora) const;
    // On the listener's thread, while `esperando` clients wait: asks the
    // connections that may give their place up and have been idle the
    // longest to do so, as many as wait, counting those asked that have
    // not decided yet. When none may yet, looks again once the first quiet
    // one has been idle long enough.
    void hacerSitio(std::size_t esperando);
    // Has the answered connection whose wait for the client is the oldest
    // close.
    void cerrarEscurrida();

    void instalar(asio::ip::tcp::acceptor nueva, std::uint16_t puertoNuevo);
    void cerrarEscucha();
    void aceptar();
    // Accepts what the listener's queue holds while places are free.
    void seguirAceptando();
    std::size_t enCola();  // clients waiting in the listener's queue
    void aceptarLuego();
    // Decides a new connection at once, or sets it aside for the tables.
    void admitir(int descriptor);
    // Has the connections set aside told, all at once, on the revisor; the
    // listener takes up accepting again once they have been.
    void revisar();
    void revisadas(std::vector<DescriptorSuelto>& lote, const std::vector<bool>& delUsuario);
    // A connection of this user's into a place and to an I/O thread.
    void entregar(int descriptor);
    HiloHTTP& menosCargado();
};

}  // namespace sorvenia::detalle
