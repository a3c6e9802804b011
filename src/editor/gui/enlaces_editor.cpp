/*
 * Registers the page messages that lead out of the editor and adds three values to the load
 * arguments. Navigation is reached through the design's weak nav pointer, so each message does
 * nothing once the navigation is gone. The agents' card flag is a stored preference, not
 * per-editor state.
 */
#include "editor/gui/enlaces_editor.h"

#include "comun/lectura_mensajes.h"
#include "editor/gui/marco_editor.h"
#include "integraciones/conexion_agente.h"
#include "integraciones/integraciones.h"
#include "navegacion/navegacion.h"
#include "plataforma/ajustes.h"
#include "plataforma/preferencias.h"

namespace sorvenia {

using Json = nlohmann::json;

void EnlacesEditor::registrar(MensajesEditor& mensajes) {
    mensajes.en("ajustes", [this](const Json&) {
        if (const auto nav = marco_.diseno().nav.lock()) nav->fijarAjustes(true);
    });
    // "instalar" follows the integration's link; any other action opens the
    // settings, where integrations live.
    mensajes.en("integracion", [this](const Json& m) {
        const auto accion = Mensaje::texto(m, "accion");
        // A message without a text "accion" is ignored.
        if (!accion) return;
        if (*accion == "instalar") {
            enlace(m);
        } else if (const auto nav = marco_.diseno().nav.lock()) {
            nav->fijarAjustes(true);
        }
    });
    mensajes.en("conectarAgentes", [this](const Json&) {
        // The flag is stored before navigating, so the next design load sends tarjetaAgentes as
        // false.
        Preferencias::estandar().fijar(Ajustes::tarjetaAgentesVista, true);
        if (const auto nav = marco_.diseno().nav.lock()) nav->fijarAgentes(true);
    });
    mensajes.en("agentesVisto",
                [](const Json&) { Preferencias::estandar().fijar(Ajustes::tarjetaAgentesVista, true); });
    mensajes.en("enlace", [this](const Json& m) { enlace(m); });
}

void EnlacesEditor::enlace(const Json& m) {
    if (const auto url = Mensaje::texto(m, "url")) marco_.abrirEnlace(*url);
}

void EnlacesEditor::aportarCarga(Json& argumentos) {
    // Inverted: the card is offered until tarjetaAgentesVista has been set.
    argumentos["tarjetaAgentes"] = !Preferencias::estandar().leer(Ajustes::tarjetaAgentesVista);
    argumentos["integraciones"] = Integraciones::estadoActual();
    argumentos["agentesConectados"] = agentesConectados();
}

}  // namespace sorvenia
