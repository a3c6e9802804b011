#pragma once
// ReproductorVideo: the supervisor of the hyperframes tool's player for one
// video project. It checks Node.js, has the tool's copy fetched when it is
// missing, runs the player as a local server on the loopback interface
// (kept there, and from other accounts, by a preloaded library), reads the
// port it announces, takes it only when the listener there is the player's
// own process group, puts the studio's door in front of it
// (PuertaReproductor: only requests with the session's secret pass) and
// waits until the door answers. Each step reaches its owner through
// `Avisos`.
//
// Main thread only; always held by shared_ptr (the player's end handler and
// the asynchronous steps hold it weakly and stop when it is gone). The
// player is one process group: stopping, the player's own end and the
// object's end leave no process of it, and the listener clean-up never
// touches another group's process.

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "medios/instalacion_video.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Proceso;
class PuertaReproductor;
struct DireccionIP;

class ReproductorVideo : public std::enable_shared_from_this<ReproductorVideo> {
    struct Llave {};

public:
    struct Avisos {
        // A step of the start, as a sentence ("Arrancando el reproductor…").
        std::function<void(std::string)> preparando;
        // The player answers behind its door, at this address.
        std::function<void(std::string)> listo;
        // There is no player, and why.
        std::function<void(std::string)> error;
        // The player ended by itself (before the "error" that explains it).
        std::function<void()> terminado;
    };

    static std::shared_ptr<ReproductorVideo> crear(Avisos avisos);
    ReproductorVideo(Llave, Avisos avisos);
    ~ReproductorVideo();
    ReproductorVideo(const ReproductorVideo&) = delete;
    ReproductorVideo& operator=(const ReproductorVideo&) = delete;

    // Starts the player of the project folder `ruta`, unless it runs or is
    // starting already.
    void arrancar(std::string ruta);
    // The player, its listener on the port and a start under way stop;
    // nothing is said.
    void parar();

    // The port the player itself listens on (its door's is in url()).
    int puerto() const { return puerto_; }
    // The door's address once the player answered.
    const std::optional<std::string>& url() const { return url_; }
    // The player's process while there is one.
    const std::shared_ptr<Proceso>& proceso() const { return proceso_; }

    // The first port tried for the player.
    static constexpr int puertoInicial = 3110;

    // The readiness wait (attempts, seconds between them); the tests
    // shorten it.
    struct Tiempos {
        int intentos = 360;
        double pausa = 0.5;
    };
    static Tiempos tiempos;

private:
    Tarea<void> prepararYLanzar();
    void esperarCopia();
    void alAvanzarCopia(const InstalacionVideo::Estado& estado);
    void dejarCopia();
    void lanzarProceso(std::map<std::string, std::string> entorno, const std::string& orden);
    void alTerminar(pid_t pid);
    struct Salida;
    static Tarea<void> esperarListo(std::weak_ptr<ReproductorVideo> debil, std::shared_ptr<Salida> salida,
                                    std::shared_ptr<Proceso> proceso);
    // The door in front of the port the player announced (`escucha`: the
    // address its own group listens on there, if any), or the failure that
    // stopped the player. Gives the door's address, nothing when it failed.
    std::optional<std::string> abrirPuerta(const std::optional<DireccionIP>& escucha, int puerto);
    void fallar(std::string texto);

    Avisos avisos_;
    std::string ruta_;
    std::shared_ptr<Proceso> proceso_;
    std::shared_ptr<Salida> salida_;  // what the player prints
    std::unique_ptr<PuertaReproductor> puerta_;
    bool arrancando_ = false;  // the checks before the launch are running
    int paradas_ = 0;          // how many times it was stopped
    int puerto_ = 0;
    std::optional<std::string> url_;
    int oyenteCopia_ = 0;  // listening to the fetch of the tool's copy
};

}  // namespace sorvenia
