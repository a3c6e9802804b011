#include "medios/video_en_directo.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <vector>

#include "comun/shell.h"
#include "comun/utf8.h"
#include "ias/descriptor.h"
#include "ias/node_propio.h"
#include "ias/proceso.h"
#include "medios/herramienta_video.h"
#include "medios/instalacion_video.h"
#include "medios/lecturas_video.h"
#include "medios/puerta_reproductor.h"
#include "plataforma/carpetas.h"
#include "plataforma/http.h"
#include "plataforma/junto_al_programa.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Reloj = VideoEnDirecto::Reloj;

const char* const claveAjustes = "videoDeDiseno";
const char* const textoMontando = "La IA está montando el proyecto…";
const char* const textoPreparando = "Preparando el reproductor…";
const char* const textoArrancando = "Arrancando el reproductor…";
const char* const textoNoContesta = "El reproductor no contesta.";
const char* const textoCerrado = "El reproductor se ha cerrado.";
const char* const textoSinHerramienta = "No se ha podido arrancar HyperFrames";
const char* const textoSinCopia =
    "La herramienta de vídeo no está instalada: vuelve a abrir el estudio para que se descargue.";
const char* const textoPuertosOcupados =
    "No se ha podido arrancar el reproductor: los puertos que usa (del 3110 en adelante) los tienen ocupados otros "
    "programas. Ciérralos y vuelve a abrir el estudio.";
const char* const textoPuertoAjeno =
    "El reproductor no se muestra: el puerto que anuncia lo tiene otro programa. Vuelve a abrir el estudio.";
const char* const textoEnRed =
    "El reproductor no se muestra: escucha también en la red y no solo en este ordenador.";
const char* const textoSinBiblioteca =
    "No se puede abrir el reproductor de forma privada: falta libsorvenia-solo-bucle.so junto al programa. Vuelve a "
    "instalar Sorvenia Code.";
const char* const textoSinTiempo = "HyperFrames no ha terminado a tiempo y se ha parado.";
const char* const textoDemasiado = "HyperFrames ha escrito demasiado y se ha parado.";
const char* const textoSinNode =
    "Para ver el vídeo en directo hace falta Node.js 22 o más nuevo en este ordenador (nodejs.org, versión LTS).";
const char* const textoSinDeshacer = "No hay ningún cambio de clips que deshacer.";

// What the page shows of a clip edit that did not happen: the studio's
// sentence, then why: the limit it was cut at, or the tool's own reason.
std::string textoFallo(const std::string& fallo, const VideoEnDirecto::Corrida& c) {
    if (!c.corte.empty()) return fallo + " " + c.corte;
    const auto motivo = LecturasVideo::motivoRechazo(c.salida, c.error);
    return motivo ? fallo + " HyperFrames dice: «" + *motivo + "»." : fallo;
}

// A player that ended before it answered: the tool's own last words.
std::string textoSinArrancar(std::string_view salida) {
    const auto motivo = LecturasVideo::motivoRechazo("", salida);
    return std::string(textoSinHerramienta) + (motivo ? " (dice: «" + *motivo + "»)" : std::string()) +
           ". Vuelve a abrir el estudio.";
}

bool existe(const fs::path& ruta) {
    std::error_code ec;
    return fs::exists(ruta, ec);
}

std::optional<Reloj> fechaDe(const fs::path& ruta) {
    std::error_code ec;
    const auto t = fs::last_write_time(ruta, ec);
    if (ec) return std::nullopt;
    return t;
}

// The project's renders: the MP4 files in its "renders" folder, where the
// tool writes them, and at its root, newest first by modification date.
std::optional<std::pair<fs::path, Reloj>> renderMasNuevo(const fs::path& proyecto) {
    std::optional<std::pair<fs::path, Reloj>> mejor;
    for (const auto& carpeta : {proyecto / "renders", proyecto}) {
        std::error_code ec;
        for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
            std::error_code ec2;
            if (!it->is_regular_file(ec2) || it->path().extension() != ".mp4") continue;
            const auto t = fechaDe(it->path());
            if (t && (!mejor || *t > mejor->second)) mejor.emplace(it->path(), *t);
        }
    }
    return mejor;
}

