#include "medios/reproductor_video.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "comun/shell.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"
#include "medios/herramienta_video.h"
#include "medios/lecturas_video.h"
#include "medios/ordenes_video.h"
#include "medios/puerta_reproductor.h"
#include "plataforma/descriptor.h"
#include "plataforma/http.h"
#include "plataforma/junto_al_programa.h"
#include "plataforma/node.h"
#include "plataforma/proceso.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

const char* const textoPreparando = "Preparando el reproductor…";
const char* const textoArrancando = "Arrancando el reproductor…";
const char* const textoNoContesta = "El reproductor no contesta.";
const char* const textoCerrado = "El reproductor se ha cerrado.";
const char* const textoSinHerramienta = "No se ha podido arrancar HyperFrames";
const char* const textoPuertosOcupados =
    "No se ha podido arrancar el reproductor: los puertos que usa (del 3110 en adelante) los tienen ocupados otros "
    "programas. Ciérralos y vuelve a abrir el estudio.";
const char* const textoPuertoAjeno =
    "El reproductor no se muestra: el puerto que anuncia lo tiene otro programa. Vuelve a abrir el estudio.";
const char* const textoEnRed = "El reproductor no se muestra: escucha también en la red y no solo en este ordenador.";
const char* const textoSinBiblioteca =
    "No se puede abrir el reproductor de forma privada: falta libsorvenia-solo-bucle.so junto al programa. Vuelve a "
    "instalar Sorvenia Code.";
const char* const textoSinNode =
    "Para ver el vídeo en directo hace falta Node.js 22 o más nuevo en este ordenador (nodejs.org, versión LTS).";

// A player that ended before it answered: the tool's own last words.
std::string textoSinArrancar(std::string_view salida) {
    const auto motivo = LecturasVideo::motivoRechazo("", salida);
    return std::string(textoSinHerramienta) + (motivo ? " (dice: «" + *motivo + "»)" : std::string()) +
           ". Vuelve a abrir el estudio.";
}

// The library preloaded into the player's processes, where the build puts
// it: it runs inside the tool as this user.
std::optional<fs::path> bibliotecaSoloBucle() { return juntoAlPrograma("libsorvenia-solo-bucle.so"); }

// Node.js (22 or newer) as the tool's commands will find it: nothing when it
// is there, else the sentence the user reads; when the application's own
// is there but was left out, why.
std::optional<std::string> faltaNode() {
    const auto [ok, salida, error, corte] = OrdenesVideo::correr("node --version 2>/dev/null", "/");
    int mayor = 0;
    if (ok && salida.size() >= 2 && salida[0] == 'v') {
        const auto [fin, ec] = std::from_chars(salida.data() + 1, salida.data() + salida.size(), mayor);
        if (ec == std::errc() && mayor >= 22) return std::nullopt;
    }
    return rechazoNode(carpetaNodePropio()).value_or(textoSinNode);
}

// Every process of the player's group that still holds a listener on the
// port gets SIGTERM; listeners of other groups are left alone. Reads the
// kernel's socket tables and /proc: runs off the main thread.
void limpiarEscuchas(int puerto, pid_t grupo) {
    for (const pid_t pid : Procesos::delGrupo(grupo)) {
        const auto escuchas = SocketsTCP::escuchasDe({pid});
        if (std::ranges::any_of(escuchas, [puerto](const SocketsTCP::Socket& s) { return s.puertoLocal == puerto; }))
            ::kill(pid, SIGTERM);
    }
}

// Whether the door answers 200 at `url`.
Tarea<bool> contesta(std::string url) {
    PeticionHTTP peticion;
    peticion.url = std::move(url);
    peticion.tiempoLimite = 2;
    peticion.tiempoTotal = 4;
    peticion.limiteBytes = 1 << 20;
    peticion.cortarAlLimite = true;
    const auto respuesta = co_await pedirAsync(std::move(peticion));
    co_return respuesta && respuesta->status == 200;
}

}  // namespace

// What the player prints (standard output and error), gathered by a worker
// thread: the start and the latest part, up to 64 KiB.
struct ReproductorVideo::Salida {
    void anadir(std::string_view trozo) {
        const std::lock_guard bloqueo(mutex);
        texto.append(trozo);
        constexpr std::size_t maximo = 64 * 1024;
        if (texto.size() > maximo) texto.erase(maximo / 2, texto.size() - maximo);
    }
    void terminar() {
        const std::lock_guard bloqueo(mutex);
        fin = true;
    }
    std::pair<std::string, bool> leer() {
        const std::lock_guard bloqueo(mutex);
        return {texto, fin};
    }
    std::mutex mutex;
    std::string texto;
    bool fin = false;
};

ReproductorVideo::Tiempos ReproductorVideo::tiempos;

std::shared_ptr<ReproductorVideo> ReproductorVideo::crear(Avisos avisos) {
    return std::make_shared<ReproductorVideo>(Llave{}, std::move(avisos));
}

ReproductorVideo::ReproductorVideo(Llave, Avisos avisos) : avisos_(std::move(avisos)) {}

