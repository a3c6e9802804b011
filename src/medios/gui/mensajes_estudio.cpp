/*
 * Builds the JSON message the editor page reads for a studio state. "estado" names the kind, one
 * kind-specific field carries its payload, and some kinds also get the project's display name and
 * engine.
 */
#include "medios/gui/mensajes_estudio.h"

#include "medios/lecturas_video.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using Tipo = EstadoEstudio::Tipo;

const char* nombreDelTipo(Tipo tipo) {
    switch (tipo) {
        case Tipo::disponible: return "disponible";
        case Tipo::preparando: return "preparando";
        case Tipo::listo: return "listo";
        case Tipo::sinVista: return "sinVista";
        case Tipo::render: return "render";
        case Tipo::clips: return "clips";
        case Tipo::error: return "error";
        case Tipo::aviso: return "aviso";
    }
    // Reached only for a value outside the enumerators, which is reported as "aviso".
    return "aviso";
}

// The project's display name, and its engine when `conMotor`.
void ponerProyecto(Json& m, const EstadoEstudio& e, bool conMotor) {
    m["nombre"] = e.proyecto ? LecturasVideo::nombreVisible(e.proyecto->ruta) : std::string();
    if (conMotor && e.proyecto) m["motor"] = e.proyecto->motor;
}

}  // namespace

Json mensajeEstudio(const EstadoEstudio& e) {
    Json m{{"estado", nombreDelTipo(e.tipo)}};
    switch (e.tipo) {
        case Tipo::preparando:
        case Tipo::error:
        case Tipo::aviso: m["texto"] = e.texto; break;
        case Tipo::listo: m["url"] = e.url; break;
        case Tipo::render: m["mp4"] = e.mp4; break;
        case Tipo::clips: m["clips"] = e.clips; break;
        case Tipo::disponible:
        case Tipo::sinVista: break;
    }
    // render gets only the name, and clips, error and aviso get no project fields. The other kinds
    // get the name and the engine. Without a project the name is "" and "motor" is omitted.
    if (e.tipo == Tipo::render) ponerProyecto(m, e, false);
    else if (e.tipo != Tipo::clips && e.tipo != Tipo::error && e.tipo != Tipo::aviso) ponerProyecto(m, e, true);
    return m;
}

}  // namespace sorvenia