// The library preloaded into the player's processes, where the build puts
// it: it runs inside the tool as this user.
std::optional<fs::path> bibliotecaSoloBucle() { return juntoAlPrograma("libsorvenia-solo-bucle.so"); }

// Node.js (22 or newer) as the tool's commands will find it: nothing when it
// is there, else the sentence the user reads.
std::optional<std::string> faltaNode() {
    const auto [ok, salida, error, corte] = VideoEnDirecto::correr("node --version 2>/dev/null", "/");
    if (!ok || salida.size() < 2 || salida[0] != 'v') return textoSinNode;
    int mayor = 0;
    const auto [fin, ec] = std::from_chars(salida.data() + 1, salida.data() + salida.size(), mayor);
    if (ec != std::errc() || mayor < 22) return textoSinNode;
    return std::nullopt;
}

// Every listener on the port that belongs to the player's process group gets
// SIGTERM; listeners of other groups are left alone. Runs off the main thread.
void limpiarEscuchas(int puerto, pid_t grupo) {
    const auto salida =
        VideoEnDirecto::correr("lsof -ti tcp:" + std::to_string(puerto) + " -sTCP:LISTEN 2>/dev/null; true", "/tmp")
            .salida;
    std::size_t inicio = 0;
    while (inicio < salida.size()) {
        auto fin = salida.find('\n', inicio);
        if (fin == std::string::npos) fin = salida.size();
        const std::string_view pieza(salida.data() + inicio, fin - inicio);
        inicio = fin + 1;
        std::int32_t pid = 0;
        const auto [p, ec] = std::from_chars(pieza.data(), pieza.data() + pieza.size(), pid);
        if (ec != std::errc() || p != pieza.data() + pieza.size() || pid < 1) continue;
        if (::getpgid(pid) == grupo) ::kill(pid, SIGTERM);
    }
}

}  // namespace