// Nothing else could stop the player once its supervisor is gone.
ReproductorVideo::~ReproductorVideo() { parar(); }

void ReproductorVideo::arrancar(std::string ruta) {
    if (proceso_ || arrancando_) return;
    ruta_ = std::move(ruta);
    arrancando_ = true;
    avisos_.preparando(textoPreparando);
    lanzar(prepararYLanzar());
}

Tarea<void> ReproductorVideo::prepararYLanzar() {
    const std::weak_ptr<ReproductorVideo> debil = weak_from_this();
    const int paradas = paradas_;
    // The login-shell PATH, the Node.js check and the copy's (its whole
    // tree, when it changed) may take seconds.
    auto [entorno, falta, copia] = co_await enSegundoPlano([] {
        auto e = OrdenesVideo::entorno();
        return std::tuple{std::move(e), faltaNode(), HerramientaVideo::revisarCopia(HerramientaVideo::carpetaPropia())};
    });
    const auto yo = debil.lock();
    // Stopped meanwhile (the design was closed), or started by another way.
    if (!yo || paradas_ != paradas) co_return;
    arrancando_ = false;
    if (proceso_) co_return;
    if (falta) {
        avisos_.error(*falta);
        co_return;
    }
    // A refused copy is said at once: nothing is fetched over it.
    if (copia.rechazo) {
        avisos_.error(*copia.rechazo);
        co_return;
    }
    if (!copia.programa) {
        esperarCopia();
        co_return;
    }
    avisos_.preparando(textoArrancando);
    lanzarProceso(entorno, comillasShell(copia.programa->string()));
}

// Without the tool's copy the application fetches it first: each step is
// said, then the player starts from the copy, or the fetch's failure.
void ReproductorVideo::esperarCopia() {
    auto& instalacion = InstalacionVideo::global();
    if (oyenteCopia_ == 0) {
        const std::weak_ptr<ReproductorVideo> debil = weak_from_this();
        oyenteCopia_ = instalacion.escuchar([debil](const InstalacionVideo::Estado& e) {
            if (const auto yo = debil.lock()) yo->alAvanzarCopia(e);
        });
    }
    instalacion.pedir();
    alAvanzarCopia(instalacion.estado());
}

void ReproductorVideo::alAvanzarCopia(const InstalacionVideo::Estado& e) {
    using Fase = InstalacionVideo::Estado::Fase;
    if (proceso_ || arrancando_) return;
    if (e.fase == Fase::enMarcha) {
        avisos_.preparando(e.texto);
        return;
    }
    dejarCopia();
    if (e.fase == Fase::fallida) avisos_.error(e.texto);
    else if (e.fase == Fase::lista) arrancar(ruta_);
}

void ReproductorVideo::dejarCopia() {
    if (oyenteCopia_ != 0) InstalacionVideo::global().dejar(std::exchange(oyenteCopia_, 0));
}

void ReproductorVideo::lanzarProceso(std::map<std::string, std::string> entorno, const std::string& orden) {
    const auto biblioteca = bibliotecaSoloBucle();
    if (!biblioteca) {
        avisos_.error(textoSinBiblioteca);
        return;
    }
    auto tuberia = crearTuberia();
    if (!tuberia) {
        avisos_.error(tuberia.fallo().mensaje);
        return;
    }
    // Every process of the player keeps its listeners on loopback and
    // refuses other accounts' connections; the output is read for the port.
    const auto previa = entorno.find("LD_PRELOAD");
    const std::string otras = previa != entorno.end() && !previa->second.empty() ? " " + previa->second : "";
    entorno["LD_PRELOAD"] = biblioteca->string() + otras;
    entorno["NO_COLOR"] = "1";
    puerto_ = SocketsTCP::puertoLibre(puertoInicial);
    const std::weak_ptr<ReproductorVideo> debil = weak_from_this();
    // The shell execs npm, so the group is the player's; whatever of it is
    // left when its head ends gets SIGTERM too.
    const Lanzamiento lanzamiento{"/bin/sh",
                                  {"-c", "exec " + orden + " play --no-open --port " + std::to_string(puerto_)},
                                  ruta_,
                                  entorno,
                                  -1,
                                  tuberia->escritura.fd(),
                                  tuberia->escritura.fd(),
                                  true};
    auto lanzado = std::make_shared<std::atomic<pid_t>>(0);
    auto proceso = Proceso::lanzar(lanzamiento, [debil, lanzado](std::int32_t) {
        enPrincipal([debil, lanzado] {
            if (const auto yo = debil.lock()) yo->alTerminar(lanzado->load());
        });
    });
    tuberia->escritura.cerrar();
    if (!proceso) {
        avisos_.error(proceso.fallo().mensaje);
        return;
    }
    lanzado->store((*proceso)->pid());
    proceso_ = *proceso;
    salida_ = std::make_shared<Salida>();
    enTrabajador([lectura = std::make_shared<Descriptor>(std::move(tuberia->lectura)), salida = salida_] {
        std::string trozo;
        while (leerAlgo(lectura->fd(), trozo)) {
            salida->anadir(trozo);
            trozo.clear();
        }
        salida->terminar();
    });
    lanzar(esperarListo(debil, salida_, proceso_));
}

