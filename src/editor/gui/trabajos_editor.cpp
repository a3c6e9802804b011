/*
 * Connects the editor page to the shared job list. preparar marks this design's jobs as seen,
 * subscribes once to list changes and sends the current list, and each later change resends it
 * while the editor still lives. registrar maps the page's messages to reporting progress, opening
 * a job, stopping its agent and dismissing it.
 */
#include "editor/gui/trabajos_editor.h"

#include "centro/trabajos.h"
#include "comun/lectura_mensajes.h"
#include "editor/gui/marco_editor.h"
#include "navegacion/navegacion.h"

namespace sorvenia {

using Json = nlohmann::json;
using Mensaje::texto;

void TrabajosEditor::preparar() {
    Trabajos::compartido().vistoDiseno(marco_.diseno().id);
    // Only the first call subscribes, so calling preparar again sends the list without adding
    // observers.
    if (!observador_) {
        const std::weak_ptr<MarcoEditor> debil = marco_.retener();
        // The editor, which owns this part, is alive while `debil` locks.
        observador_ = Trabajos::compartido().observar([this, debil] {
            if (const auto m = debil.lock()) enviar();
        });
    }
    enviar();
}

void TrabajosEditor::enviar() { marco_.js("trabajos", Trabajos::compartido().lista()); }

void TrabajosEditor::registrar(MensajesEditor& mensajes) {
    // This design's progress: an empty "paso" or "nombre" counts as none.
    mensajes.en("trabajo", [this](const Json& m) {
        const auto paso = texto(m, "paso");
        const auto nombre = texto(m, "nombre");
        Trabajos::compartido().progreso(marco_.modelo(), paso && !paso->empty() ? paso : std::nullopt,
                                        texto(m, "texto"), nombre && !nombre->empty() ? nombre : std::nullopt);
    });
    mensajes.en("abrirTrabajo", [this](const Json& m) {
        if (const auto clave = texto(m, "clave"))
            Trabajos::compartido().abrir(*clave, marco_.diseno().nav.lock().get());
    });
    mensajes.en("pararTrabajo", [](const Json& m) {
        const auto clave = texto(m, "clave");
        // Nothing happens when the key is missing or names no model.
        if (const auto editor = clave ? Trabajos::compartido().modelo(*clave) : nullptr) editor->pararAgente();
    });
    mensajes.en("quitarTrabajo", [](const Json& m) {
        if (const auto clave = texto(m, "clave")) Trabajos::compartido().visto(*clave);
    });
}

}  // namespace sorvenia
