#include "editor/gui/web_editor.h"

#include "centro/editor_modelo.h"
#include "editor/escenas.h"
#include "editor/gui/esquema_escena.h"
#include "medios/gui/esquema_fuente.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/recursos.h"
#include "plataforma/texto_utf8.h"

namespace sorvenia {

DescripcionPagina paginaEditor() {
    return {.nombre = "tarvel",
            .archivo = std::filesystem::path("tarvel") / "index.html",
            .canal = "editor",
            .textoCaida = "El editor se ha cerrado por un fallo. Tu diseño sigue abierto, con sus cambios: pulsa "
                          "«Volver a cargar» para seguir con él."};
}

std::unique_ptr<WebVista> crearWebEditor(std::weak_ptr<PaginaNativa> pagina, std::weak_ptr<const EditorModelo> modelo) {
    auto vista = PaginaNativa::crearVista(paginaEditor(), std::move(pagina));
    servirFuentes(*vista);
    // The scenes of the design shown now: a design saved for the first time
    // moves from the unsaved folder to its own.
    servirEscenas(*vista, [modelo = std::move(modelo)] {
        const auto m = modelo.lock();
        return Escenas::carpeta(m ? m->id() : std::nullopt);
    });
    // The video studio's player frame gets its bridge, and its animation
    // frames at the editor page's pace from its start; without the files,
    // none.
    const auto puente = Recursos::ruta("editor/tarvel/puente_reproductor.js");
    if (const auto guion = puente ? leerTextoUtf8(*puente) : std::nullopt) vista->inyectarEnTodosLosMarcos(*guion);
    const auto cuadros = Recursos::ruta("editor/tarvel/cuadros_reproductor.js");
    if (const auto guion = cuadros ? leerTextoUtf8(*cuadros) : std::nullopt)
        vista->inyectarEnTodosLosMarcos(*guion, true);
    PaginaNativa::cargar(*vista, paginaEditor());
    return vista;
}

}  // namespace sorvenia
