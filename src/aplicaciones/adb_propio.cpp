#include "aplicaciones/adb_propio.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "aplicaciones/adb_propio_procesos.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"
#include "plataforma/guardia_hijos.h"
#include "plataforma/matar.h"
#include "plataforma/proceso.h"

namespace sorvenia::AdbPropio {
namespace {

namespace fs = std::filesystem;

// How long a server of ours gets to end after `kill-server` answered, and
// after SIGTERM, before the next step.
constexpr double esperaFin = 2.0;

// What our commands learnt about the servers on one port.
struct Servidores {
    // Listeners of this user's that were there before a command of ours
    // and that none of ours started: never stopped.
    std::set<std::uint64_t> delUsuario;
    // Listeners our commands started, with the adb that started them.
    std::map<std::uint64_t, fs::path> nuestros;
    // A command of ours that found nothing listening ended before any
    // server of ours listened: the one it started may still be starting.
    bool pudoArrancar = false;
    // Commands in flight that found nothing listening.
    int sinServidorEnCurso = 0;
};

struct Registro {
    std::mutex mutex;
    std::condition_variable terminados;
    int usos = 0;
    int enCurso = 0;
    bool cerrando = false;
    std::shared_ptr<ParadaEnVivo> parada = std::make_shared<ParadaEnVivo>();
    std::map<int, Servidores> puertos;
    std::mutex parando;  // one stop at a time
};

// Never destroyed: a stop running on a worker may outlive main().
Registro& registro() {
    static Registro& r = *new Registro;
    return r;
}

bool esPropia(const Escucha& e) { return e.uid == ::getuid(); }

Fallo cerrandose() {
    return Fallo{"La aplicación se está cerrando: no se ejecutan más órdenes de adb.", "cerrando"};
}

// Waits until `hecho` holds or `segundos` pass; whether it holds.
template <class F>
bool esperarA(F hecho, double segundos) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
    while (!hecho()) {
        if (std::chrono::steady_clock::now() >= limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Stops the servers on `puerto` our commands started. `tambienArrancando`:
// one of our commands may have left a server starting, so any server
// process of this user's for the port counts, but the user's own.
void pararEn(int puerto, const Servidores& sabido, double limite, bool tambienArrancando) {
    const auto ahora = escuchas(puerto);
    const bool ajeno = !std::all_of(ahora.begin(), ahora.end(), esPropia);
    std::vector<std::uint64_t> objetivos;
    fs::path adb;
    for (const auto& e : ahora) {
        if (!esPropia(e) || !sabido.nuestros.contains(e.inodo)) continue;
        objetivos.push_back(e.inodo);
        adb = sabido.nuestros.at(e.inodo);
    }
    const auto escuchaAlguno = [&objetivos, puerto] {
        const auto siguen = escuchas(puerto);
        return std::any_of(siguen.begin(), siguen.end(), [&objetivos](const Escucha& e) {
            return std::find(objetivos.begin(), objetivos.end(), e.inodo) != objetivos.end();
        });
    };
    // The polite stop first. Never while another account listens on the
    // port too: the client might reach that one instead.
    if (!objetivos.empty() && !ajeno) {
        Entorno variables = entornoPropio();
        variables["ANDROID_ADB_SERVER_PORT"] = std::to_string(puerto);
        (void)correrEnVivo(adb.string(), {"kill-server"}, std::nullopt, variables, {},
                           LimitesEnVivo{limite, nullptr, true});
        esperarA([&] { return !escuchaAlguno(); }, esperaFin);
    }
    // What did not end on it gets signals: the processes of ours that hold
    // its socket.
    std::vector<Procesos::Identidad> procesos;
    const auto anadir = [&procesos](pid_t pid) {
        const auto proceso = Procesos::identidad(pid);
        if (proceso && std::find(procesos.begin(), procesos.end(), *proceso) == procesos.end())
            procesos.push_back(*proceso);
    };
    if (escuchaAlguno()) {
        for (const auto inodo : objetivos)
            for (const pid_t pid : procesosConSocket(inodo)) anadir(pid);
    }
    if (tambienArrancando) {
        // The server such a command started may still be starting, or have
        // begun listening since: any server process of this user's for the
        // port that does not hold the user's own listener.
        for (const pid_t pid : servidores(puerto)) {
            const auto inodos = SocketsTCP::inodosDeProceso(pid);
            if (std::none_of(inodos.begin(), inodos.end(),
                             [&sabido](std::uint64_t i) { return sabido.delUsuario.contains(i); }))
                anadir(pid);
        }
    }
    Procesos::terminar(procesos, esperaFin);
}

void pararYa(double limite) {
    auto& r = registro();
    const std::lock_guard turno(r.parando);
    std::map<int, Servidores> sabido;
    {
        const std::lock_guard bloqueo(r.mutex);
        sabido = r.puertos;
    }
    for (const auto& [puerto, servidores] : sabido)
        pararEn(puerto, servidores, limite, servidores.pudoArrancar && servidores.sinServidorEnCurso == 0);
    const std::lock_guard bloqueo(r.mutex);
    for (const auto& [puerto, servidores] : sabido) {
        auto& vivo = r.puertos[puerto];
        for (const auto& [inodo, adb] : servidores.nuestros) vivo.nuestros.erase(inodo);
        if (vivo.sinServidorEnCurso == 0) vivo.pudoArrancar = false;
    }
}

}  // namespace

int puerto() {
    if (const char* valor = std::getenv("ANDROID_ADB_SERVER_PORT")) {
        char* fin = nullptr;
        const long n = std::strtol(valor, &fin, 10);
        if (fin != valor && *fin == '\0' && n > 0 && n < 65536) return static_cast<int>(n);
    }
    return 5037;
}

std::string textoAjeno(int puerto) {
    return "Otra cuenta de este ordenador tiene un servidor de adb en el puerto " + std::to_string(puerto) +
           ": no le envío nada, porque vería tus dispositivos y recibiría tus apps. Pide que lo cierre, o abre la "
           "aplicación con ANDROID_ADB_SERVER_PORT puesto a otro puerto.";
}

Uso::Uso() {
    const std::lock_guard bloqueo(registro().mutex);
    ++registro().usos;
}

Uso::~Uso() {
    bool ultimo = false;
    {
        const std::lock_guard bloqueo(registro().mutex);
        ultimo = --registro().usos == 0;
    }
    if (ultimo) pararLosNuestros();
}

Turno::Turno(Llave, fs::path adb, int puerto, std::shared_ptr<ParadaEnVivo> parada)
    : adb_(std::move(adb)), puerto_(puerto), parada_(std::move(parada)) {}

Resultado<std::shared_ptr<Turno>> Turno::pedir(fs::path adb) {
    auto& r = registro();
    const std::lock_guard bloqueo(r.mutex);
    if (r.cerrando) return cerrandose();
    ++r.enCurso;
    return std::make_shared<Turno>(Llave{}, std::move(adb), puerto(), r.parada);
}

Hecho Turno::comprobar() {
    auto& r = registro();
    {
        const std::lock_guard bloqueo(r.mutex);
        if (r.cerrando) return cerrandose();
    }
    const auto ahora = escuchas(puerto_);
    if (!std::all_of(ahora.begin(), ahora.end(), esPropia)) return Fallo{textoAjeno(puerto_), std::string(codigoAjeno)};
    const std::lock_guard bloqueo(r.mutex);
    auto& servidores = r.puertos[puerto_];
    // A listener of ours found before the command is the user's, unless a
    // command of ours that found none is still running (it may have just
    // started it) or ended while its server was still starting (then it is
    // that one).
    if (servidores.sinServidorEnCurso == 0) {
        for (const auto& e : ahora) {
            if (servidores.nuestros.contains(e.inodo) || servidores.delUsuario.contains(e.inodo)) continue;
            if (servidores.pudoArrancar)
                servidores.nuestros.try_emplace(e.inodo, adb_);
            else
                servidores.delUsuario.insert(e.inodo);
        }
        if (!ahora.empty()) servidores.pudoArrancar = false;
    }
    if (ahora.empty()) {
        sinServidor_ = true;
        ++servidores.sinServidorEnCurso;
    }
    comprobado_ = true;
    return hecho();
}

Turno::~Turno() {
    auto& r = registro();
    // Whatever of ours listens now that was not the user's, this command
    // started (the client starts a server when none answers, and replaces
    // one of another version).
    const auto ahora = comprobado_ ? escuchas(puerto_) : std::vector<Escucha>{};
    std::vector<std::uint64_t> nuevos;
    {
        const std::lock_guard bloqueo(r.mutex);
        if (comprobado_) {
            auto& servidores = r.puertos[puerto_];
            bool visto = false;
            for (const auto& e : ahora) {
                if (!esPropia(e) || servidores.delUsuario.contains(e.inodo)) continue;
                if (servidores.nuestros.try_emplace(e.inodo, adb_).second) nuevos.push_back(e.inodo);
                visto = true;
            }
            if (sinServidor_) {
                --servidores.sinServidorEnCurso;
                if (!visto) servidores.pudoArrancar = true;
            }
        }
        --r.enCurso;
    }
    r.terminados.notify_all();
    // A server our command started runs as a daemon outside the command's
    // group: the guardian ends it too should the application end abruptly.
    for (const auto inodo : nuevos)
        for (const pid_t pid : procesosConSocket(inodo)) GuardiaHijos::vigilarProceso(pid);
}

Tarea<Resultado<FinEnVivo>> ejecutar(fs::path adb, std::vector<std::string> argumentos, LimitesEnVivo limites,
                                     std::function<void(std::string)> linea) {
    auto turno = Turno::pedir(adb);
    if (!turno) co_return turno.fallo();
    co_return co_await enSegundoPlano([turno = std::move(*turno), adb, argumentos = std::move(argumentos),
                                       limites = std::move(limites), linea = std::move(linea)]() mutable
                                      -> Resultado<FinEnVivo> {
        // Given back here, on the worker, as soon as the command has ended.
        auto propio = std::move(turno);
        if (auto listo = propio->comprobar(); !listo) return listo.fallo();
        if (!limites.parada) limites.parada = propio->parada();
        return correrEnVivo(adb.string(), argumentos, std::nullopt, std::nullopt, linea, limites);
    });
}

Tarea<Hecho> comprobarPuerto(fs::path adb) {
    auto turno = Turno::pedir(std::move(adb));
    if (!turno) co_return turno.fallo();
    co_return co_await enSegundoPlano([turno = std::move(*turno)]() mutable {
        const auto propio = std::move(turno);
        return propio->comprobar();
    });
}

void pararLosNuestros() {
    enTrabajador([] { pararYa(limiteParada); });
}

void alSalir(double espera, double limite) {
    auto& r = registro();
    std::shared_ptr<ParadaEnVivo> parada;
    {
        std::unique_lock bloqueo(r.mutex);
        r.cerrando = true;
        parada = r.parada;
        const auto ninguno = [&r] { return r.enCurso == 0; };
        if (!r.terminados.wait_for(bloqueo, std::chrono::duration<double>(espera), ninguno)) {
            // Those without an owner are stopped here (owners stop their
            // own); the runner's SIGTERM, SIGKILL sequence bounds the wait.
            bloqueo.unlock();
            parada->parar();
            bloqueo.lock();
            r.terminados.wait_for(bloqueo, std::chrono::duration<double>(Hijos::segundosHastaMatar + esperaFin),
                                  ninguno);
        }
    }
    pararYa(limite);
    const std::lock_guard bloqueo(r.mutex);
    r.cerrando = false;
    r.parada = std::make_shared<ParadaEnVivo>();
}

}  // namespace sorvenia::AdbPropio
