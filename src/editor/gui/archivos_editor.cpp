/*
 * Routes six of the editor page's file and picture messages to their handlers; five are started as
 * tasks given the held editor and the message, and the snapshot runs at once. Each handler checks
 * the rest of the message itself.
 */
#include "editor/gui/archivos_editor.h"

#include "comun/lectura_mensajes.h"
#include "editor/gui/elegir_imagen_editor.h"
#include "editor/gui/exportar_editor.h"
#include "editor/gui/figma_editor.h"
#include "editor/gui/imagenes_editor.h"
#include "editor/gui/marco_editor.h"

namespace sorvenia {

using Json = nlohmann::json;

void ArchivosEditor::registrar(MensajesEditor& mensajes) {
    // Each launched task gets marco_.retener(), so it holds the editor while it runs after this
    // handler returns.
    mensajes.en("elegirImagen", [this](const Json& m) { lanzar(elegirImagen(marco_.retener(), m)); });
    mensajes.en("generarImagen", [this](const Json& m) { lanzar(generarImagenPedida(marco_.retener(), m)); });
    // The snapshot is called directly with the editor itself, not launched as a task that holds
    // it.
    mensajes.en("fotoMesa", [this](const Json& m) { fotografiarMesa(marco_, m); });
    mensajes.en("exportar", [this](const Json& m) { lanzar(exportarMesa(marco_.retener(), m)); });
    mensajes.en("exportarWeb", [this](const Json& m) { lanzar(exportarWeb(marco_.retener(), m)); });
    // A message without the pasted link is no import.
    mensajes.en("importarFigma", [this](const Json& m) {
        if (Mensaje::texto(m, "enlace")) lanzar(importarFigma(marco_.retener(), m));
    });
}

}  // namespace sorvenia