Tarea<void> ReproductorVideo::esperarListo(std::weak_ptr<ReproductorVideo> debil, std::shared_ptr<Salida> salida,
                                           std::shared_ptr<Proceso> proceso) {
    // The server this wait is for is still the supervisor's one.
    const auto vigente = [&]() -> std::shared_ptr<ReproductorVideo> {
        auto yo = debil.lock();
        return yo && yo->proceso_ == proceso ? yo : nullptr;
    };
    const Tiempos t = tiempos;
    int intento = 0;
    // The port the player says it took: the tool moves on by itself when
    // the one asked for is taken.
    std::optional<int> puerto;
    for (; intento < t.intentos && !puerto; ++intento) {
        if (!vigente()) co_return;
        const auto [texto, fin] = salida->leer();
        puerto = LecturasVideo::puertoAnunciado(texto);
        // Ended without saying: its end tells why.
        if (!puerto && fin) co_return;
        if (!puerto) co_await dormir(t.pausa);
    }
    if (!puerto) {
        if (const auto yo = vigente()) yo->avisos_.error(textoNoContesta);
        co_return;
    }
    // A port on this computer is open to every account: only a listener of
    // the player's own process group is the player.
    const pid_t grupo = proceso->pid();
    const auto escucha =
        co_await enSegundoPlano([grupo, p = *puerto] { return SocketsTCP::escuchaDelGrupo(grupo, p); });
    std::optional<std::string> url;
    if (const auto yo = vigente()) url = yo->abrirPuerta(escucha, *puerto);
    if (!url) co_return;
    for (; intento < t.intentos; ++intento) {
        if (!vigente()) co_return;
        const bool si = co_await contesta(*url);
        // Stopped while the request was out: nothing said at all.
        if (const auto yo = vigente(); yo && si) {
            yo->url_ = url;
            yo->avisos_.listo(*url);
            co_return;
        }
        co_await dormir(t.pausa);
    }
    if (const auto yo = vigente()) yo->avisos_.error(textoNoContesta);
}

std::optional<std::string> ReproductorVideo::abrirPuerta(const std::optional<DireccionIP>& escucha, int puerto) {
    puerto_ = puerto;
    if (!escucha) {
        fallar(textoPuertoAjeno);
        return std::nullopt;
    }
    if (!PuertaReproductor::esDeEsteOrdenador(*escucha)) {
        fallar(textoEnRed);
        return std::nullopt;
    }
    auto secreto = PuertaReproductor::secretoNuevo();
    if (!secreto) {
        fallar(secreto.fallo().mensaje);
        return std::nullopt;
    }
    auto puerta = PuertaReproductor::abrir(*escucha, puerto, std::move(*secreto));
    if (!puerta) {
        fallar(puerta.fallo().mensaje);
        return std::nullopt;
    }
    puerta_ = std::move(*puerta);
    return puerta_->url();
}

void ReproductorVideo::fallar(std::string texto) {
    parar();
    avisos_.error(std::move(texto));
}

void ReproductorVideo::alTerminar(pid_t pid) {
    if (!proceso_ || proceso_->pid() != pid) return;  // stopped by us, or another server
    const bool contesto = url_.has_value();
    auto salida = std::move(salida_);
    proceso_.reset();
    url_.reset();
    puerta_.reset();
    avisos_.terminado();
    // A player that never answered could not start: its last words say
    // whether every port was taken, or else why. They are read once the
    // output has ended.
    lanzar([](std::weak_ptr<ReproductorVideo> debil, std::shared_ptr<Salida> salida, bool contesto) -> Tarea<void> {
        for (int i = 0; i < 40 && salida && !salida->leer().second; ++i) co_await dormir(0.05);
        const auto yo = debil.lock();
        if (!yo) co_return;
        const std::string dicho = salida ? salida->leer().first : std::string();
        yo->avisos_.error(contesto                               ? std::string(textoCerrado)
                          : LecturasVideo::sinPuertoLibre(dicho) ? std::string(textoPuertosOcupados)
                                                                 : textoSinArrancar(dicho));
    }(weak_from_this(), std::move(salida), contesto));
}

void ReproductorVideo::parar() {
    ++paradas_;
    arrancando_ = false;
    dejarCopia();
    url_.reset();
    puerta_.reset();
    salida_.reset();
    const auto proceso = std::exchange(proceso_, nullptr);
    if (!proceso) return;
    const pid_t grupo = proceso->pid();
    // Held unreaped while the clean-up looks at the port, so that no other
    // process can take the group's number meanwhile.
    auto retencion = proceso->retener();
    proceso->senalar(SIGTERM);
    if (grupo < 1 || puerto_ < 1) return;
    enTrabajador([puerto = puerto_, grupo, retencion = std::move(retencion)] { limpiarEscuchas(puerto, grupo); });
}

}  // namespace sorvenia