// What the player prints (standard output and error), gathered by a worker
// thread: the start and the latest part, up to 64 KiB.
struct VideoEnDirecto::SalidaServidor {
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

class VideoEnDirecto::Ordenes {
public:
    // False when the studio has stopped: the caller ends its command.
    bool poner(const std::shared_ptr<Proceso>& p) {
        const std::lock_guard bloqueo(mutex_);
        if (parado_) return false;
        enMarcha_.insert(p);
        return true;
    }
    void quitar(const std::shared_ptr<Proceso>& p) {
        const std::lock_guard bloqueo(mutex_);
        enMarcha_.erase(p);
    }
    // Every command running now is killed with its group; later ones run.
    void pararTodas() {
        const std::lock_guard bloqueo(mutex_);
        for (const auto& p : enMarcha_) p->senalar(SIGKILL);
    }
    // The same, and no command starts any more.
    void cerrar() {
        const std::lock_guard bloqueo(mutex_);
        parado_ = true;
        for (const auto& p : enMarcha_) p->senalar(SIGKILL);
    }

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<Proceso>> enMarcha_;
    bool parado_ = false;
};

VideoEnDirecto::Tiempos VideoEnDirecto::tiempos;

std::shared_ptr<VideoEnDirecto> VideoEnDirecto::crear(Preferencias* ajustes) {
    return std::make_shared<VideoEnDirecto>(Llave{}, ajustes ? *ajustes : Preferencias::estandar());
}

VideoEnDirecto::VideoEnDirecto(Llave, Preferencias& ajustes)
    : ajustes_(ajustes), ordenes_(std::make_shared<Ordenes>()) {}

// Nothing else could stop the player and the commands once the studio is gone.
VideoEnDirecto::~VideoEnDirecto() {
    dejarCopia();
    vigilando_.cancelar();
    ordenes_->cerrar();
    pararServidor();
}

// --- Static helpers ---------------------------------------------------------

std::optional<std::string> VideoEnDirecto::motor(const fs::path& ruta) {
    if (existe(ruta / "hyperframes.json")) return "HyperFrames";
    if (existe(ruta / "remotion.config.ts") || existe(ruta / "remotion.config.js")) return "Remotion";
    return std::nullopt;
}

std::string VideoEnDirecto::nombreDe(const std::string& ruta) { return LecturasVideo::nombreVisible(ruta); }

std::string VideoEnDirecto::num(double x) { return LecturasVideo::num(x).value_or("0"); }

fs::path VideoEnDirecto::carpeta() { return Carpetas::videos() / "Sorvenia Tarvel"; }

std::map<std::string, std::string> VideoEnDirecto::entorno() {
    Entorno e = entornoPropio();
    // The video tool runs on the application's own Node.js where the set-up
    // installed one (the system's may be too old).
    e["PATH"] = IAsLocales::pathParaNode() + ":/usr/sbin:/sbin";
    e["BROWSER"] = "none";
    e["HYPERFRAMES_NO_TELEMETRY"] = "1";
    e["HYPERFRAMES_NO_UPDATE_CHECK"] = "1";
    return e;
}

VideoEnDirecto::Corrida VideoEnDirecto::correr(const std::string& orden, const fs::path& carpeta,
                                               const std::shared_ptr<Ordenes>& ordenes) {
    auto tuberia = crearTuberia();
    auto tuberiaError = crearTuberia();
    if (!tuberia || !tuberiaError) return {};
    const Tiempos t = tiempos;
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::duration<double>(t.orden);
    const Lanzamiento lanzamiento{"/bin/sh",       {"-c", orden}, carpeta, entorno(), -1, tuberia->escritura.fd(),
                                  tuberiaError->escritura.fd(), true};
    auto lanzado = Proceso::lanzar(lanzamiento);
    tuberia->escritura.cerrar();
    tuberiaError->escritura.cerrar();
    if (!lanzado) return {};
    const auto proceso = *lanzado;
    Corrida c;
    if (ordenes && !ordenes->poner(proceso)) proceso->senalar(SIGKILL);
    const auto queda = [&] {
        return std::chrono::duration<double>(hasta - std::chrono::steady_clock::now()).count();
    };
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
        pollfd p[2] = {{tuberia->lectura.fd(), POLLIN, 0}, {errorAbierto ? tuberiaError->lectura.fd() : -1, POLLIN, 0}};
        const int listo = ::poll(p, 2, static_cast<int>(std::min(segundos * 1000 + 1, 1000.0)));
        if (listo <= 0) continue;
        if (p[1].revents) errorAbierto = leerAlgo(tuberiaError->lectura.fd(), c.error);
        if (c.error.size() > errorMaximo) c.error.erase(0, c.error.size() - errorMaximo);
        if (!p[0].revents) continue;
        if (!leerAlgo(tuberia->lectura.fd(), salida)) break;
        if (salida.size() > t.salidaMaxima) {
            c.corte = textoDemasiado;
            break;
        }
    }
    // The output ended; the command may still be running.
    auto estado = c.corte.empty() ? proceso->esperar(std::max(queda(), 0.0)) : std::nullopt;
    if (c.corte.empty() && !estado) c.corte = textoSinTiempo;
    if (!c.corte.empty()) {
        proceso->senalar(SIGKILL);
        estado = proceso->esperar(std::numeric_limits<double>::infinity());
    }
    // What it wrote on standard error after closing its output.
    for (pollfd p{tuberiaError->lectura.fd(), POLLIN, 0};
         errorAbierto && c.error.size() <= errorMaximo && ::poll(&p, 1, 0) > 0;)
        errorAbierto = leerAlgo(tuberiaError->lectura.fd(), c.error);
    if (ordenes) ordenes->quitar(proceso);
    c.ok = c.corte.empty() && estado && *estado == 0;
    if (c.corte.empty()) c.salida = repararUtf8(salida);
    return c;
}

VideoEnDirecto::Corrida VideoEnDirecto::correrHerramienta(const std::string& argumentos, const fs::path& carpeta,
                                                          const std::shared_ptr<Ordenes>& ordenes) {
    const auto orden = HerramientaVideo::orden();
    if (!orden)
        return {.ok = false,
                .salida = {},
                .error = {},
                .corte = HerramientaVideo::copiaAjena(HerramientaVideo::carpetaPropia()).value_or(textoSinCopia)};
    return correr(*orden + " " + argumentos, carpeta, ordenes);
}

// --- States -----------------------------------------------------------------

