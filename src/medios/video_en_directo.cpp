/*
 * Runs the video studio for one design: it keeps the current project, drives the player
 * supervisor, watches the project folder, runs the clip edits and reports every change as an
 * EstadoEstudio through `enviar_`. Control enters through `crear`, `abrir`,
 * `vigilar`/`agenteTermino` and the clip calls. The watch loop, the clip load and the edit runner
 * each hold the studio only weakly and stop once it is gone. `paradas_` counts the stops, so an
 * answer that arrives after `parar` is dropped. `firma_` holds the date of the newest render
 * already reported, so each render is announced once.
 */
#include "medios/video_en_directo.h"

#include <system_error>
#include <utility>

#include "comun/shell.h"
#include "medios/lecturas_video.h"
#include "medios/ordenes_video.h"
#include "medios/reproductor_video.h"
#include "plataforma/ajustes.h"
#include "plataforma/carpetas.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Reloj = VideoEnDirecto::Reloj;
using Tipo = EstadoEstudio::Tipo;

const char* const textoMontando = "La IA está montando el proyecto…";
const char* const textoSinDeshacer = "No hay ningún cambio de clips que deshacer.";

// What the page shows of a clip edit that did not happen: the studio's
// sentence, then why: the limit it was cut at, or the tool's own reason.
std::string textoFallo(const std::string& fallo, const OrdenesVideo::Corrida& c) {
    // A command cut at a limit explains itself through `c.corte`, which then replaces the tool's
    // own reason.
    if (!c.corte.empty()) return fallo + " " + c.corte;
    const auto motivo = LecturasVideo::motivoRechazo(c.salida, c.error);
    return motivo ? fallo + " HyperFrames dice: «" + *motivo + "»." : fallo;
}

// The error_code overload never throws, so an unreadable path counts as missing.
bool existe(const fs::path& ruta) {
    std::error_code ec;
    return fs::exists(ruta, ec);
}

// Nothing when the date cannot be read; callers then skip that entry.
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
    // An error in one folder, such as a missing "renders", only ends that folder's loop. Because
    // the comparison is strict, a file in "renders" wins a tie with one at the root.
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

EstadoEstudio estadoDe(Tipo tipo, std::string texto) {
    EstadoEstudio e;
    e.tipo = tipo;
    e.texto = std::move(texto);
    return e;
}

}  // namespace

// These times are static, so every studio shares them.
VideoEnDirecto::Tiempos VideoEnDirecto::tiempos;

std::shared_ptr<VideoEnDirecto> VideoEnDirecto::crear(Preferencias* ajustes) {
    // With no preferences given, the standard ones are used.
    auto estudio = std::make_shared<VideoEnDirecto>(Llave{}, ajustes ? *ajustes : Preferencias::estandar());
    // The supervisor speaks to the studio while the studio lives.
    const std::weak_ptr<VideoEnDirecto> debil = estudio;
    // Each callback holds the studio weakly, so the supervisor owned by the studio keeps no cycle
    // and a late notice after the studio's end does nothing.
    const auto conEstudio = [debil](auto accion) {
        return [debil, accion](auto... argumentos) {
            if (const auto yo = debil.lock()) accion(*yo, argumentos...);
        };
    };
    // A player that ends by itself cancels the clip load in flight; its error is sent without the
    // project.
    estudio->reproductor_ = ReproductorVideo::crear({
        .preparando = conEstudio(
            [](VideoEnDirecto& e, std::string texto) { e.mandarDelProyecto(Tipo::preparando, std::move(texto)); }),
        .listo = conEstudio([](VideoEnDirecto& e, const std::string& url) { e.alEstarListo(url); }),
        .error =
            conEstudio([](VideoEnDirecto& e, std::string texto) { e.mandar(estadoDe(Tipo::error, std::move(texto))); }),
        .terminado = conEstudio([](VideoEnDirecto& e) { e.clipsTarea_.cancelar(); }),
    });
    return estudio;
}

VideoEnDirecto::VideoEnDirecto(Llave, Preferencias& ajustes)
    : ajustes_(ajustes), ordenes_(std::make_shared<OrdenesVideo>()) {}

// Nothing else could stop the player and the commands once the studio is gone.
VideoEnDirecto::~VideoEnDirecto() {
    // The watch is cancelled first, then the running commands are closed, then the player is
    // stopped.
    vigilando_.cancelar();
    ordenes_->cerrar();
    if (reproductor_) reproductor_->parar();
}

