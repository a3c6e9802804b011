#pragma once
// The application's main window for the test channel: the one a window
// screenshot shows, and its size. "ventana.tamano" holds "<width>x<height>"
// (orden_canal.h): the window is asked for that size, never below the
// smallest the window allows, and the request is taken; a request of
// another form is taken and does nothing. The harness sees the new size in
// its pages.

#include <gtk/gtk.h>

#include <vector>

namespace sorvenia::CanalPruebas {

// The focused window of the application, else the first shown window that
// has content; null when there is none.
GtkWindow* ventanaPrincipal();

// The shown windows (dialogs and choosers too), in GTK's order of its
// top-level windows: a window's place here is its number for "ventana#<n>"
// (captura_canal.h) and in "vistas.json" (vistas_canal.h). GTK's list keeps
// them alive.
std::vector<GtkWindow*> ventanasMostradas();

void mirarTamano();

}  // namespace sorvenia::CanalPruebas
