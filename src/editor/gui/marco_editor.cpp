/*
 * Delayed actions for the parts: a detached coroutine sleeps, then checks that the editor is still
 * open.
 */
#include "editor/gui/marco_editor.h"

namespace sorvenia {

TareaLanzada MarcoEditor::mas(double segundos, std::function<void(MarcoEditor&)> accion) {
    return lanzar([](std::weak_ptr<MarcoEditor> editor, double s, std::function<void(MarcoEditor&)> f) -> Tarea<void> {
        co_await dormir(s);
        // The coroutine keeps only a weak pointer, so the wait never keeps the editor alive.
        if (const auto m = editor.lock(); m && !m->cerrado()) f(*m);
    }(retener(), segundos, std::move(accion)));
}

}  // namespace sorvenia
