#pragma once
// The editor page's "app" message for a state of a mobile project's native
// apps (aplicaciones/estado_movil.h): {"movil": {...}} with the keys the
// mobile panel reads. What this computer offers comes as {"entorno": ...}:
// "xcode" (null), "android", "avds", "jdk", "sdk" and "jdkRuta" (paths or
// null), "studio" and "plataforma" ("linux"); "iphone", "dispositivoAndroid",
// "adb" (why the device bridge was not used) and "sdkFalta" (what an
// incomplete SDK folder lacks) when known. A mirror frame is a JPEG data URL.

#include <nlohmann/json.hpp>

#include "aplicaciones/estado_movil.h"

namespace sorvenia {

nlohmann::json mensajeMovil(const EstadoMovil& estado);

}  // namespace sorvenia
