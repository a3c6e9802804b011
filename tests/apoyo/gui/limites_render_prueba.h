#pragma once
// The renderer's production limits times the tests' wait factor (espera.h):
// a render that works finishes within them on a busy machine too. A test of
// a page that never answers gives the renderer small limits of its own.

#include "editor/gui/renderizador.h"
#include "espera.h"

namespace sorvenia::prueba {

inline LimitesRender limitesRenderHolgados() {
    const LimitesRender produccion;
    return {holguraSegundos(produccion.carga), holguraSegundos(produccion.evaluacion),
            holguraSegundos(produccion.total)};
}

}  // namespace sorvenia::prueba
