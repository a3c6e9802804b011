/*
 * Keeps the single store opener in a function-local static that abrirTienda forwards its arguments
 * to, and refreshes an editor's publishing destinations twice after fixed waits, stopping early
 * once the editor closes.
 */
#include "editor/gui/tienda_editor.h"

#include "editor/gui/marco_editor.h"

namespace sorvenia {
namespace {

AbridorTienda& abridor() {
    static AbridorTienda a;
    return a;
}

}  // namespace

void usarAbridorTienda(AbridorTienda a) { abridor() = std::move(a); }

bool abrirTienda(std::shared_ptr<Cuenta> cuenta, std::string seccion, std::optional<std::string> ir,
                 std::function<void()> alComprar) {
    if (!abridor()) return false;
    abridor()(std::move(cuenta), std::move(seccion), std::move(ir), std::move(alComprar));
    return true;
}

Tarea<void> refrescarDestinos(std::shared_ptr<MarcoEditor> editor) {
    for (const double espera : {primeraEsperaDestinos, segundaEsperaDestinos}) {
        try {
            co_await dormir(espera);
        } catch (...) {
            // A cut-short wait still makes its pass.
        }
        // Checked after every wait, since the editor may have closed while it slept.
        if (editor->cerrado()) co_return;
        co_await editor->leerDestinos();
    }
}

}  // namespace sorvenia
