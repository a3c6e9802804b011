/*
 * Runs short child processes to their end on the calling thread, with standard output and error
 * sharing one pipe. correrCorto waits for the exit under a time limit while a worker drains the
 * pipe into a shared Lectura, then gives that reader up to 2 more seconds to reach end of file.
 * correr reads the pipe itself until end of file and only then waits for the exit, with any input
 * written from a worker.
 */
#include "plataforma/correr_corto.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "comun/utf8.h"
#include "plataforma/descriptor.h"
#include "plataforma/escribir.h"
#include "plataforma/matar.h"
#include "plataforma/tarea.h"

namespace sorvenia::Hijos {
namespace {

// The reader keeps what it reads to itself and hands it over whole at end of
// file, unless the caller stopped waiting first; then it gives up and closes
// the pipe instead of waiting for whoever still holds it open.
struct Lectura {
    std::mutex mutex;
    std::condition_variable hecha;
    // terminada is set only by the reader once its loop ends; abandonada is set by the caller,
    // after which the reader drops what it read.
    bool terminada = false;
    bool abandonada = false;
    std::string bytes;

    bool sigueQueriendo() {
        std::lock_guard bloqueo(mutex);
        return !abandonada;
    }
    void abandonar() {
        std::lock_guard bloqueo(mutex);
        abandonada = true;
    }
};

void leerHastaFin(const std::shared_ptr<Descriptor>& tuberia, const std::shared_ptr<Lectura>& lectura) {
    std::string propios;
    // A 100 ms poll timeout makes the reader recheck sigueQueriendo at that pace, instead of
    // sitting in read while a grandchild holds the pipe open.
    pollfd espera{tuberia->fd(), POLLIN, 0};
    while (lectura->sigueQueriendo()) {
        const int r = poll(&espera, 1, 100);
        if (r == 0 || (r < 0 && errno == EINTR)) continue;
        // A poll error other than EINTR, end of file or a read error ends the loop; what was
        // gathered so far is still handed over.
        if (r < 0 || !leerAlgo(tuberia->fd(), propios)) break;
    }
    {
        std::lock_guard bloqueo(lectura->mutex);
        // The caller has already returned, so nothing is stored or notified; the pipe closes when
        // this worker's shared_ptr goes.
        if (lectura->abandonada) return;
        lectura->bytes = std::move(propios);
        lectura->terminada = true;
    }
    lectura->hecha.notify_all();
}

}  // namespace

std::optional<SalidaCorta> correrCorto(const std::string& ruta, const std::vector<std::string>& argumentos,
                                       const std::optional<Entorno>& entorno, double limite) {
    auto tuberia = crearTuberia();
    if (!tuberia) return std::nullopt;
    Lanzamiento lanzamiento{
        ruta, argumentos, std::nullopt, entorno, -1, tuberia->escritura.fd(), tuberia->escritura.fd()};
    auto proceso = Proceso::lanzar(lanzamiento);
    // The parent's copy of the write end closes whether or not the launch worked; kept open, it
    // would stop the reader from ever seeing end of file.
    tuberia->escritura.cerrar();
    if (!proceso) return std::nullopt;

    auto lectura = std::make_shared<Lectura>();
    // Shared so the worker keeps the read end open after correrCorto has returned.
    auto extremo = std::make_shared<Descriptor>(std::move(tuberia->lectura));
    enTrabajador([extremo, lectura] { leerHastaFin(extremo, lectura); });

    const auto estado = (*proceso)->esperar(limite);
    // No status means the wait did not end in an exit within `limite`.
    if (!estado) {
        matar(*proceso);
        lectura->abandonar();
        return std::nullopt;
    }
    std::unique_lock bloqueo(lectura->mutex);
    // If the pipe is still held open after 2 seconds, terminada stays false and the text comes
    // back empty.
    lectura->hecha.wait_for(bloqueo, std::chrono::seconds(2), [&] { return lectura->terminada; });
    // Set under the same lock that is still held while bytes are read, so a reader finishing later
    // returns early instead of writing into lectura.
    lectura->abandonada = true;
    return SalidaCorta{*estado, lectura->terminada ? repararUtf8(lectura->bytes) : std::string()};
}

std::pair<bool, std::string> correr(const std::string& programa, const std::vector<std::string>& argumentos,
                                    const Entorno& entorno, const std::optional<std::string>& entrada) {
    const std::pair<bool, std::string> noArranca{false, "no arranca"};
    Entorno variables = entornoPropio();
    // Entries in `entorno` replace same-named entries in the application's environment.
    for (const auto& [nombre, valor] : entorno) variables[nombre] = valor;

    auto salida = crearTuberia();
    if (!salida) return noArranca;
    std::optional<Tuberia> tuberiaEntrada;
    if (entrada) {
        auto t = crearTuberia();
        if (!t) return noArranca;
        tuberiaEntrada = std::move(*t);
    }
    const Lanzamiento lanzamiento{programa,
                                  argumentos,
                                  std::nullopt,
                                  std::move(variables),
                                  tuberiaEntrada ? tuberiaEntrada->lectura.fd() : -1,
                                  salida->escritura.fd(),
                                  salida->escritura.fd()};
    auto proceso = Proceso::lanzar(lanzamiento);
    salida->escritura.cerrar();
    // The parent closes the child's read end so that closing the write end later gives the child
    // end of file.
    if (tuberiaEntrada) tuberiaEntrada->lectura.cerrar();
    if (!proceso) return noArranca;

    if (entrada) {
        auto extremo = std::make_shared<Descriptor>(std::move(tuberiaEntrada->escritura));
        // The input is written on a worker so that a child which fills the output pipe before
        // reading all of its input cannot deadlock against this thread.
        enTrabajador([extremo, bytes = *entrada] { escribir(bytes, *extremo, true); });
    }
    // End of file comes when the child and everything that inherited the
    // pipe have closed it; only then is the exit awaited.
    std::string bytes;
    while (leerAlgo(salida->lectura.fd(), bytes)) {
    }
    const auto estado = (*proceso)->esperar(std::numeric_limits<double>::infinity());
    // Only an exit status of 0 counts as success.
    return {estado == 0, repararUtf8(bytes)};
}

}  // namespace sorvenia::Hijos
