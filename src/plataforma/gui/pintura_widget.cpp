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

Ref<GdkTexture> texturaDe(GtkWidget* widget) {
    if (widget == nullptr) return {};
    const int ancho = gtk_widget_get_width(widget);
    const int alto = gtk_widget_get_height(widget);
    GtkNative* ventana = gtk_widget_get_native(widget);
    GskRenderer* pintor = ventana != nullptr ? gtk_native_get_renderer(ventana) : nullptr;
    if (ancho <= 0 || alto <= 0 || pintor == nullptr) return {};
    const NodoPintura nodo = pinturaDe(widget);
    if (!nodo) return {};
    graphene_rect_t marco;
    graphene_rect_init(&marco, 0.0F, 0.0F, static_cast<float>(ancho), static_cast<float>(alto));
    return Ref<GdkTexture>::adoptar(gsk_renderer_render_texture(pintor, nodo.get(), &marco));
}

}  // namespace sorvenia
