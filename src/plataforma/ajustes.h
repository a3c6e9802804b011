#pragma once
// The settings table: every setting kept in the user defaults
// (Preferencias), each with its key, its type and its default. Code reads,
// writes and observes a setting by its entry here
// (`preferencias.leer(Ajustes::videosIA)`), never by spelling its key where
// it is used. The keys are those the users' files already hold: an entry
// may be renamed, its key never.
//
// A value absent from the file, or stored as another type (for a JSON
// setting: another JSON type than its default's), reads as the default.

#include <nlohmann/json.hpp>

#include "plataforma/ajuste.h"

namespace sorvenia::Ajustes {

// The switch «Dejar que tu IA cree vídeos» in the settings: whether the
// user's agents may make videos (and the video card counts as active).
inline const Ajuste<bool> videosIA{"videosIA", false};
// The editor's agents card has been seen and closed.
inline const Ajuste<bool> tarjetaAgentesVista{"tarjetaAgentesVista", false};
// The welcome design was made once for this user of the computer.
inline const Ajuste<bool> bienvenidaCreada{"bienvenidaCreada", false};
// The account site's address, when another than the built-in one.
inline const Ajuste<std::string> servidor{"servidor", ""};
// Design id → folder of its app project.
inline const Ajuste<MapaTextos> appDeDiseno{"appDeDiseno", {}};
// Hosting service id (text) → the IP of its VPS.
inline const Ajuste<MapaTextos> vpsTarvel{"vpsTarvel", {}};
// Test build only: service → the stand-in host that answers for it.
inline const Ajuste<MapaTextos> hostsServicios{"pruebas.hostsServicios", {}};
// App project folder → its last deployment's record (an object).
inline const Ajuste<nlohmann::json> appDesplegada{"appDesplegada", nlohmann::json::object()};
// Design id → where it was published on a VPS.
inline const Ajuste<nlohmann::json> vpsPublicado{"vpsPublicado", nlohmann::json::object()};
// Design id → the folder of its video project.
inline const Ajuste<nlohmann::json> videoDeDiseno{"videoDeDiseno", nlohmann::json::object()};
// The customer's own servers: a list of {"id", "nombre", "ip", "so"}.
inline const Ajuste<nlohmann::json> vpsPropios{"vpsPropios", nlohmann::json::array()};

// The model chosen for an AI tool, by the tool's raw name; "" is the tool's
// own choice.
inline const FamiliaAjustes<std::string> modelo{"modelo.", ""};
// A service's key passed its live check, by the service's name.
inline const FamiliaAjustes<bool> claveComprobada{"claveComprobada.", false};
// The signed-in customer's record, by the account site's host.
inline const FamiliaAjustes<Datos> cliente{"cliente@", {}};

}  // namespace sorvenia::Ajustes
