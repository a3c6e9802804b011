/*
 * Runs a child process as a coroutine, with three pipes for standard input, output and error.
 * arrancar runs off the main thread: it creates the pipes, launches the child with an exit
 * callback into the Buzon, arms a timer that kills the child at the limit, and starts the reader
 * workers. correr then handles cancellation, writes the input and consumes Buzon batches until one
 * marks the end. After that it cancels the timer, rethrows any callback exception and builds the
 * result. ejecutarPorLineas streams standard output as lines to a callback; ejecutar collects it
 * whole.
 */
#include "plataforma/ejecutar_por_lineas.h"

#include <exception>
#include <stop_token>
#include <utility>

#include "comun/utf8.h"
#include "plataforma/buzon.h"
#include "plataforma/caja.h"
#include "plataforma/descriptor.h"
#include "plataforma/divisor_lineas.h"
#include "plataforma/entorno_hijo.h"
#include "plataforma/escribir.h"
#include "plataforma/matar.h"
#include "plataforma/reloj.h"

namespace sorvenia::Hijos {
namespace {

// porLineas chooses between cutting standard output into lines for the Buzon and keeping it whole
// in Corrida::salida.
struct Pedido {
    std::string ruta;
    std::vector<std::string> argumentos;
    std::filesystem::path en;
    double limite = 0;
    Entorno entorno;
    bool porLineas = false;
};

// What the run shares with its threads.
struct Corrida {
    // The Buzon gets line batches, each reader's end and the exit status; the two boxes receive
    // the whole texts from leerTodo.
    Buzon buzon;
    Caja<std::string> salida;
    Caja<std::string> errores;
};

struct Arranque {
    std::shared_ptr<Proceso> proceso;
    std::shared_ptr<Descriptor> entrada;  // write end of the child's standard input
    // Timer handle that correr cancels with anular once the run has ended.
    Aviso limite;
};

void leerLineas(const std::shared_ptr<Descriptor>& tuberia, const std::shared_ptr<Corrida>& corrida) {
    DivisorLineas divisor;
    std::string bloque;
    std::vector<std::string> lineas;
    while (leerAlgo(tuberia->fd(), bloque)) {
        divisor.anadir(bloque, lineas);
        // leerAlgo appends, so the block is emptied before each read; exchange leaves lineas empty
        // for the next batch.
        bloque.clear();
        if (!lineas.empty()) corrida->buzon.entregar(std::exchange(lineas, {}));
    }
    // Text after the last line feed becomes a final batch before this reader reports its end.
    if (auto ultima = divisor.terminar()) corrida->buzon.entregar({std::move(*ultima)});
    tuberia->cerrar();
    corrida->buzon.terminar();
}

void leerTodo(const std::shared_ptr<Descriptor>& tuberia, Caja<std::string>& caja, Buzon& buzon) {
    std::string bytes;
    while (leerAlgo(tuberia->fd(), bytes)) {
    }
    tuberia->cerrar();
    // The text is stored before buzon.terminar, so it is already in the box when the consumer sees
    // the end.
    caja.fijar(std::move(bytes));
    buzon.terminar();
}

// Pipes, launch, time limit and readers. The readers start only after a
// successful launch, so a failed one leaves no thread waiting on a pipe.
Resultado<Arranque> arrancar(const Pedido& pedido, const std::shared_ptr<Corrida>& corrida) {
    auto entrada = crearTuberia();
    if (!entrada) return entrada.fallo();
    auto salida = crearTuberia();
    if (!salida) return salida.fallo();
    auto errores = crearTuberia();
    if (!errores) return errores.fallo();

    const Lanzamiento lanzamiento{pedido.ruta,
                                  pedido.argumentos,
                                  pedido.en,
                                  entornoDeHijo(pedido.entorno),
                                  entrada->lectura.fd(),
                                  salida->escritura.fd(),
                                  errores->escritura.fd(),
                                  true};
    // The exit callback hands the status to the Buzon, which counts it toward the run's end.
    auto proceso = Proceso::lanzar(lanzamiento, [corrida](std::int32_t estado) { corrida->buzon.salio(estado); });
    // The child's ends must go now: the readers see end of file only once
    // no copy of a write end is left open.
    entrada->lectura.cerrar();
    salida->escritura.cerrar();
    errores->escritura.cerrar();
    if (!proceso) return proceso.fallo();

    std::weak_ptr<Proceso> debil = *proceso;
    // The timer holds only a weak_ptr, so it never keeps the Proceso alive; enMarcha skips a child
    // that has already exited.
    Aviso limite = programar(pedido.limite, [debil] {
        if (auto p = debil.lock(); p && p->enMarcha()) matar(p);
    });
    auto out = std::make_shared<Descriptor>(std::move(salida->lectura));
    auto err = std::make_shared<Descriptor>(std::move(errores->lectura));
    if (pedido.porLineas) enTrabajador([out, corrida] { leerLineas(out, corrida); });
    else enTrabajador([out, corrida] { leerTodo(out, corrida->salida, corrida->buzon); });
    // Standard error is always read whole, in both modes.
    enTrabajador([err, corrida] { leerTodo(err, corrida->errores, corrida->buzon); });
    return Arranque{*proceso, std::make_shared<Descriptor>(std::move(entrada->escritura)), limite};
}

void escribirEntrada(const std::shared_ptr<Descriptor>& tuberia, std::string bytes) {
    // Empty input closes the pipe at once, so the child sees end of file without a worker being
    // started.
    if (bytes.empty()) {
        tuberia->cerrar();
        return;
    }
    // Written from a worker so that a large input cannot block against a child whose output pipes
    // are full.
    enTrabajador([tuberia, bytes = std::move(bytes)] { escribir(bytes, *tuberia, true); });
}

Tarea<Resultado<SalidaEjecucion>> correr(Pedido pedido, std::string entrada,
                                         std::function<void(std::shared_ptr<Proceso>)> alLanzar,
                                         std::function<void(std::string)> lineas) {
    const std::stop_token token = co_await tokenActual();
    // Boxed so the stop callback, which may run on another thread, can find the process once it
    // has launched.
    auto caja = std::make_shared<Caja<std::shared_ptr<Proceso>>>();
    // A cancellation before the launch finds the box empty; the check right
    // after the launch covers it.
    std::stop_callback alCancelar(token, [caja] { matar(caja->valor()); });
    auto corrida = std::make_shared<Corrida>();
    // Off the main thread: the environment may compute the login-shell PATH
    // first.
    auto arranque =
        co_await enSegundoPlano([pedido = std::move(pedido), corrida] { return arrancar(pedido, corrida); });
    if (!arranque) co_return arranque.fallo();
    const auto proceso = arranque->proceso;
    caja->fijar(proceso);

    // A callback that throws stops the child; the run still drains the
    // pipes and waits for the exit before passing the exception on.
    std::exception_ptr fallo;
    const auto llamar = [&](auto&& fn) {
        // After the first exception, later callbacks are skipped, but the remaining batches are
        // still drained.
        if (fallo) return;
        try {
            fn();
        } catch (...) {
            fallo = std::current_exception();
            matar(proceso);
        }
    };
    if (alLanzar) llamar([&] { alLanzar(proceso); });
    // Catches a stop requested before caja was set, which the stop callback would have found
    // empty.
    if (token.stop_requested()) matar(proceso);
    escribirEntrada(arranque->entrada, std::move(entrada));

    for (;;) {
        auto lote = co_await corrida->buzon.siguiente();
        if (lineas)
            for (auto& linea : lote.lineas) llamar([&] { lineas(std::move(linea)); });
        if (lote.fin) break;
    }
    // Cancelled so the timer cannot kill anything after the run has ended.
    arranque->limite.anular();
    // The callback's exception surfaces only after the pipes have been drained and the end has
    // been reached.
    if (fallo) std::rethrow_exception(fallo);
    co_return SalidaEjecucion{corrida->buzon.estado(), repararUtf8(corrida->salida.valor()),
                              repararUtf8(corrida->errores.valor())};
}

}  // namespace

Tarea<Resultado<FinEjecucion>> ejecutarPorLineas(std::string ruta, std::vector<std::string> argumentos,
                                                 std::string entrada, std::filesystem::path en, double limite,
                                                 std::function<void(std::shared_ptr<Proceso>)> proceso, Entorno entorno,
                                                 std::function<void(std::string)> lineas) {
    // porLineas is true: standard output goes to `lineas` and not to a box.
    Pedido pedido{std::move(ruta), std::move(argumentos), std::move(en), limite, std::move(entorno), true};
    auto r = co_await correr(std::move(pedido), std::move(entrada), std::move(proceso), std::move(lineas));
    if (!r) co_return r.fallo();
    // Standard output has already gone to the callback; only the status and standard error are
    // returned.
    co_return FinEjecucion{r->estado, std::move(r->errores)};
}

Tarea<Resultado<SalidaEjecucion>> ejecutar(std::string ruta, std::vector<std::string> argumentos, std::string entrada,
                                           std::filesystem::path en, double limite) {
    // No extra environment entries and no callbacks; standard output is collected whole.
    Pedido pedido{std::move(ruta), std::move(argumentos), std::move(en), limite, {}, false};
    co_return co_await correr(std::move(pedido), std::move(entrada), {}, {});
}

}  // namespace sorvenia::Hijos
