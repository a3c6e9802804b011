/*
 * Runs a program with its stdout and stderr joined on one pipe, handing each complete line to a
 * callback as it arrives and collecting all of them, each ended by a newline, as the run's output.
 * correrEnVivo launches the child, reads until the exit notice and then what is left in the pipe,
 * and reaps it. An optional deadline kills the child and marks the result as timed out. An
 * optional ParadaEnVivo cancels runs from another thread by killing every child registered with
 * it. enVivo does the same work on a background thread, for coroutines.
 */
#include "aplicaciones/en_vivo.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "plataforma/descriptor.h"
#include "plataforma/divisor_lineas.h"
#include "plataforma/matar.h"
#include "plataforma/node.h"

namespace sorvenia {
namespace {

// Collects and reports the lines of one run.
struct Lineas {
    // A reference: the callback must outlive this object, which holds for the local instance in
    // correrEnVivo.
    const std::function<void(std::string)>& linea;
    std::string salida;
    DivisorLineas divisor;
    // Scratch list of lines split off by the last call, cleared after each delivery.
    std::vector<std::string> nuevas;

    void anadir(std::string_view bytes) {
        divisor.anadir(bytes, nuevas);
        entregar();
    }
    void terminar() {
        // A final fragment without a newline still counts as a line.
        if (auto ultima = divisor.terminar()) nuevas.push_back(std::move(*ultima));
        entregar();
    }
    void entregar() {
        for (auto& l : nuevas) {
            // Appended to the output before the callback takes the string by move.
            salida.append(l).push_back('\n');
            if (linea) linea(std::move(l));
        }
        nuevas.clear();
    }
};

// One read of what is there; false at end of file or on an error.
bool leerUnaVez(int fd, std::string& bloque) {
    // Each block holds what one read returned, at most 64 KiB, replacing the previous block.
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            bloque.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        // Interrupted by a signal: the read is tried again; end of file or any other error stops
        // the reading.
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Reads the output until the child has exited and the pipe holds nothing
// more. The exit arrives as a byte on `aviso`; after it only what is already
// in the pipe is read, so a descendant that keeps the pipe open cannot hold
// the run. `alPlazo` runs once when `plazo` passes first (it stops the
// child, whose exit then ends the reading).
void leerHastaElFin(int salida, int aviso, Lineas& lineas,
                    std::optional<std::chrono::steady_clock::time_point> plazo = std::nullopt,
                    const std::function<void()>& alPlazo = {}) {
    bool salido = false;
    std::string bloque;
    for (;;) {
        // A wait of -1 is unbounded; after the exit it is 0, so the pipe is only polled and the
        // loop ends once it is drained.
        int espera = -1;
        if (salido) {
            espera = 0;
        } else if (plazo) {
            const auto falta = *plazo - std::chrono::steady_clock::now();
            // Capped at 60 s so that a distant deadline is checked again each minute: with 90 s
            // left the wait is 60 s, then 30 s.
            espera = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(falta).count(), 0, 60'000));
            // Deadline reached: alPlazo fires once, and the loop then waits without a limit for
            // the exit that the kill brings.
            if (espera == 0) {
                plazo.reset();
                if (alPlazo) alPlazo();
                espera = -1;
            }
        }
        std::array<pollfd, 2> fds{pollfd{salida, POLLIN, 0}, pollfd{aviso, POLLIN, 0}};
        // After the exit, only the output pipe is polled.
        const int listos = ::poll(fds.data(), salido ? 1 : 2, espera);
        if (listos < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A timeout before the exit only leads back to the deadline check.
        if (listos == 0 && !salido) continue;
        // The watcher closing the notice's write end shows here as POLLIN or POLLHUP.
        if (!salido && (fds[1].revents & (POLLIN | POLLHUP))) salido = true;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!leerUnaVez(salida, bloque)) return;
            lineas.anadir(bloque);
        } else if (salido) {
            return;
        }
    }
}

}  // namespace

FinEnVivo correrEnVivo(const std::string& ruta, const std::vector<std::string>& argumentos,
                       const std::optional<std::filesystem::path>& en, const std::optional<Entorno>& entorno,
                       const std::function<void(std::string)>& linea) {
    // Zero seconds sets no deadline, there is no ParadaEnVivo, and terminarGrupo is off.
    return correrEnVivo(ruta, argumentos, en, entorno, linea, LimitesEnVivo{0, nullptr, false});
}

FinEnVivo correrEnVivo(const std::string& ruta, const std::vector<std::string>& argumentos,
                       const std::optional<std::filesystem::path>& en, const std::optional<Entorno>& entorno,
                       const std::function<void(std::string)>& linea, const LimitesEnVivo& limites) {
    const auto noArranca = [](const std::string& motivo) { return FinEnVivo{-1, "no arranca: " + motivo, false}; };
    // Already cancelled: nothing is launched and the run ends with status -1.
    if (limites.parada && limites.parada->parada()) return noArranca("la orden se ha cancelado.");
    auto tuberia = crearTuberia();
    if (!tuberia) return noArranca(tuberia.fallo().mensaje);
    auto aviso = crearTuberia();
    if (!aviso) return noArranca(aviso.fallo().mensaje);

    Entorno variables;
    if (entorno) {
        variables = *entorno;
    } else {
        // With no environment given, the application's own is used, with PATH replaced by the one
        // for Node.
        variables = entornoPropio();
        variables["PATH"] = pathParaNode();
    }
    const Lanzamiento lanzamiento{ruta,
                                  argumentos,
                                  en,
                                  std::move(variables),
                                  -1,
                                  tuberia->escritura.fd(),
                                  tuberia->escritura.fd(),
                                  limites.terminarGrupo};
    // The watcher closes the notice's write end once the child has exited;
    // the reader then sees it readable (end of file).
    auto extremoAviso = std::make_shared<Descriptor>(std::move(aviso->escritura));
    auto proceso = Proceso::lanzar(lanzamiento, [extremoAviso](std::int32_t) { extremoAviso->cerrar(); });
    // Our copy of the write end must be closed, or the pipe would never reach end of file after
    // the child closes its own.
    tuberia->escritura.cerrar();
    if (!proceso) return noArranca(proceso.fallo().mensaje);
    const std::shared_ptr<Proceso> hijo = *proceso;
    // Registration fails only once parar has run; the child that parar missed is killed here.
    if (limites.parada && !limites.parada->registrar(hijo)) Hijos::matar(hijo);

    std::optional<std::chrono::steady_clock::time_point> plazo;
    // A zero, negative, infinite or NaN limit sets no deadline.
    if (limites.segundos > 0 && std::isfinite(limites.segundos))
        plazo = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(limites.segundos));
    bool agotado = false;
    Lineas lineas{linea, {}, {}, {}};
    leerHastaElFin(tuberia->lectura.fd(), aviso->lectura.fd(), lineas, plazo, [&] {
        agotado = true;
        Hijos::matar(hijo);
    });
    lineas.terminar();
    // The exit has been seen (or the pipe failed, and the exit is awaited).
    const auto estado = hijo->esperar(std::numeric_limits<double>::infinity());
    if (limites.parada) limites.parada->soltar(hijo);
    // A timed-out run reports -1 whatever status the killed child returned; -1 also stands in when
    // no status comes back.
    return FinEnVivo{agotado ? -1 : estado.value_or(-1), std::move(lineas.salida), agotado};
}

