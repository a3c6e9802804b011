#pragma once
// What a widget draws at this moment: GTK's render tree of it, or that tree
// drawn into a picture.

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "plataforma/objeto_g.h"

namespace sorvenia {

struct LiberarNodoPintura {
    void operator()(GskRenderNode* nodo) const noexcept { gsk_render_node_unref(nodo); }
};
using NodoPintura = std::unique_ptr<GskRenderNode, LiberarNodoPintura>;

// The render tree `widget` draws at its current size (at least one pixel
// each way); empty while it draws nothing, as a web view does until its web
// process hands it the page's first picture.
NodoPintura pinturaDe(GtkWidget* widget);

// A texture's pixels as GDK downloads them, row by row: cairo's ARGB32, a
// 32-bit word each with alpha highest and the colours premultiplied (bytes
// blue, green, red, alpha on a little-endian machine).
struct PixelesTextura {
    int ancho = 0;
    int alto = 0;
    std::vector<guchar> bytes;

    const guchar* en(int x, int y) const {
        return &bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(ancho) + static_cast<std::size_t>(x)) *
                      4];
    }
};
PixelesTextura pixelesDe(GdkTexture* textura);

// That tree drawn by the renderer of the widget's window into a texture of
// the widget's size; empty when the widget has no size, no window or
// nothing drawn.
Ref<GdkTexture> texturaDe(GtkWidget* widget);

// Whether what `widget` draws now has any pixel that is not fully
// see-through, looked at in a picture half its size. A web view's
// picture can be a whole page of nothing (the web process has painted the
// page's see-through background before its content): that is not a page to
// show.
bool pintaAlgoVisible(GtkWidget* widget);

}  // namespace sorvenia
