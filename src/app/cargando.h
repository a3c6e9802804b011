#pragma once
// The «Cargando…» state of the window: a spinner and the word, centred over
// the backdrop. The root view shows it under a new screen until the screen's
// page has painted (a web process may take seconds to start on a busy
// machine), so that a screen switch never leaves an empty dark window.

#include <gtk/gtk.h>

namespace sorvenia {

// The widget, hidden; the caller puts it in place.
GtkWidget* crearCargando();

// Shows or hides it (the spinner turns only while shown).
void mostrarCargando(GtkWidget* cargando, bool si);

}  // namespace sorvenia
