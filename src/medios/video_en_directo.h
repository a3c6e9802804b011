#pragma once
// VideoEnDirecto: the video studio of one open design. It keeps the video
// project that belongs to the design (a folder in the videos folder), has
// the project's player run by its supervisor (ReproductorVideo, behind the
// studio's door), tells the editor page every state through `enviar`
// (EstadoEstudio), lists and edits the project's clips with the tool,
// announces each new render and shows it, and stops everything when the
// design is closed.
//
// Main thread only; always held by shared_ptr (the asynchronous steps hold
// it weakly and stop when it is gone). Its end stops the player and every
// tool command it started.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "medios/estado_estudio.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class OrdenesVideo;
class Preferencias;
class Proceso;
class ReproductorVideo;

class VideoEnDirecto : public std::enable_shared_from_this<VideoEnDirecto> {
    struct Llave {};

public:
    using Enviar = std::function<void(const EstadoEstudio&)>;
    // Hands a file to the desktop: its default application, or the file
    // manager with the file selected.
    using Mostrador = std::function<void(const std::filesystem::path&)>;
    using Reloj = std::filesystem::file_time_type;
    using Proyecto = ProyectoVideo;

    // `ajustes` keeps "videoDeDiseno" (the user defaults by default).
    static std::shared_ptr<VideoEnDirecto> crear(Preferencias* ajustes = nullptr);
    VideoEnDirecto(Llave, Preferencias& ajustes);
    ~VideoEnDirecto();
    VideoEnDirecto(const VideoEnDirecto&) = delete;
    VideoEnDirecto& operator=(const VideoEnDirecto&) = delete;

    // Where the page's states go; when unset nothing is sent.
    void fijarEnviar(Enviar enviar) { enviar_ = std::move(enviar); }
    // How a render is opened and how a file is revealed in the file manager.
    void fijarMostradores(Mostrador abrir, Mostrador revelar) {
        abrirArchivo_ = std::move(abrir);
        revelar_ = std::move(revelar);
    }

    // The page opened the studio: the player is started (or its ready state
    // sent again), or the state that explains why there is none.
    void abrir();
    // The last render with the default application; nothing without one.
    void verMP4();
    // The file manager shows the last render selected in its folder, else
    // the project folder.
    void mostrarEnCarpeta();
    // Tells the page something went wrong outside the tool (aviso).
    void avisar(std::string texto) const;
    // The design is being closed: the watch, the edits waiting and the
    // player stop.
    void parar();

    // The page's clip edits, run one after the other with the tool; each ends
    // with the timeline as the tool then gives it, after an "aviso" when it
    // failed. `inicio` moves the clip, `dura` trims it.
    void editarClip(std::string ref, std::optional<double> inicio, std::optional<double> dura);
    void deshacerClip();

    // The sentence added to an agent's brief about this design's project.
    std::optional<std::string> contextoAgente() const;
    // An agent started working on the design (id, when it has one): the
    // watch looks for the project it makes and for its renders.
    void vigilar(std::optional<std::string> diseno);
    // The agent's run ended: one more look, then the watch goes on for
    // renders only.
    void agenteTermino();

    // The design's project from "videoDeDiseno", when its folder is still a
    // video project; the page hears of it ("disponible", then the newest
    // render). Nothing for a folder that is gone or is no project.
    void recordar(const std::optional<std::string>& diseno);
    // Stores the current project under the design id, keeping the others.
    void asociar(const std::optional<std::string>& diseno);

    const std::optional<Proyecto>& proyecto() const { return proyecto_; }
    // The player's supervisor: its port, its door's address, its process.
    const ReproductorVideo& reproductor() const { return *reproductor_; }
    // The last render found ("" without one).
    const std::string& mp4() const { return mp4_; }
    bool abierto() const { return abierto_; }
    // Undo receipts of the clip edits, newest last.
    const std::deque<std::string>& recibos() const { return recibos_; }

    // The engine of a project folder: "HyperFrames" with a hyperframes.json,
    // else "Remotion" with a remotion.config.ts or .js; none otherwise.
    static std::optional<std::string> motor(const std::filesystem::path& ruta);
    // The display name of a project ("mi-video" → "Mi Video").
    static std::string nombreDe(const std::string& ruta);
    // A number for a command line ("1.5", "3"), never through the locale.
    static std::string num(double x);
    // The videos folder the agents make their projects in.
    static std::filesystem::path carpeta();

    // The watch's period in seconds; the tests shorten it.
    struct Tiempos {
        double vigilancia = 1.5;
    };
    static Tiempos tiempos;

private:
    void mandar(EstadoEstudio estado) const;
    void mandarDelProyecto(EstadoEstudio::Tipo tipo, std::string texto = {}) const;
    void mandarListo(const std::string& url) const;
    void mandarClips(nlohmann::json clips) const;
    void alEstarListo(const std::string& url);
    void vigilarCada();
    void mirar();
    bool buscarProyectoNuevo();
    void anunciarRender(bool soloNuevos);
    void cargarClips();
    static Tarea<void> correrClips(std::weak_ptr<VideoEnDirecto> debil, std::string ruta);
    static Tarea<void> correrEdiciones(std::weak_ptr<VideoEnDirecto> debil);

    struct Edicion {
        std::string orden;  // the tool's arguments after "timeline", quoted
        std::string fallo;  // the "aviso" when it fails
        bool deshacer = false;
    };

    Preferencias& ajustes_;
    Enviar enviar_;
    Mostrador abrirArchivo_;
    Mostrador revelar_;
    std::optional<Proyecto> proyecto_;
    std::shared_ptr<ReproductorVideo> reproductor_;
    std::shared_ptr<OrdenesVideo> ordenes_;
    bool esperandoIndice_ = false;  // opened before the agent wrote index.html
    TareaLanzada vigilando_;
    Reloj desde_ = Reloj::min();
    Reloj firma_ = Reloj::min();
    std::string mp4_;
    TareaLanzada clipsTarea_;
    bool agenteActivo_ = false;
    std::optional<std::string> diseno_;
    bool abierto_ = false;
    std::deque<std::string> recibos_;
    std::deque<Edicion> ediciones_;
    bool editando_ = false;
    int paradas_ = 0;  // how many times the studio was stopped
};

}  // namespace sorvenia
