#pragma once
// The «Cargando…» state of a window: a spinner and the word, centred over
// the window's background. The root view shows it under a new screen, and
// the settings sheet under its page, until the page has painted (a web
// process may take seconds to start on a busy machine), so that no window
// is ever empty while its page comes.

#include <gtk/gtk.h>

namespace sorvenia {

// The widget, hidden; the caller puts it in place.
GtkWidget* crearCargando();

// Shows or hides it (the spinner turns only while shown).
void mostrarCargando(GtkWidget* cargando, bool si);

}  // namespace sorvenia