Tarea<FinEnVivo> enVivo(std::string ruta, std::vector<std::string> argumentos,
                        std::optional<std::filesystem::path> en, std::optional<Entorno> entorno,
                        std::function<void(std::string)> linea) {
    co_return co_await enSegundoPlano([ruta = std::move(ruta), argumentos = std::move(argumentos),
                                       en = std::move(en), entorno = std::move(entorno), linea = std::move(linea)] {
        return correrEnVivo(ruta, argumentos, en, entorno, linea);
    });
}

Tarea<FinEnVivo> enVivo(std::string ruta, std::vector<std::string> argumentos,
                        std::optional<std::filesystem::path> en, std::optional<Entorno> entorno,
                        std::function<void(std::string)> linea, LimitesEnVivo limites) {
    co_return co_await enSegundoPlano([ruta = std::move(ruta), argumentos = std::move(argumentos),
                                       en = std::move(en), entorno = std::move(entorno), linea = std::move(linea),
                                       limites = std::move(limites)] {
        return correrEnVivo(ruta, argumentos, en, entorno, linea, limites);
    });
}

// The list is swapped out under the lock and the children are killed after it is released; parada_
// stays set, so later registrar calls refuse.
void ParadaEnVivo::parar() {
    std::vector<std::shared_ptr<Proceso>> procesos;
    {
        const std::lock_guard bloqueo(mutex_);
        parada_ = true;
        procesos.swap(procesos_);
    }
    for (const auto& p : procesos) Hijos::matar(p);
}

bool ParadaEnVivo::parada() const {
    const std::lock_guard bloqueo(mutex_);
    return parada_;
}

bool ParadaEnVivo::registrar(const std::shared_ptr<Proceso>& proceso) {
    const std::lock_guard bloqueo(mutex_);
    if (parada_) return false;
    procesos_.push_back(proceso);
    return true;
}

// Removes every entry equal to this pointer.
void ParadaEnVivo::soltar(const std::shared_ptr<Proceso>& proceso) {
    const std::lock_guard bloqueo(mutex_);
    std::erase(procesos_, proceso);
}

}  // namespace sorvenia
