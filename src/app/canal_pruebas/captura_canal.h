#pragma once
// The screenshot request: "captura.pedir" holds "ventana" (the main
// window's content), "ventana:<web>" (the window holding that view),
// "ventana#<n>" (the n-th shown window, ventana_canal.h) or the name of a
// registered web view (empty: "editor"); the PNG appears as "captura.png",
// whose earlier copy is deleted as the request is looked at. A window that
// has nothing painted yet (or is not there), a view not shown yet and a view
// whose snapshot failed leave the request for the next tick; a name with no
// view takes the request and writes nothing.

namespace sorvenia::CanalPruebas {

enum class Captura {
    ninguna,  // no request, or one that waits for a later tick
    ventana,  // the window was photographed: the tick ends here
    web,      // a view's snapshot is on its way (or the name has no view): the tick goes on
};

Captura mirarCaptura();

}  // namespace sorvenia::CanalPruebas
