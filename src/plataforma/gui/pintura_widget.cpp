#include "plataforma/gui/pintura_widget.h"

#include <algorithm>

namespace sorvenia {

NodoPintura pinturaDe(GtkWidget* widget) {
    const auto pintable = Ref<GdkPaintable>::adoptar(gtk_widget_paintable_new(widget));
    GtkSnapshot* instantanea = gtk_snapshot_new();
    gdk_paintable_snapshot(pintable.get(), comoG<GdkSnapshot>(instantanea), std::max(1, gtk_widget_get_width(widget)),
                           std::max(1, gtk_widget_get_height(widget)));
    return NodoPintura(gtk_snapshot_free_to_node(instantanea));
}

PixelesTextura pixelesDe(GdkTexture* textura) {
    PixelesTextura p{gdk_texture_get_width(textura), gdk_texture_get_height(textura), {}};
    const std::size_t fila = static_cast<std::size_t>(p.ancho) * 4;
    p.bytes.resize(fila * static_cast<std::size_t>(p.alto));
    gdk_texture_download(textura, p.bytes.data(), fila);
    return p;
}

namespace {

// The widget's render tree drawn by its window's renderer at `escala` of
// its size; empty when the widget has no size, no window or nothing drawn.
Ref<GdkTexture> texturaA(GtkWidget* widget, float escala) {
    if (widget == nullptr) return {};
    const int ancho = gtk_widget_get_width(widget);
    const int alto = gtk_widget_get_height(widget);
    GtkNative* ventana = gtk_widget_get_native(widget);
    GskRenderer* pintor = ventana != nullptr ? gtk_native_get_renderer(ventana) : nullptr;
    if (ancho <= 0 || alto <= 0 || pintor == nullptr) return {};
    NodoPintura nodo = pinturaDe(widget);
    if (!nodo) return {};
    if (escala != 1.0F) nodo.reset(gsk_transform_node_new(nodo.get(), gsk_transform_scale(nullptr, escala, escala)));
    graphene_rect_t marco;
    graphene_rect_init(&marco, 0.0F, 0.0F, std::max(1.0F, static_cast<float>(ancho) * escala),
                       std::max(1.0F, static_cast<float>(alto) * escala));
    return Ref<GdkTexture>::adoptar(gsk_renderer_render_texture(pintor, nodo.get(), &marco));
}

// At half the size every pixel of the picture still weighs in the one drawn
// (each drawn pixel blends two by two of the picture's, with a smooth filter
// or a linear one), and there are four times fewer to look at.
constexpr float escalaDeVistazo = 0.5F;

bool algunPixelVisible(GdkTexture* textura) {
    // A fully see-through pixel is all zero bytes, premultiplied.
    return std::ranges::any_of(pixelesDe(textura).bytes, [](guchar b) { return b != 0; });
}

}  // namespace

Ref<GdkTexture> texturaDe(GtkWidget* widget) { return texturaA(widget, 1.0F); }

bool pintaAlgoVisible(GtkWidget* widget) {
    const auto textura = texturaA(widget, escalaDeVistazo);
    return textura && algunPixelVisible(textura.get());
}

}  // namespace sorvenia
