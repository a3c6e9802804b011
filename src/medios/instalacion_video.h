#pragma once
// InstalacionVideo: the one fetch of the video tool's copy at a time, for
// the whole application. The settings switch that lets the AI make videos
// and the studio both ask for it; whoever listens hears each step («Descargando
// la herramienta de vídeo… 45 %») and the end: ready, or the sentence that
// says why not. Main thread only.

#include <functional>
#include <map>
#include <string>

#include "medios/herramienta_video.h"

namespace sorvenia {

class InstalacionVideo {
public:
    struct Estado {
        enum class Fase { nada, enMarcha, lista, fallida };
        Fase fase = Fase::nada;
        std::string texto;  // the step, or the failure's sentence
    };
    using Oyente = std::function<void(const Estado&)>;

    // The application's fetch.
    static InstalacionVideo& global();

    // Unless one is running: «Comprobando la herramienta de vídeo…» while
    // the copy in place is checked off the main thread, then "lista" when it
    // may run, "fallida" with the sentence that says why when it is refused
    // (no fetch over it), else the fetch with its steps. The fetch's
    // preparation says where and how (the tests point it elsewhere); by
    // default the application's copy, the shipped lockfile and the studio's
    // tool environment, which is read off the main thread.
    void pedir();
    const Estado& estado() const { return estado_; }

    // Each change of the state reaches every listener until it leaves.
    int escuchar(Oyente oyente);
    void dejar(int id);

    // What pedir() fetches with; the tests point it at their own folders and
    // registry.
    using Preparar = std::function<HerramientaVideo::Descarga()>;
    void fijarPreparar(Preparar preparar) { preparar_ = std::move(preparar); }
    // Back to the application's own state (for the tests).
    void reiniciar();

private:
    void cambiar(Estado estado);

    Estado estado_;
    std::map<int, Oyente> oyentes_;
    int siguiente_ = 1;
    int vuelta_ = 0;  // pedir() calls; a reset makes a running fetch's end stale
    Preparar preparar_;
};

}  // namespace sorvenia
