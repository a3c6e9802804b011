#pragma once
// A frame around one widget that keeps showing the widget's last picture
// while the widget has none. A web view drops its picture for a frame or
// more while its page loads and draws the next one later; without a frame
// that holds on to the last one the window shows those frames empty.

#include <gtk/gtk.h>

#include "plataforma/objeto_g.h"

namespace sorvenia {

// A new frame holding `hijo`, which takes the frame's whole size. The
// picture kept is dropped when the frame leaves the screen or the child is
// hidden, so a frame shown again never shows an old picture.
Ref<GtkWidget> conUltimaImagen(GtkWidget* hijo);

}  // namespace sorvenia