// --- Static helpers ---------------------------------------------------------

std::optional<std::string> VideoEnDirecto::motor(const fs::path& ruta) {
    // A folder that has both files is taken as HyperFrames.
    if (existe(ruta / "hyperframes.json")) return "HyperFrames";
    if (existe(ruta / "remotion.config.ts") || existe(ruta / "remotion.config.js")) return "Remotion";
    return std::nullopt;
}

std::string VideoEnDirecto::nombreDe(const std::string& ruta) { return LecturasVideo::nombreVisible(ruta); }

// A value LecturasVideo::num cannot write becomes "0".
std::string VideoEnDirecto::num(double x) { return LecturasVideo::num(x).value_or("0"); }

fs::path VideoEnDirecto::carpeta() { return Carpetas::videos() / "Sorvenia Tarvel"; }

// --- States -----------------------------------------------------------------

void VideoEnDirecto::mandar(EstadoEstudio estado) const {
    // Without a sender set, states are dropped.
    if (enviar_) enviar_(estado);
}

void VideoEnDirecto::mandarDelProyecto(Tipo tipo, std::string texto) const {
    auto estado = estadoDe(tipo, std::move(texto));
    estado.proyecto = proyecto_;
    mandar(std::move(estado));
}

void VideoEnDirecto::mandarListo(const std::string& url) const {
    auto estado = estadoDe(Tipo::listo, {});
    estado.proyecto = proyecto_;
    estado.url = url;
    mandar(std::move(estado));
}

void VideoEnDirecto::mandarClips(Json clips) const {
    auto estado = estadoDe(Tipo::clips, {});
    estado.clips = std::move(clips);
    mandar(std::move(estado));
}

// --- Opening and the player -------------------------------------------------

void VideoEnDirecto::abrir() {
    // `abierto_` is set before the checks, so `mirar` and `agenteTermino` can call `abrir` again
    // once the page appears.
    if (!proyecto_) return;
    abierto_ = true;
    vigilarCada();
    // A player that already answers is not restarted; only its address is sent again.
    if (const auto& url = reproductor_->url()) {
        mandarListo(*url);
        return;
    }
    // Other engines have no live view; the newest render is shown whatever its age.
    if (proyecto_->motor != "HyperFrames") {
        mandarDelProyecto(Tipo::sinVista);
        anunciarRender(false);
        return;
    }
    // The agent has not written the page yet. `esperandoIndice_` lets the watch reopen the studio
    // once it exists.
    if (!existe(fs::path(proyecto_->ruta) / "index.html")) {
        esperandoIndice_ = true;
        mandarDelProyecto(Tipo::preparando, textoMontando);
        return;
    }
    esperandoIndice_ = false;
    reproductor_->arrancar(proyecto_->ruta);
}

void VideoEnDirecto::alEstarListo(const std::string& url) {
    if (!proyecto_) return;
    // Renders made before the player was ready are not news.
    const auto render = renderMasNuevo(proyecto_->ruta);
    // Raising `firma_` to the newest render's date keeps `anunciarRender` quiet about it;
    // `std::max` keeps a later signature.
    firma_ = render ? std::max(firma_, render->second) : firma_;
    mandarListo(url);
    cargarClips();
}

void VideoEnDirecto::parar() {
    // The edits still waiting go too; the one running ends with its command.
    ++paradas_;
    ediciones_.clear();
    ordenes_->pararTodas();
    vigilando_.cancelar();
    vigilando_ = {};
    abierto_ = false;
    esperandoIndice_ = false;
    clipsTarea_.cancelar();
    reproductor_->parar();
}
// --- Renders and the watch --------------------------------------------------

void VideoEnDirecto::anunciarRender(bool soloAcabados) {
    if (!proyecto_) return;
    const auto render = renderMasNuevo(proyecto_->ruta);
    // `<=` keeps an already announced render, or an older one, from being sent again.
    if (!render || render->second <= firma_) return;
    // A file written in the last second may still be growing: the next look
    // takes it.
    if (soloAcabados && Reloj::clock::now() - render->second < std::chrono::seconds(1)) return;
    firma_ = render->second;
    mp4_ = render->first.string();
    auto estado = estadoDe(Tipo::render, {});
    estado.proyecto = proyecto_;
    estado.mp4 = mp4_;
    mandar(std::move(estado));
}

