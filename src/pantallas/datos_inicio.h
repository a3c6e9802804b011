#pragma once
// What the home page is given: the home data object handed to
// window.inicio.datos, built from the account, the local AI tools, the local
// copies, the integration cards and the job list; the rows of the AI tools
// with their one state; and the tools' logos.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cuenta/copia_local.h"
#include "cuenta/registros.h"
#include "ias/ia.h"

namespace sorvenia::DatosInicio {

// Everything the home data is made of, as read at one moment.
struct Fuentes {
    std::optional<Cliente> cliente;
    std::vector<DisenoResumen> disenos;
    std::vector<IA> ias;  // in detection order
    bool iasListas = false;
    nlohmann::json herramientas = nlohmann::json::array();  // herramientas(ias), passed through
    std::vector<CopiaLocal> copias;  // as Cuenta::copiasLocales() gives them
    std::optional<std::string> error;
    nlohmann::json integraciones = nlohmann::json::array();  // the cards, passed through
    nlohmann::json trabajos = nlohmann::json::array();       // Trabajos::lista(), passed through
    std::optional<std::string> actualizacion;  // the version of a newer build, once one is known
};

// The object: "disenos", "logo", "cliente" (only with a customer), "ia"
// (only with a tool), "ias", "iasListas", "herramientas", "sinSubir", "error" (text or
// null), "integraciones", "trabajos", and "actualizacion" ({"version"})
// once a newer build is known.
nlohmann::json datos(const Fuentes& f);

// The current tool: the first signed-in one, else the first one, as
// {"nombre", "logo", "lista"}; nothing without tools.
std::optional<nlohmann::json> iaActual(const std::vector<IA>& ias);

// One "sinSubir" entry: {"archivo", "nombre", "nuevo", "abrir": true, "fecha"}.
nlohmann::json copia(const CopiaLocal& c);

// "yyyy-MM-dd HH:mm:ss" in UTC, whole seconds, whatever the time zone and
// locale.
std::string fechaCopia(CopiaLocal::Fecha fecha);

// The logo of a tool, relative to the page's folder.
std::string logo(IA::Tipo tipo);

// The home list of AI tools: claude, codex and gemini, found or not, each
// as EstadoIAs::json of its state (the same state and words as in
// Ajustes → Agentes) plus "id", "nombre", "logo", "sesion" (found and
// signed in) and, for a tool not found, "instalar" (EstadoIAs::instalar,
// or the one of the same tool in `anteriores`, the rows of the same
// detection, so that a re-read asks Node.js nothing). Blocking
// (configuration files, Node.js versions): never on the main thread.
nlohmann::json herramientas(const std::vector<IA>& detectadas,
                            const nlohmann::json& anteriores = nlohmann::json::array());

}  // namespace sorvenia::DatosInicio