void VideoEnDirecto::mandar(Json estado) const {
    if (enviar_) enviar_(estado);
}

std::string VideoEnDirecto::nombre() const { return proyecto_ ? nombreDe(proyecto_->ruta) : std::string(); }

Json VideoEnDirecto::conNombre(Json estado) const {
    estado["nombre"] = nombre();
    if (proyecto_) estado["motor"] = proyecto_->motor;
    return estado;
}

// --- Opening and the player -------------------------------------------------

void VideoEnDirecto::abrir() {
    if (!proyecto_) return;
    abierto_ = true;
    vigilarCada();
    if (url_) {
        mandar(conNombre({{"estado", "listo"}, {"url", *url_}}));
        return;
    }
    if (proyecto_->motor != "HyperFrames") {
        mandar(conNombre({{"estado", "sinVista"}}));
        anunciarRender(false);
        return;
    }
    if (!existe(fs::path(proyecto_->ruta) / "index.html")) {
        esperandoIndice_ = true;
        mandar(conNombre({{"estado", "preparando"}, {"texto", textoMontando}}));
        return;
    }
    esperandoIndice_ = false;
    if (proceso_ || arrancando_) return;
    arrancando_ = true;
    mandar(conNombre({{"estado", "preparando"}, {"texto", textoPreparando}}));
    lanzar(arrancarServidor());
}

Tarea<void> VideoEnDirecto::arrancarServidor() {
    const std::weak_ptr<VideoEnDirecto> debil = weak_from_this();
    // The login-shell PATH and the Node.js check may take seconds.
    auto [entorno, falta, orden] = co_await enSegundoPlano([] {
        auto e = VideoEnDirecto::entorno();
        return std::tuple{std::move(e), faltaNode(), HerramientaVideo::orden()};
    });
    const auto yo = debil.lock();
    if (!yo) co_return;
    arrancando_ = false;
    // Stopped meanwhile (the design was closed), or started by another way.
    if (!abierto_ || !proyecto_ || proceso_) co_return;
    if (falta) {
        mandar({{"estado", "error"}, {"texto", *falta}});
        co_return;
    }
    if (!orden) {
        esperarCopia();
        co_return;
    }
    mandar(conNombre({{"estado", "preparando"}, {"texto", textoArrancando}}));
    lanzarServidor(entorno, *orden);
}

// Without the tool's copy the application fetches it first: the page reads
// each step, then the player starts from the copy, or the fetch's failure.
void VideoEnDirecto::esperarCopia() {
    auto& instalacion = InstalacionVideo::global();
    if (oyenteCopia_ == 0) {
        const std::weak_ptr<VideoEnDirecto> debil = weak_from_this();
        oyenteCopia_ = instalacion.escuchar([debil](const InstalacionVideo::Estado& e) {
            if (const auto yo = debil.lock()) yo->alAvanzarCopia(e);
        });
    }
    instalacion.pedir();
    alAvanzarCopia(instalacion.estado());
}

void VideoEnDirecto::alAvanzarCopia(const InstalacionVideo::Estado& e) {
    using Fase = InstalacionVideo::Estado::Fase;
    if (!abierto_ || !proyecto_ || proceso_ || arrancando_) return;
    if (e.fase == Fase::enMarcha) {
        mandar(conNombre({{"estado", "preparando"}, {"texto", e.texto}}));
        return;
    }
    dejarCopia();
    if (e.fase == Fase::fallida) mandar({{"estado", "error"}, {"texto", e.texto}});
    else if (e.fase == Fase::lista) abrir();
}

void VideoEnDirecto::dejarCopia() {
    if (oyenteCopia_ != 0) InstalacionVideo::global().dejar(std::exchange(oyenteCopia_, 0));
}

