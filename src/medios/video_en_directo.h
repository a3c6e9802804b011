#pragma once
// VideoEnDirecto: the video studio of one open design. It keeps the video
// project that belongs to the design (a folder in the videos folder), runs
// the hyperframes tool's player for it as a local server on the loopback
// interface (kept there, and from other accounts, by a preloaded library)
// behind the studio's own door (PuertaReproductor: only requests with the
// session's secret pass, and the page is given the door's address), tells the editor page every state through `enviar` ({"estado":
// …}), lists and edits the project's clips with the tool, announces each new
// render and shows it, and stops everything when the design is closed.
//
// Main thread only; always held by shared_ptr (the player's end handler and
// the asynchronous steps hold it weakly and stop when it is gone). The
// player is one process group: stopping, the player's own end and the
// object's end leave no process of it, and the listener clean-up never
// touches another group's process.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "medios/instalacion_video.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Preferencias;
class Proceso;
class PuertaReproductor;

class VideoEnDirecto : public std::enable_shared_from_this<VideoEnDirecto> {
    struct Llave {};

public:
    using Enviar = std::function<void(const nlohmann::json&)>;
    // Hands a file to the desktop: its default application, or the file
    // manager with the file selected.
    using Mostrador = std::function<void(const std::filesystem::path&)>;
    using Reloj = std::filesystem::file_time_type;

    struct Proyecto {
        std::string ruta;   // the project folder
        std::string motor;  // "HyperFrames" or "Remotion"
        bool operator==(const Proyecto&) const = default;
    };

    // The first port tried for the player.
    static constexpr int puertoInicial = 3110;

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
    // The last render selected in the file manager, else the project folder.
    void mostrarEnFinder();
    // Tells the page something went wrong outside the tool ({"estado": "aviso"}).
    void avisar(std::string texto) const;
    // The design is being closed: the watch and the player stop.
    void parar();
    // The player alone stops (its listener on the port too); nothing is sent.
    void pararServidor();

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
    // The port the player itself listens on (its door's is in url()).
    int puerto() const { return puerto_; }
    const std::optional<std::string>& url() const { return url_; }
    // The player's process while there is one.
    const std::shared_ptr<Proceso>& proceso() const { return proceso_; }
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
    // A free loopback port from `desde` (200 candidates); `desde` when none.
    static int puertoLibre(int desde);
    // The environment of every tool command: the application's own with the
    // login-shell PATH (plus /usr/sbin and /sbin), BROWSER none and the
    // tool's telemetry and update check off. Blocks on first use: never on
    // the main thread.
    static std::map<std::string, std::string> entorno();
    // The tool commands running now, so that stopping the studio (or its
    // end) can end each one's process group. Shared with the worker threads.
    class Ordenes;
    struct Corrida {
        bool ok = false;     // ran and exited with status 0
        std::string salida;  // standard output, repaired UTF-8
        std::string error;   // the end of standard error (its last 16 KiB), as it came
        std::string corte;   // why it was stopped (time or output limit), "" otherwise
    };
    // Runs a fixed command string with /bin/sh -c in `carpeta`, in a process
    // group of its own, for at most tiempos.orden seconds and
    // tiempos.salidaMaxima bytes of standard output (past either its group is
    // killed and `corte` says so); `ordenes`, when given, holds it while it
    // runs. Blocks: never on the main thread.
    static Corrida correr(const std::string& orden, const std::filesystem::path& carpeta,
                          const std::shared_ptr<Ordenes>& ordenes = nullptr);
    // The same for the tool's copy with `argumentos` (shell words); without
    // the copy nothing runs, and `corte` says so. Never npx: once the copy
    // is there no command asks the package registry.
    static Corrida correrHerramienta(const std::string& argumentos, const std::filesystem::path& carpeta,
                                     const std::shared_ptr<Ordenes>& ordenes = nullptr);
    // A number for a command line ("1.5", "3"), never through the locale.
    static std::string num(double x);
    // The videos folder the agents make their projects in.
    static std::filesystem::path carpeta();

    // The readiness wait (attempts, seconds between them), the watch's
    // period, and each tool command's limits; the tests shorten them.
    struct Tiempos {
        int intentos = 360;
        double pausa = 0.5;
        double vigilancia = 1.5;
        double orden = 300;                       // seconds
        std::size_t salidaMaxima = 16u << 20;     // bytes of a command's output
    };
    static Tiempos tiempos;

private:
    void mandar(nlohmann::json estado) const;
    std::string nombre() const;
    nlohmann::json conNombre(nlohmann::json estado) const;
    void vigilarCada();
    void mirar();
    bool buscarProyectoNuevo();
    void anunciarRender(bool soloNuevos);
    Tarea<void> arrancarServidor();
    void esperarCopia();
    void alAvanzarCopia(const InstalacionVideo::Estado& estado);
    void dejarCopia();
    void lanzarServidor(std::map<std::string, std::string> entorno, const std::string& orden);
    void alTerminarServidor(pid_t pid);
    struct SalidaServidor;
    static Tarea<void> esperarListo(std::weak_ptr<VideoEnDirecto> debil, std::shared_ptr<SalidaServidor> salida,
                                    std::shared_ptr<Proceso> proceso);
    void fallarServidor(std::string texto);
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
    std::shared_ptr<Proceso> proceso_;
    std::shared_ptr<SalidaServidor> salidaServidor_;  // what the player prints
    std::unique_ptr<PuertaReproductor> puerta_;
    std::shared_ptr<Ordenes> ordenes_;
    bool arrancando_ = false;       // the checks before the launch are running
    bool esperandoIndice_ = false;  // opened before the agent wrote index.html
    int puerto_ = 0;
    std::optional<std::string> url_;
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
    int oyenteCopia_ = 0;  // listening to the fetch of the tool's copy
};

}  // namespace sorvenia
