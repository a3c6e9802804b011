#pragma once
// The editor page's "video" message for a state of the video studio
// (medios/estado_estudio.h): {"estado": <kind>, ...}, with the project's
// display name and engine where the page shows them.

#include <nlohmann/json.hpp>

#include "medios/estado_estudio.h"

namespace sorvenia {

nlohmann::json mensajeEstudio(const EstadoEstudio& estado);

}  // namespace sorvenia
