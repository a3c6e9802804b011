// The publish menu's destinations read when a design opens without them, and
// again when a new design's first upload gives it an id.

#include "cuenta/cuenta.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/publicacion_editor.h"

namespace sorvenia {

Tarea<void> PublicacionEditor::leerDestinos() {
    const auto yo = editor_.retener();
    const auto cuenta = editor_.diseno().cuenta.lock();
    if (!cuenta) co_return;
    const std::optional<std::string> id = editor_.diseno().id;
    RegistrosCuenta::Destinos leidos;
    try {
        if (id) leidos = std::get<2>(co_await cuenta->abrir(*id));
        else leidos.vps = co_await cuenta->listarVPS();
    } catch (...) {
        co_return;  // the page keeps what it has
    }
    // The design changed its id meanwhile: what was read is not its own.
    if (editor_.cerrado() || editor_.diseno().id != id) co_return;
    if (!id && destinos) leidos.hostings = destinos->hostings;
    destinos = std::move(leidos);
    editor_.js("destinos", destinosJS(*destinos));
}

}  // namespace sorvenia