void VideoEnDirecto::lanzarServidor(std::map<std::string, std::string> entorno, const std::string& orden) {
    const auto biblioteca = bibliotecaSoloBucle();
    if (!biblioteca) {
        mandar({{"estado", "error"}, {"texto", textoSinBiblioteca}});
        return;
    }
    auto tuberia = crearTuberia();
    if (!tuberia) {
        mandar({{"estado", "error"}, {"texto", tuberia.fallo().mensaje}});
        return;
    }
    // Every process of the player keeps its listeners on loopback and
    // refuses other accounts' connections; the output is read for the port.
    const auto previa = entorno.find("LD_PRELOAD");
    const std::string otras = previa != entorno.end() && !previa->second.empty() ? " " + previa->second : "";
    entorno["LD_PRELOAD"] = biblioteca->string() + otras;
    entorno["NO_COLOR"] = "1";
    puerto_ = puertoLibre(puertoInicial);
    const std::weak_ptr<VideoEnDirecto> debil = weak_from_this();
    // The shell execs npm, so the group is the player's; whatever of it is
    // left when its head ends gets SIGTERM too.
    const Lanzamiento lanzamiento{
        "/bin/sh",
        {"-c", "exec " + orden + " play --no-open --port " + std::to_string(puerto_)},
        proyecto_->ruta,
        entorno,
        -1,
        tuberia->escritura.fd(),
        tuberia->escritura.fd(),
        true};
    auto lanzado = std::make_shared<std::atomic<pid_t>>(0);
    auto proceso = Proceso::lanzar(lanzamiento, [debil, lanzado](std::int32_t) {
        enPrincipal([debil, lanzado] {
            if (const auto yo = debil.lock()) yo->alTerminarServidor(lanzado->load());
        });
    });
    tuberia->escritura.cerrar();
    if (!proceso) {
        mandar({{"estado", "error"}, {"texto", proceso.fallo().mensaje}});
        return;
    }
    lanzado->store((*proceso)->pid());
    proceso_ = *proceso;
    salidaServidor_ = std::make_shared<SalidaServidor>();
    enTrabajador([lectura = std::make_shared<Descriptor>(std::move(tuberia->lectura)), salida = salidaServidor_] {
        std::string trozo;
        while (leerAlgo(lectura->fd(), trozo)) {
            salida->anadir(trozo);
            trozo.clear();
        }
        salida->terminar();
    });
    lanzar(esperarListo(debil, salidaServidor_, proceso_));
}

Tarea<void> VideoEnDirecto::esperarListo(std::weak_ptr<VideoEnDirecto> debil, std::shared_ptr<SalidaServidor> salida,
                                         std::shared_ptr<Proceso> proceso) {
    // The server this wait is for is still the studio's one.
    const auto vigente = [&]() -> std::shared_ptr<VideoEnDirecto> {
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
        // Ended without saying: its end tells the page why.
        if (!puerto && fin) co_return;
        if (!puerto) co_await dormir(t.pausa);
    }
    if (!puerto) {
        if (const auto yo = vigente()) yo->mandar({{"estado", "error"}, {"texto", textoNoContesta}});
        co_return;
    }
    // A port on this computer is open to every account: only a listener of
    // the player's own process group is the player.
    const pid_t grupo = proceso->pid();
    const auto escucha =
        co_await enSegundoPlano([grupo, p = *puerto] { return PuertaReproductor::escuchaDelGrupo(grupo, p); });
    std::string url;
    {
        const auto yo = vigente();
        if (!yo) co_return;
        yo->puerto_ = *puerto;
        if (!escucha) {
            yo->fallarServidor(textoPuertoAjeno);
            co_return;
        }
        if (!PuertaReproductor::esDeEsteOrdenador(*escucha)) {
            yo->fallarServidor(textoEnRed);
            co_return;
        }
        auto secreto = PuertaReproductor::secretoNuevo();
        if (!secreto) {
            yo->fallarServidor(secreto.fallo().mensaje);
            co_return;
        }
        auto puerta = PuertaReproductor::abrir(*escucha, *puerto, std::move(*secreto));
        if (!puerta) {
            yo->fallarServidor(puerta.fallo().mensaje);
            co_return;
        }
        url = (*puerta)->url();
        yo->puerta_ = std::move(*puerta);
    }
    for (; intento < t.intentos; ++intento) {
        if (!vigente()) co_return;
        PeticionHTTP peticion;
        peticion.url = url;
        peticion.tiempoLimite = 2;
        peticion.tiempoTotal = 4;
        peticion.limiteBytes = 1 << 20;
        peticion.cortarAlLimite = true;
        const auto respuesta = co_await pedirAsync(std::move(peticion));
        // Stopped while the request was out: no state at all.
        if (const auto yo = vigente(); yo && respuesta && respuesta->status == 200) {
            yo->url_ = url;
            // Renders made before the player was ready are not news.
            const auto render = renderMasNuevo(yo->proyecto_->ruta);
            yo->firma_ = render ? std::max(yo->firma_, render->second) : yo->firma_;
            yo->mandar(yo->conNombre({{"estado", "listo"}, {"url", url}}));
            yo->cargarClips();
            co_return;
        }
        co_await dormir(t.pausa);
    }
    if (const auto yo = vigente()) yo->mandar({{"estado", "error"}, {"texto", textoNoContesta}});
}