void VideoEnDirecto::vigilarCada() {
    // Cancelling first leaves a single loop running.
    vigilando_.cancelar();
    const std::weak_ptr<VideoEnDirecto> debil = weak_from_this();
    vigilando_ = lanzar([](std::weak_ptr<VideoEnDirecto> d) -> Tarea<void> {
        for (;;) {
            // The studio is locked only after each sleep and released at the end of each pass.
            co_await dormir(VideoEnDirecto::tiempos.vigilancia);
            const auto yo = d.lock();
            if (!yo) co_return;
            yo->mirar();
        }
    }(debil));
}

void VideoEnDirecto::mirar() {
    // A new project is looked for only while an agent run is under way and none is chosen yet.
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
        // `desde_` is 3 s before the run began. A folder last changed before then, such as an
        // earlier project, is skipped.
        if (!t || *t < desde_) continue;
        if (!mejor || *t > mejor->second) mejor.emplace(Proyecto{it->path().string(), *m}, *t);
    }
    if (!mejor) return false;
    proyecto_ = mejor->first;
    // The found project is stored as this design's project when a design is known.
    asociar(diseno_);
    mandarDelProyecto(Tipo::disponible);
    anunciarRender(true);
    return true;
}

// --- Clips ------------------------------------------------------------------

void VideoEnDirecto::cargarClips() {
    if (!proyecto_ || proyecto_->motor != "HyperFrames") return;
    // A load still running is cancelled, so only the latest answer can arrive.
    clipsTarea_.cancelar();
    clipsTarea_ = lanzar(correrClips(weak_from_this(), proyecto_->ruta));
}

Tarea<void> VideoEnDirecto::correrClips(std::weak_ptr<VideoEnDirecto> debil, std::string ruta) {
    // The studio is locked only long enough to take the command runner, so a long command does not
    // keep it alive.
    const auto ordenes = [&] {
        const auto yo = debil.lock();
        return yo ? yo->ordenes_ : nullptr;
    }();
    if (!ordenes) co_return;
    const auto c = co_await enSegundoPlano(
        [ruta, ordenes] { return OrdenesVideo::correrHerramienta("timeline --json", ruta, ordenes); });
    const auto yo = debil.lock();
    // The answer is dropped when the studio has since moved to another project folder.
    if (!yo || !yo->proyecto_ || yo->proyecto_->ruta != ruta) co_return;
    if (auto t = LecturasVideo::timeline(c.salida)) yo->mandarClips(std::move(*t));
    else if (!c.corte.empty()) yo->avisar(c.corte);
}

