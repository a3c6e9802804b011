// The AI tools' share of opening a design: the list the page gets with the
// design (none yet while the search runs), the list once the search ends,
// and the request the home screen left for a new design, sent to the tool
// it names or to the best one found.

#include <algorithm>

#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "navegacion/navegacion.h"
#include "plataforma/marcas_tiempo.h"

namespace sorvenia {

using Json = nlohmann::json;

void IAEditor::aportarCarga(Json& argumentos) {
    auto& estado = EstadoIAs::compartido();
    // A page loaded again looks for the tools again, as a new one does.
    if (cargadaUnaVez_ || (!estado.listas() && !estado.detectando())) empezarDeteccion();
    paginaLista_ = false;
    // Before any detection has ended there is no list yet (null): the page
    // shows neither the list nor "no tools", and gets the list when it is
    // known. A list known from an earlier detection is shown at once, and
    // the page follows the detection under way.
    argumentos["ias"] = estado.listas() ? IAsLocales::json(ias()) : Json(nullptr);
    versionEnviada_ = estado.version();
}

void IAEditor::alCargar() {
    cargadaUnaVez_ = true;
    paginaLista_ = true;
    const auto nav = marco_.diseno().nav.lock();
    auto pendiente = nav ? nav->tomarPendiente() : std::nullopt;
    // The state changed while the page was loading.
    if (EstadoIAs::compartido().listas() && versionEnviada_ != EstadoIAs::compartido().version()) enviarIAs();
    if (!detectando()) {
        if (pendiente) enviarPendiente(std::move(*pendiente));
        return;
    }
    marco_.lanzarRetenida(trasDetectar(std::move(pendiente)));
}

// The list itself reaches the page as each change does.
Tarea<void> IAEditor::trasDetectar(std::optional<Navegacion::Pendiente> pendiente) {
    const auto yo = marco_.retener();
    co_await detectadas();
    if (marco_.cerrado()) co_return;
    marcas::marcar("IAs detectadas");
    // The tool is chosen among those found.
    if (pendiente) enviarPendiente(std::move(*pendiente));
}

// What the home screen left for the next new design: its attached files,
// then its request, a moment after the page has drawn the design.
void IAEditor::enviarPendiente(Navegacion::Pendiente pendiente) {
    std::string ia = "claude";
    if (pendiente.ia) {
        ia = *pendiente.ia;
    } else if (const auto conSesion = std::ranges::find_if(ias(), [](const IA& i) { return i.sesion; });
               conSesion != ias().end()) {
        ia = std::string(IA::texto(conSesion->tipo));
    } else if (!ias().empty()) {
        ia = std::string(IA::texto(ias().front().tipo));
    }
    marco_.mas(0.8,
               [recursos = std::move(pendiente.recursos), texto = std::move(pendiente.prompt), ia](MarcoEditor& m) {
                   for (const Json& recurso : recursos) m.js("anadirRecursoAdjunto", recurso);
                   m.js("pedir", {{"texto", texto}, {"ia", ia}});
               });
}

}  // namespace sorvenia