void VideoEnDirecto::fallarServidor(std::string texto) {
    pararServidor();
    mandar({{"estado", "error"}, {"texto", std::move(texto)}});
}

void VideoEnDirecto::alTerminarServidor(pid_t pid) {
    if (!proceso_ || proceso_->pid() != pid) return;  // stopped by us, or another server
    const bool contesto = url_.has_value();
    auto salida = std::move(salidaServidor_);
    proceso_.reset();
    url_.reset();
    puerta_.reset();
    clipsTarea_.cancelar();
    // A player that never answered could not start: its last words say
    // whether every port was taken, or else why. They are read once the
    // output has ended.
    lanzar([](std::weak_ptr<VideoEnDirecto> debil, std::shared_ptr<SalidaServidor> salida,
              bool contesto) -> Tarea<void> {
        for (int i = 0; i < 40 && salida && !salida->leer().second; ++i) co_await dormir(0.05);
        const auto yo = debil.lock();
        if (!yo) co_return;
        const std::string dicho = salida ? salida->leer().first : std::string();
        yo->mandar({{"estado", "error"},
                    {"texto", contesto                                ? std::string(textoCerrado)
                              : LecturasVideo::sinPuertoLibre(dicho) ? std::string(textoPuertosOcupados)
                                                                      : textoSinArrancar(dicho)}});
    }(weak_from_this(), std::move(salida), contesto));
}

void VideoEnDirecto::pararServidor() {
    clipsTarea_.cancelar();
    url_.reset();
    puerta_.reset();
    salidaServidor_.reset();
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

void VideoEnDirecto::parar() {
    // The edits still waiting go too; the one running ends with its command.
    ++paradas_;
    dejarCopia();
    ediciones_.clear();
    ordenes_->pararTodas();
    vigilando_.cancelar();
    vigilando_ = {};
    abierto_ = false;
    esperandoIndice_ = false;
    pararServidor();
}

// --- Renders and the watch --------------------------------------------------

void VideoEnDirecto::anunciarRender(bool soloAcabados) {
    if (!proyecto_) return;
    const auto render = renderMasNuevo(proyecto_->ruta);
    if (!render || render->second <= firma_) return;
    // A file written in the last second may still be growing: the next look
    // takes it.
    if (soloAcabados && Reloj::clock::now() - render->second < std::chrono::seconds(1)) return;
    firma_ = render->second;
    mp4_ = render->first.string();
    mandar({{"estado", "render"}, {"mp4", mp4_}, {"nombre", nombre()}});
}

void VideoEnDirecto::vigilarCada() {
    vigilando_.cancelar();
    const std::weak_ptr<VideoEnDirecto> debil = weak_from_this();
    vigilando_ = lanzar([](std::weak_ptr<VideoEnDirecto> d) -> Tarea<void> {
        for (;;) {
            co_await dormir(VideoEnDirecto::tiempos.vigilancia);
            const auto yo = d.lock();
            if (!yo) co_return;
            yo->mirar();
        }
    }(debil));
}

void VideoEnDirecto::mirar() {
    if (agenteActivo_ && !proyecto_) buscarProyectoNuevo();
    if (!proyecto_) return;
    // The studio was opened before the agent wrote the project's page.
    if (abierto_ && esperandoIndice_ && existe(fs::path(proyecto_->ruta) / "index.html")) abrir();
    anunciarRender(true);
}

bool VideoEnDirecto::buscarProyectoNuevo() {
    std::optional<std::pair<Proyecto, Reloj>> mejor;
    std::error_code ec;
    for (fs::directory_iterator it(carpeta(), ec), fin; !ec && it != fin; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_directory(ec2)) continue;
        const auto m = motor(it->path());
        if (!m) continue;
        // The folder's own date moves when the agent adds files to it.
        const auto t = fechaDe(it->path());
        if (!t || *t < desde_) continue;
        if (!mejor || *t > mejor->second) mejor.emplace(Proyecto{it->path().string(), *m}, *t);
    }
    if (!mejor) return false;
    proyecto_ = mejor->first;
    asociar(diseno_);
    mandar(conNombre({{"estado", "disponible"}}));
    anunciarRender(true);
    return true;
}

