#pragma once
// What the application shows, for a harness that wants to know without
// running a script (a page that no longer answers still has an address):
// "vistas.pedir" (any text) gets "vistas.json" and is taken:
//   {"webs": [{"nombre", "direccion", "titulo", "cargando", "ventana"}],
//    "ventanas": [{"numero", "titulo", "ancho", "alto"}]}
// with every registered web view still alive (its address and title as the
// engine has them, null when it has none; "ventana": the number of the shown
// window it sits in, null when none) and every shown window, numbered as
// "ventana#<n>" screenshots name them (ventana_canal.h).

namespace sorvenia::CanalPruebas {

void mirarVistas();

}  // namespace sorvenia::CanalPruebas
