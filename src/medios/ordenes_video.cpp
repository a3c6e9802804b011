/*
 * Runs the video tool's commands through /bin/sh with the studio's environment, collecting
 * standard output and standard error under a time limit and an output limit. correr reads both
 * pipes until the output ends, then waits for the process within the time left, and kills it when
 * a limit is hit. An OrdenesVideo instance, when one is passed, keeps the running processes under
 * a mutex so that pararTodas or cerrar can kill them from elsewhere. Once cerrar has run, poner
 * refuses, and a process that is refused is killed as soon as it starts.
 */
#include "medios/ordenes_video.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "comun/shell.h"
#include "comun/utf8.h"
#include "medios/herramienta_video.h"
#include "plataforma/descriptor.h"
#include "plataforma/node.h"
#include "plataforma/proceso.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

const char* const textoSinCopia =
    "La herramienta de vídeo no está instalada: vuelve a abrir el estudio para que se descargue.";
const char* const textoSinTiempo = "HyperFrames no ha terminado a tiempo y se ha parado.";
const char* const textoDemasiado = "HyperFrames ha escrito demasiado y se ha parado.";

}  // namespace

OrdenesVideo::Limites OrdenesVideo::limites;

std::map<std::string, std::string> OrdenesVideo::entorno() {
    Entorno e = entornoPropio();
    // The video tool runs on the application's own Node.js where the set-up
    // installed one (the system's may be too old).
    e["PATH"] = pathParaNode() + ":/usr/sbin:/sbin";
    // With BROWSER set to "none", the tool gets no browser to open; the two HYPERFRAMES variables
    // turn off telemetry and update checks.
    e["BROWSER"] = "none";
    e["HYPERFRAMES_NO_TELEMETRY"] = "1";
    e["HYPERFRAMES_NO_UPDATE_CHECK"] = "1";
    return e;
}

OrdenesVideo::Corrida OrdenesVideo::correr(const std::string& orden, const fs::path& carpeta,
                                           const std::shared_ptr<OrdenesVideo>& ordenes) {
    auto tuberia = crearTuberia();
    auto tuberiaError = crearTuberia();
    // If either pipe cannot be made, the result is a default Corrida: nothing runs, and no corte
    // sentence is given.
    if (!tuberia || !tuberiaError) return {};
    // Both limits are copied once, so a change to the shared limites during a run does not affect
    // that run.
    const Limites t = limites;
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::duration<double>(t.orden);
    const Lanzamiento lanzamiento{
        "/bin/sh", {"-c", orden}, carpeta, entorno(), -1, tuberia->escritura.fd(), tuberiaError->escritura.fd(), true};
    auto lanzado = Proceso::lanzar(lanzamiento);
    // The parent closes its write ends, so a pipe reads to its end once the child and its
    // descendants have closed theirs.
    tuberia->escritura.cerrar();
    tuberiaError->escritura.cerrar();
    if (!lanzado) return {};
    const auto proceso = *lanzado;
    Corrida c;
    // When the set is already closed, the process is killed at once. The loop below still reads
    // until that process ends.
    if (ordenes && !ordenes->poner(proceso)) proceso->senalar(SIGKILL);
    const auto queda = [&] { return std::chrono::duration<double>(hasta - std::chrono::steady_clock::now()).count(); };
    // Standard error is kept by its end, where a tool says why it stopped.
    constexpr std::size_t errorMaximo = 16 * 1024;
    std::string salida;
    bool errorAbierto = true;
    for (;;) {
        const double segundos = queda();
        if (segundos <= 0) {
            c.corte = textoSinTiempo;
            break;
        }
        // A negative descriptor makes poll ignore that entry, so a closed standard error stops
        // waking the loop.
        pollfd p[2] = {{tuberia->lectura.fd(), POLLIN, 0}, {errorAbierto ? tuberiaError->lectura.fd() : -1, POLLIN, 0}};
        // Waits at most one second at a time, and never much past the deadline; the extra
        // millisecond keeps a remaining time under 1 ms from rounding down to a zero wait.
        const int listo = ::poll(p, 2, static_cast<int>(std::min(segundos * 1000 + 1, 1000.0)));
        if (listo <= 0) continue;
        if (p[1].revents) errorAbierto = leerAlgo(tuberiaError->lectura.fd(), c.error);
        // Only the last 16 KiB of standard error are kept: the oldest bytes are erased, since the
        // end says why the tool stopped.
        if (c.error.size() > errorMaximo) c.error.erase(0, c.error.size() - errorMaximo);
        if (!p[0].revents) continue;
        // A false from leerAlgo on standard output ends the loop as the end of output. From here
        // on, the wait is for the process itself.
        if (!leerAlgo(tuberia->lectura.fd(), salida)) break;
        if (salida.size() > t.salidaMaxima) {
            c.corte = textoDemasiado;
            break;
        }
    }
    // The output ended; the command may still be running.
    auto estado = c.corte.empty() ? proceso->esperar(std::max(queda(), 0.0)) : std::nullopt;
    // A process still running when the deadline passes counts as out of time, just like output
    // that was still open.
    if (c.corte.empty() && !estado) c.corte = textoSinTiempo;
    if (!c.corte.empty()) {
        // After the kill, the wait has no limit, so the process is always reaped before the
        // function returns.
        proceso->senalar(SIGKILL);
        estado = proceso->esperar(std::numeric_limits<double>::infinity());
    }
    // What it wrote on standard error after closing its output.
    for (pollfd p{tuberiaError->lectura.fd(), POLLIN, 0};
         errorAbierto && c.error.size() <= errorMaximo && ::poll(&p, 1, 0) > 0;)
        errorAbierto = leerAlgo(tuberiaError->lectura.fd(), c.error);
    // The process is removed only after it has been waited for, so pararTodas and cerrar can reach
    // it for the whole run.
    if (ordenes) ordenes->quitar(proceso);
    c.ok = c.corte.empty() && estado && *estado == 0;
    // Output from a run that was cut is dropped, so salida is empty whenever corte is set. ok
    // needs no cut and an exit status of 0.
    if (c.corte.empty()) c.salida = repararUtf8(salida);
    return c;
}