// --- Clips ------------------------------------------------------------------

void VideoEnDirecto::cargarClips() {
    if (!proyecto_ || proyecto_->motor != "HyperFrames") return;
    clipsTarea_.cancelar();
    clipsTarea_ = lanzar(correrClips(weak_from_this(), proyecto_->ruta));
}

Tarea<void> VideoEnDirecto::correrClips(std::weak_ptr<VideoEnDirecto> debil, std::string ruta) {
    const auto ordenes = [&] {
        const auto yo = debil.lock();
        return yo ? yo->ordenes_ : nullptr;
    }();
    if (!ordenes) co_return;
    const auto c =
        co_await enSegundoPlano([ruta, ordenes] { return correrHerramienta("timeline --json", ruta, ordenes); });
    const auto yo = debil.lock();
    if (!yo || !yo->proyecto_ || yo->proyecto_->ruta != ruta) co_return;
    if (auto t = LecturasVideo::timeline(c.salida)) yo->mandar({{"estado", "clips"}, {"clips", std::move(*t)}});
    else if (!c.corte.empty()) yo->mandar({{"estado", "aviso"}, {"texto", c.corte}});
}

void VideoEnDirecto::editarClip(std::string ref, std::optional<double> inicio, std::optional<double> dura) {
    if (!proyecto_ || proyecto_->motor != "HyperFrames" || !LecturasVideo::refValida(ref)) return;
    Edicion e;
    if (inicio) {
        e.orden = "move " + comillasShell(ref) + " " + num(*inicio) + " --json";
        e.fallo = "No se ha podido mover el clip.";
    } else if (dura) {
        e.orden = "trim " + comillasShell(ref) + " --duration " + num(*dura) + " --json";
        e.fallo = "No se ha podido recortar el clip.";
    } else {
        return;
    }
    ediciones_.push_back(std::move(e));
    if (!std::exchange(editando_, true)) lanzar(correrEdiciones(weak_from_this()));
}

void VideoEnDirecto::deshacerClip() {
    if (!proyecto_ || proyecto_->motor != "HyperFrames") return;
    ediciones_.push_back(
        {.orden = {}, .fallo = "No se ha podido deshacer el último cambio de clips.", .deshacer = true});
    if (!std::exchange(editando_, true)) lanzar(correrEdiciones(weak_from_this()));
}

