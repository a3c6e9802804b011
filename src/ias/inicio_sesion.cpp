/*
 * Runs a tool's sign-in command in a pseudo-terminal, and a detached thread reads its output to
 * open the sign-in page, ask the user for a code and notice a rejected code. Inicio::enviar types
 * the code back into the same terminal. When the child exits, a callback stops the watcher, runs
 * the login probe and reports the answer on the main thread. Running sign-ins sit in a set guarded
 * by mutexInicios: each is removed when it ends, killed by a timer after limiteInicio, or killed
 * by terminarInicios at quit.
 */
#include "ias/inicio_sesion.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <limits>
#include <set>
#include <thread>

#include "comun/texto.h"
#include "comun/utf8.h"
#include "ias/deteccion.h"
#include "plataforma/matar.h"
#include "plataforma/navegador.h"
#include "plataforma/node.h"
#include "plataforma/path_terminal.h"
#include "plataforma/reloj.h"
#include "plataforma/tarea.h"

namespace sorvenia::IAsLocales {
namespace {

using Reloj = std::chrono::steady_clock;
using CajaEnviado = Caja<std::optional<Reloj::time_point>>;

// The window after a code is sent in which error words in the output count as that code's
// rejection; later output is not matched against them.
constexpr double segundosParaRechazo = 30.0;
constexpr double segundosHastaNavegador = 1.5;

// The logins still running, to stop them when the application quits.
std::mutex mutexInicios;
// Shared between the watcher threads, which remove entries, and the launching and quitting code;
// touched only under mutexInicios.
std::set<std::shared_ptr<Proceso>>& inicios() {
    static std::set<std::shared_ptr<Proceso>> lista;
    return lista;
}

// Unlike entornoDeHijo, sets TERM for a colour terminal and does not set NO_COLOR, since the tool
// draws its prompts into a real pseudo-terminal.
Entorno entornoDeInicio() {
    Entorno entorno = entornoPropio();
    entorno["PATH"] = pathParaNode();
    entorno["TERM"] = "xterm-256color";
    entorno.erase("CLAUDECODE");
    return entorno;
}

struct Terminal {
    Descriptor maestro;
    std::string esclavo;
};

// grantpt and unlockpt must succeed before the child can open the slave side named by ptsname_r;
// O_NOCTTY keeps the master from becoming this process's controlling terminal.
Resultado<Terminal> abrirTerminal() {
    Descriptor maestro(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!maestro.abierto() || grantpt(maestro.fd()) != 0 || unlockpt(maestro.fd()) != 0)
        return Fallo{"No se ha podido abrir un terminal para iniciar la sesión.", "terminal"};
    char nombre[128];
    if (ptsname_r(maestro.fd(), nombre, sizeof nombre) != 0)
        return Fallo{"No se ha podido abrir un terminal para iniciar la sesión.", "terminal"};
    return Terminal{std::move(maestro), nombre};
}

// Shared by the watcher thread, the exit callback and Inicio: terminada is set by the exit
// callback on a worker and read by the watcher, and codigoPedido and paginaAbierta make each of
// those steps happen at most once per login.
struct Vigilancia {
    std::shared_ptr<Descriptor> terminal;
    std::shared_ptr<CajaEnviado> enviado;
    std::function<void()> pedirCodigo;
    std::function<void()> codigoMalo;
    AbrirEnlace abrir;
    std::atomic<bool> codigoPedido = false;
    std::atomic<bool> paginaAbierta = false;
    std::atomic<bool> terminada = false;
};

// Waits 1.5 s on a timer, then opens on the main thread, using the injected opener when given and
// the system browser otherwise; the result is ignored.
void abrirLuego(std::string enlace, AbrirEnlace abrir) {
    programar(segundosHastaNavegador, [enlace = std::move(enlace), abrir = std::move(abrir)] {
        enPrincipal([enlace, abrir] { (void)(abrir ? abrir(enlace) : Navegador::abrir(enlace)); });
    });
}

// One chunk of the tool's output, in the three steps and their order.
void mirarTrozo(Vigilancia& v, std::string_view bytes) {
    const std::string trozo = repararUtf8(bytes);
    if (trozo.empty()) return;
    // For example, if a code is sent at t = 0 and "Invalid code" arrives at t = 4 s, the send time
    // is cleared and codigoMalo runs once; further error lines are ignored until the next send.
    const auto enviado = v.enviado->valor();
    if (enviado && std::chrono::duration<double>(Reloj::now() - *enviado).count() < segundosParaRechazo &&
        detalle::rechazaCodigo(trozo)) {
        v.enviado->fijar(std::nullopt);
        if (v.codigoMalo) enPrincipal(v.codigoMalo);
    }
    // Only the first prompt for a code is reported.
    if (!v.codigoPedido && detalle::pideCodigo(trozo)) {
        v.codigoPedido = true;
        if (v.pedirCodigo) enPrincipal(v.pedirCodigo);
    }
    if (!v.paginaAbierta) {
        // Only the first https link seen opens the page.
        if (auto enlace = detalle::enlaceInicio(trozo)) {
            v.paginaAbierta = true;
            abrirLuego(std::move(*enlace), v.abrir);
        }
    }
}

// Reads the terminal until the tool's side is closed for good (EIO) or the
// login has ended; a short poll lets it notice the end even when something
// the tool started still holds the terminal.
void vigilar(std::shared_ptr<Vigilancia> v) {
    char bloque[4096];
    while (!v->terminada) {
        pollfd pfd{v->terminal->fd(), POLLIN, 0};
        // The 200 ms timeout returns 0 and loops back, so terminada is checked at least that
        // often.
        const int listo = ::poll(&pfd, 1, 200);
        if (listo < 0 && errno == EINTR) continue;
        if (listo <= 0) continue;
        const ssize_t n = ::read(v->terminal->fd(), bloque, sizeof bloque);
        if (n < 0 && errno == EINTR) continue;
        // End of file or a read error such as EIO ends the watch.
        if (n <= 0) break;
        mirarTrozo(*v, std::string_view(bloque, static_cast<std::size_t>(n)));
    }
}

}  // namespace

std::vector<std::string> detalle::argumentosInicio(IA::Tipo tipo) {
    switch (tipo) {
        case IA::Tipo::claude: return {"auth", "login", "--claudeai"};
        case IA::Tipo::codex: return {"login"};
        // gemini is launched with no arguments.
        case IA::Tipo::gemini: return {};
    }
    return {};
}

// Lower-cased substring match, so "Error" and "AUTH_FAILED" both count.
bool detalle::rechazaCodigo(std::string_view trozo) {
    const std::string bajo = enMinusculas(trozo);
    return std::ranges::any_of(std::initializer_list<std::string_view>{"invalid", "error", "failed", "expired",
                                                                        "denied", "incorrect"},
                               [&](std::string_view palabra) { return contiene(bajo, palabra); });
}

bool detalle::pideCodigo(std::string_view trozo) {
    const std::string bajo = enMinusculas(trozo);
    // "Paste the code" matches, and so does "Enter code?"; "code:" without a question mark does
    // not.
    return contiene(bajo, "paste") || (contiene(bajo, "code") && contiene(bajo, "?"));
}

std::optional<std::string> detalle::enlaceInicio(std::string_view trozo) {
    const auto inicio = trozo.find("https://");
    if (inicio == std::string_view::npos) return std::nullopt;
    std::size_t fin = inicio + 8;
    // White space ends the address; so does a control character (a
    // terminal's colour codes follow links), which no address holds.
    while (fin < trozo.size() && static_cast<unsigned char>(trozo[fin]) > 0x20 && trozo[fin] != 0x7f) ++fin;
    if (fin == inicio + 8) return std::nullopt;
    return std::string(trozo.substr(inicio, fin - inicio));
}

std::string detalle::codigoParaEnviar(std::string_view codigo) {
    const auto primero = codigo.find_first_not_of(" \t\n\r\f\v");
    if (primero == std::string_view::npos) return {};
    codigo = codigo.substr(primero, codigo.find_last_not_of(" \t\n\r\f\v") - primero + 1);
    if (const auto enlace = codigo.find("https://"); enlace != std::string_view::npos) codigo = codigo.substr(0, enlace);
    return std::string(codigo);
}

void Inicio::enviar(std::string_view codigo) {
    // The carriage return acts as the terminal's Enter key; the time is recorded before writing so
    // the rejection window opens at the send.
    const std::string texto = detalle::codigoParaEnviar(codigo) + "\r";
    enviado_->fijar(Reloj::now());
    // A tool that has gone gives EIO; the application ignores SIGPIPE.
    std::size_t hecho = 0;
    // Loops over partial writes and retries on EINTR; any other error or a zero-byte write ends
    // the send silently.
    while (hecho < texto.size()) {
        const ssize_t n = ::write(terminal_->fd(), texto.data() + hecho, texto.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        hecho += static_cast<std::size_t>(n);
    }
}

std::shared_ptr<Inicio> detalle::iniciarSesionCon(const IA& ia, std::function<bool()> sonda,
                                                  std::function<void()> pedirCodigo, std::function<void()> codigoMalo,
                                                  std::function<void(bool)> alTerminar, AbrirEnlace abrir) {
    // With no executable it returns null without calling alTerminar; every later failure goes
    // through fallar, which reports false on the main thread.
    if (!ia.ruta) return nullptr;
    const auto fallar = [alTerminar] {
        if (alTerminar) enPrincipal([alTerminar] { alTerminar(false); });
        return nullptr;
    };
    auto terminal = abrirTerminal();
    if (!terminal) return fallar();
    // Shared by the watcher and by the Inicio returned, so the master stays open while either one
    // holds it.
    auto maestro = std::make_shared<Descriptor>(std::move(terminal->maestro));
    auto vigilancia = std::make_shared<Vigilancia>();
    vigilancia->terminal = maestro;
    vigilancia->enviado = std::make_shared<CajaEnviado>();
    vigilancia->pedirCodigo = std::move(pedirCodigo);
    vigilancia->codigoMalo = std::move(codigoMalo);
    vigilancia->abrir = std::move(abrir);

    Lanzamiento lanzamiento;
    lanzamiento.programa = *ia.ruta;
    lanzamiento.argumentos = argumentosInicio(ia.tipo);
    lanzamiento.entorno = entornoDeInicio();
    lanzamiento.terminarGrupoAlSalir = true;
    // The end: stop watching, ask the tool afresh, report on the main
    // thread. Runs on a worker, after the child has exited.
    auto proceso = Proceso::lanzarEnTerminal(lanzamiento, terminal->esclavo, [vigilancia, sonda, alTerminar](std::int32_t) {
        // Makes the watcher loop end within one 200 ms poll, even when something the tool started
        // still holds the terminal open.
        vigilancia->terminada = true;
        // The probe blocks this worker; with no probe given the login counts as failed.
        const bool conectada = sonda ? sonda() : false;
        if (alTerminar) enPrincipal([alTerminar, conectada] { alTerminar(conectada); });
    });
    if (!proceso) return fallar();
    {
        std::lock_guard bloqueo(mutexInicios);
        inicios().insert(*proceso);
    }
    // Weak, so the timer does not keep the process alive; if it has already ended and been freed,
    // the timer does nothing.
    std::weak_ptr<Proceso> debil = *proceso;
    programar(limiteInicio, [debil] {
        if (auto p = debil.lock(); p && p->enMarcha()) Hijos::matar(p);
    });
    // Forgotten once it ends, so the list holds only running logins.
    std::thread([vigilancia, proceso = *proceso] {
        vigilar(vigilancia);
        proceso->esperar(std::numeric_limits<double>::infinity());
        std::lock_guard bloqueo(mutexInicios);
        inicios().erase(proceso);
    }).detach();
    return std::make_shared<Inicio>(maestro, *proceso, vigilancia->enviado);
}

std::shared_ptr<Inicio> iniciarSesion(const IA& ia, std::function<void()> pedirCodigo,
                                      std::function<void()> codigoMalo, std::function<void(bool)> alTerminar,
                                      AbrirEnlace abrir) {
    const IA::Tipo tipo = ia.tipo;
    // Copied, so the probe does not refer to `ia` after this call returns.
    const std::string ruta = ia.ruta.value_or("");
    return detalle::iniciarSesionCon(
        ia, [tipo, ruta] { return conSesion(tipo, ruta); }, std::move(pedirCodigo), std::move(codigoMalo),
        std::move(alTerminar), std::move(abrir));
}

void terminarInicios() {
    std::set<std::shared_ptr<Proceso>> lista;
    {
        std::lock_guard bloqueo(mutexInicios);
        // Copied under the lock and killed outside it, so the watcher threads can still take the
        // mutex and remove entries while the kills run.
        lista = inicios();
    }
    for (const auto& proceso : lista)
        if (proceso->enMarcha()) Hijos::matar(proceso);
}

}  // namespace sorvenia::IAsLocales