OrdenesVideo::Corrida OrdenesVideo::correrHerramienta(const std::string& argumentos, const fs::path& carpeta,
                                                      const std::shared_ptr<OrdenesVideo>& ordenes) {
    const auto copia = HerramientaVideo::revisarCopia(HerramientaVideo::carpetaPropia());
    // Nothing runs without a usable copy: the rejection sentence from the check, or textoSinCopia,
    // becomes the corte.
    if (!copia.programa)
        return {.ok = false, .salida = {}, .error = {}, .corte = copia.rechazo.value_or(textoSinCopia)};
    // Only the program path is quoted; argumentos reach the shell as they are, so the caller must
    // quote them.
    return correr(comillasShell(copia.programa->string()) + " " + argumentos, carpeta, ordenes);
}

bool OrdenesVideo::poner(const std::shared_ptr<Proceso>& p) {
    const std::lock_guard bloqueo(mutex_);
    // Once cerrar has run, poner refuses every later process, and correr then kills it.
    if (parado_) return false;
    enMarcha_.insert(p);
    return true;
}

void OrdenesVideo::quitar(const std::shared_ptr<Proceso>& p) {
    const std::lock_guard bloqueo(mutex_);
    enMarcha_.erase(p);
}

void OrdenesVideo::pararTodas() {
    const std::lock_guard bloqueo(mutex_);
    // Kills what is running now, but later runs are still accepted. The processes stay in the set
    // until their own correr removes them.
    for (const auto& p : enMarcha_) p->senalar(SIGKILL);
}

void OrdenesVideo::cerrar() {
    const std::lock_guard bloqueo(mutex_);
    // The flag is set under the same lock that poner takes, so no process can be added after the
    // kill loop below has run.
    parado_ = true;
    for (const auto& p : enMarcha_) p->senalar(SIGKILL);
}

}  // namespace sorvenia
