/*
 * Delivers page messages to the editor's parts: every handler given to `en` is wrapped so it is
 * skipped once the frame reports closed, and messages of one tipo are split by their "accion" text
 * through a single dispatcher per tipo, registered on first use, which reads a table that later
 * enAccion and otraAccion calls fill.
 */
#include "editor/gui/parte_editor.h"

#include "comun/lectura_mensajes.h"
#include "editor/gui/marco_editor.h"

namespace sorvenia {

MensajesEditor::MensajesEditor(const MarcoEditor& marco, Registrar registrar)
    : marco_(marco), registrar_(std::move(registrar)) {}

void MensajesEditor::en(std::string tipo, Manejador manejador) {
    // The frame is captured by reference, so it must outlive whatever keeps this handler.
    registrar_(std::move(tipo), [&marco = marco_, f = std::move(manejador)](const nlohmann::json& m) {
        if (!marco.cerrado()) f(m);
    });
}

MensajesEditor::Acciones& MensajesEditor::acciones(const std::string& tipo) {
    if (const auto it = acciones_.find(tipo); it != acciones_.end()) return *it->second;
    auto nuevas = std::make_shared<Acciones>();
    acciones_.emplace(tipo, nuevas);
    // The dispatcher shares `nuevas` with acciones_, so actions added after registration are still
    // found.
    en(tipo, [nuevas](const nlohmann::json& m) {
        const auto accion = Mensaje::texto(m, "accion");
        if (!accion) return;
        if (const auto fila = nuevas->tabla.find(*accion); fila != nuevas->tabla.end()) {
            fila->second(m);
        } else if (nuevas->otra) {
            nuevas->otra(m);
        }
    });
    return *nuevas;
}

void MensajesEditor::enAccion(const std::string& tipo, std::string accion, Manejador manejador) {
    acciones(tipo).tabla.insert_or_assign(std::move(accion), std::move(manejador));
}

void MensajesEditor::otraAccion(const std::string& tipo, Manejador manejador) {
    acciones(tipo).otra = std::move(manejador);
}

}  // namespace sorvenia
