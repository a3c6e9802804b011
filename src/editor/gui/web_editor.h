#pragma once
// The editor page's web view: handler "tarvel", inspectable in every build,
// the video player's bridge script in every frame, registered with the test
// channel of a test build, loaded with resources/editor/tarvel/index.html. A parked
// page keeps running in the hidden host window; nothing an agent's tool call
// needs there waits on a timer or on painting.

#include <memory>

#include "plataforma/gui/pagina_nativa.h"

namespace sorvenia {

class EditorModelo;
class WebVista;

// The editor page: handler and page object "tarvel", "tarvel/index.html",
// test-channel name "editor", and what the window says when the page fell
// twice in a row.
DescripcionPagina paginaEditor();

// What a tool call answers while the editor page is down that way.
inline constexpr const char* textoEditorCaido =
    "El editor se ha cerrado por un fallo; pulsa «Volver a cargar» en la ventana de Sorvenia Code para abrirlo de "
    "nuevo (el diseño sigue abierto, con sus cambios) y vuelve a llamar a la herramienta.";

// Each accepted message goes to the page's model while it lives; the scenes
// served are those of the design `modelo` shows at each request. The view
// belongs to the editor; the editor screen only shows it.
std::unique_ptr<WebVista> crearWebEditor(std::weak_ptr<PaginaNativa> pagina, std::weak_ptr<const EditorModelo> modelo);

}  // namespace sorvenia
