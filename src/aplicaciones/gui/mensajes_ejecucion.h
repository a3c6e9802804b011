#pragma once
// The editor page's "app" message for a state of an app project's local run
// (aplicaciones/estado_ejecucion.h): the panel's view ({"vista": ...}), its
// log ({"registro": ...}) or the project tests ({"comprobando": ...},
// {"comprobacion": ...}).

#include <nlohmann/json.hpp>

#include "aplicaciones/estado_ejecucion.h"

namespace sorvenia {

nlohmann::json mensajeEjecucion(const EstadoEjecucion& estado);

}  // namespace sorvenia