Tarea<void> VideoEnDirecto::correrEdiciones(std::weak_ptr<VideoEnDirecto> debil) {
    for (;;) {
        auto yo = debil.lock();
        if (!yo) co_return;
        if (yo->ediciones_.empty() || !yo->proyecto_) {
            yo->ediciones_.clear();
            yo->editando_ = false;
            co_return;
        }
        const Edicion e = std::move(yo->ediciones_.front());
        yo->ediciones_.pop_front();
        std::string orden = e.orden;
        if (e.deshacer) {
            if (yo->recibos_.empty()) {
                yo->mandar({{"estado", "aviso"}, {"texto", textoSinDeshacer}});
                continue;
            }
            // A receipt the tool refuses (the file changed since) cannot be
            // used again either: it goes whatever the answer.
            orden = "undo " + comillasShell(yo->recibos_.back()) + " --json";
            yo->recibos_.pop_back();
        }
        const std::string ruta = yo->proyecto_->ruta;
        const auto ordenes = yo->ordenes_;
        const int paradas = yo->paradas_;
        yo.reset();
        const auto c = co_await enSegundoPlano(
            [orden, ruta, ordenes] { return correrHerramienta("timeline " + orden, ruta, ordenes); });
        if (!(yo = debil.lock())) co_return;
        // The studio stopped meanwhile and the command was ended with it:
        // nothing to say of it; edits asked for since then go on.
        if (yo->paradas_ != paradas) continue;
        bool hecho = false;
        if (e.deshacer) {
            hecho = c.ok && LecturasVideo::deshecho(c.salida);
        } else if (auto r = LecturasVideo::recibo(c.salida); c.ok && r) {
            yo->recibos_.push_back(std::move(*r));
            hecho = true;
        }
        if (!hecho) yo->mandar({{"estado", "aviso"}, {"texto", textoFallo(e.fallo, c)}});
        yo.reset();
        // The timeline as the tool now gives it, before the next edit runs.
        const auto clips =
            co_await enSegundoPlano([ruta, ordenes] { return correrHerramienta("timeline --json", ruta, ordenes); });
        if (!(yo = debil.lock())) co_return;
        if (yo->paradas_ != paradas) continue;
        if (auto t = LecturasVideo::timeline(clips.salida))
            yo->mandar({{"estado", "clips"}, {"clips", std::move(*t)}});
    }
}

// --- Renders shown on the desktop ---------------------------------------------

void VideoEnDirecto::verMP4() {
    if (!mp4_.empty() && abrirArchivo_) abrirArchivo_(mp4_);
}

void VideoEnDirecto::avisar(std::string texto) const { mandar({{"estado", "aviso"}, {"texto", std::move(texto)}}); }

void VideoEnDirecto::mostrarEnFinder() {
    if (!revelar_) return;
    if (!mp4_.empty()) revelar_(mp4_);
    else if (proyecto_) revelar_(proyecto_->ruta);
}

// --- The agent --------------------------------------------------------------

std::optional<std::string> VideoEnDirecto::contextoAgente() const {
    if (!proyecto_) return std::nullopt;
    return "[Vídeo de este diseño: " + proyecto_->ruta + " (" + proyecto_->motor +
           "). El cliente lo ve en el estudio de vídeo de la app, al lado del chat; si pide cambios del vídeo, hazlos "
           "en ese proyecto.]";
}

void VideoEnDirecto::vigilar(std::optional<std::string> diseno) {
    desde_ = Reloj::clock::now() - std::chrono::seconds(3);
    agenteActivo_ = true;
    diseno_ = std::move(diseno);
    vigilarCada();
}

void VideoEnDirecto::agenteTermino() {
    agenteActivo_ = false;
    if (!proyecto_) {
        // The project the run made, if it made one.
        agenteActivo_ = true;
        buscarProyectoNuevo();
        agenteActivo_ = false;
    }
    if (!proyecto_) return;
    if (abierto_ && esperandoIndice_ && existe(fs::path(proyecto_->ruta) / "index.html")) abrir();
    anunciarRender(false);
    if (url_) cargarClips();
}

// --- The design's project ---------------------------------------------------

void VideoEnDirecto::recordar(const std::optional<std::string>& diseno) {
    if (!diseno) return;
    diseno_ = diseno;
    const auto mapa = ajustes_.valor(claveAjustes);
    if (!mapa || !mapa->is_object()) return;
    const auto it = mapa->find(*diseno);
    if (it == mapa->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return;
    const std::string ruta = it->get<std::string>();
    const auto m = motor(ruta);
    if (!m) return;
    proyecto_ = Proyecto{ruta, *m};
    mandar(conNombre({{"estado", "disponible"}}));
    anunciarRender(false);
}

void VideoEnDirecto::asociar(const std::optional<std::string>& diseno) {
    if (!diseno || !proyecto_) return;
    diseno_ = diseno;
    const auto guardado = ajustes_.valor(claveAjustes);
    Json mapa = guardado && guardado->is_object() ? *guardado : Json::object();
    if (const auto it = mapa.find(*diseno); it != mapa.end() && *it == proyecto_->ruta) return;
    mapa[*diseno] = proyecto_->ruta;
    ajustes_.fijarValor(claveAjustes, mapa);
}

}  // namespace sorvenia
