#pragma once
// The application's main window for the test channel: the one a window
// screenshot shows, and its size. "ventana.tamano" holds "<width>x<height>"
// (orden_canal.h): the window is asked for that size, never below the
// smallest the window allows, and the request is taken; a request of
// another form is taken and does nothing. The harness sees the new size in
// its pages.

#include <gtk/gtk.h>

namespace sorvenia::CanalPruebas {

// The focused window of the application, else the first shown window that
// has content; null when there is none.
GtkWindow* ventanaPrincipal();

void mirarTamano();

}  // namespace sorvenia::CanalPruebas
