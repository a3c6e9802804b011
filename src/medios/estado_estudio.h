#pragma once
// What the video studio of an open design tells its page, one state at a
// time (VideoEnDirecto::fijarEnviar); the page's message is made from it on
// the window side (medios/gui/mensajes_estudio.h).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvenia {

// A video project: its folder and its engine.
struct ProyectoVideo {
    std::string ruta;   // the project folder
    std::string motor;  // "HyperFrames" or "Remotion"
    bool operator==(const ProyectoVideo&) const = default;
};

struct EstadoEstudio {
    enum class Tipo {
        disponible,  // the design has a project
        preparando,  // the player is on its way: `texto` says which step
        listo,       // the player answers at `url`
        sinVista,    // the project's engine has no player here
        render,      // a new render, `mp4`
        clips,       // the project's timeline, `clips`, as the tool gives it
        error,       // there is no player: `texto` says why
        aviso,       // something went wrong outside the tool: `texto`
    };
    Tipo tipo = Tipo::aviso;
    // The project the state is about (every kind but clips, error and aviso).
    std::optional<ProyectoVideo> proyecto;
    std::string texto;
    std::string url;
    std::string mp4;
    nlohmann::json clips;
    bool operator==(const EstadoEstudio&) const = default;
};

}  // namespace sorvenia