void VideoEnDirecto::editarClip(std::string ref, std::optional<double> inicio, std::optional<double> dura) {
    // A ref LecturasVideo::refValida rejects is ignored; an accepted one is still quoted with
    // comillasShell.
    if (!proyecto_ || proyecto_->motor != "HyperFrames" || !LecturasVideo::refValida(ref)) return;
    Edicion e;
    if (inicio) {
        // When both values are given, the move wins; with neither, nothing is queued.
        e.orden = "move " + comillasShell(ref) + " " + num(*inicio) + " --json";
        e.fallo = "No se ha podido mover el clip.";
    } else if (dura) {
        e.orden = "trim " + comillasShell(ref) + " --duration " + num(*dura) + " --json";
        e.fallo = "No se ha podido recortar el clip.";
    } else {
        return;
    }
    ediciones_.push_back(std::move(e));
    // Only the call that finds no runner starts one; later edits join the queue it drains.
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
        // When the queue is empty or the project is gone, the runner ends and clears `editando_`,
        // so the next edit starts a new runner.
        if (yo->ediciones_.empty() || !yo->proyecto_) {
            yo->ediciones_.clear();
            yo->editando_ = false;
            co_return;
        }
        const Edicion e = std::move(yo->ediciones_.front());
        yo->ediciones_.pop_front();
        std::string orden = e.orden;
        if (e.deshacer) {
            // With no receipt left, the user is warned and the next edit runs.
            if (yo->recibos_.empty()) {
                yo->avisar(textoSinDeshacer);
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
        // The strong reference is dropped for the wait. `paradas` taken above tells later whether
        // a stop came in between.
        yo.reset();
        const auto c = co_await enSegundoPlano(
            [orden, ruta, ordenes] { return OrdenesVideo::correrHerramienta("timeline " + orden, ruta, ordenes); });
        if (!(yo = debil.lock())) co_return;
        // The studio stopped meanwhile and the command was ended with it:
        // nothing to say of it; edits asked for since then go on.
        if (yo->paradas_ != paradas) continue;
        bool hecho = false;
        if (e.deshacer) {
            // An undo counts only when the command succeeded and its output reports the undo.
            hecho = c.ok && LecturasVideo::deshecho(c.salida);
        } else if (auto r = LecturasVideo::recibo(c.salida); c.ok && r) {
            yo->recibos_.push_back(std::move(*r));
            hecho = true;
        }
        if (!hecho) yo->avisar(textoFallo(e.fallo, c));
        yo.reset();
        // The timeline as the tool now gives it, before the next edit runs.
        const auto clips = co_await enSegundoPlano(
            [ruta, ordenes] { return OrdenesVideo::correrHerramienta("timeline --json", ruta, ordenes); });
        if (!(yo = debil.lock())) co_return;
        if (yo->paradas_ != paradas) continue;
        if (auto t = LecturasVideo::timeline(clips.salida)) yo->mandarClips(std::move(*t));
    }
}

// --- Renders shown on the desktop ---------------------------------------------

void VideoEnDirecto::verMP4() {
    // Nothing happens when no render is known or no opener is set.
    if (!mp4_.empty() && abrirArchivo_) abrirArchivo_(mp4_);
}

void VideoEnDirecto::avisar(std::string texto) const { mandar(estadoDe(Tipo::aviso, std::move(texto))); }

void VideoEnDirecto::mostrarEnCarpeta() {
    if (!revelar_) return;
    // Without a render, the project folder is shown instead.
    if (!mp4_.empty()) revelar_(mp4_);
    else if (proyecto_) revelar_(proyecto_->ruta);
}

// --- The agent --------------------------------------------------------------

std::optional<std::string> VideoEnDirecto::contextoAgente() const {
    if (!proyecto_) return std::nullopt;
    // The note names the project folder and engine and tells the agent to make video changes
    // there.
    return "[Vídeo de este diseño: " + proyecto_->ruta + " (" + proyecto_->motor +
           "). El cliente lo ve en el estudio de vídeo de la app, al lado del chat; si pide cambios del vídeo, hazlos "
           "en ese proyecto.]";
}

void VideoEnDirecto::vigilar(std::optional<std::string> diseno) {
    // Going back 3 s lets a project folder changed just before the call still count.
    desde_ = Reloj::clock::now() - std::chrono::seconds(3);
    agenteActivo_ = true;
    diseno_ = std::move(diseno);
    vigilarCada();
}

void VideoEnDirecto::agenteTermino() {
    agenteActivo_ = false;
    // The run is over and no project was taken during it: one last search looks for a project the
    // run made.
    if (!proyecto_) {
        // The project the run made, if it made one.
        agenteActivo_ = true;
        buscarProyectoNuevo();
        agenteActivo_ = false;
    }
    if (!proyecto_) return;
    if (abierto_ && esperandoIndice_ && existe(fs::path(proyecto_->ruta) / "index.html")) abrir();
    anunciarRender(false);
    // The clips are reloaded only when the player answers, since the run may have changed them.
    if (reproductor_->url()) cargarClips();
}

// --- The design's project ---------------------------------------------------

void VideoEnDirecto::recordar(const std::optional<std::string>& diseno) {
    if (!diseno) return;
    diseno_ = diseno;
    const auto mapa = ajustes_.leerSiHay(Ajustes::videoDeDiseno);
    if (!mapa) return;
    const auto it = mapa->find(*diseno);
    // Only a non-empty string entry is used, and only while that folder still has an engine.
    if (it == mapa->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return;
    const std::string ruta = it->get<std::string>();
    const auto m = motor(ruta);
    if (!m) return;
    proyecto_ = Proyecto{ruta, *m};
    mandarDelProyecto(Tipo::disponible);
    // Passing false announces the newest render whatever its age.
    anunciarRender(false);
}

void VideoEnDirecto::asociar(const std::optional<std::string>& diseno) {
    if (!diseno || !proyecto_) return;
    diseno_ = diseno;
    Json mapa = ajustes_.leer(Ajustes::videoDeDiseno);
    // Nothing is written when the map already holds this path for the design.
    if (const auto it = mapa.find(*diseno); it != mapa.end() && *it == proyecto_->ruta) return;
    mapa[*diseno] = proyecto_->ruta;
    ajustes_.fijar(Ajustes::videoDeDiseno, mapa);
}

}  // namespace sorvenia
