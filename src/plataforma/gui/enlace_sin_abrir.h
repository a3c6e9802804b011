#pragma once
// Opening a link from a place that has no page of ours to show it in (a
// menu, a web view of someone else's pages): when no browser opened it, an
// alert over the window shows the link with a button that copies it, so
// that the user can open it elsewhere instead of seeing nothing happen.

#include <gtk/gtk.h>

#include <string>

namespace sorvenia {

// True when a browser took the link; false once the alert is on its way.
// `padre` may be null. Main thread.
bool abrirOEnsenarEnlace(GtkWindow* padre, const std::string& url);

}  // namespace sorvenia
