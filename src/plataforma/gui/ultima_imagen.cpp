#include "plataforma/gui/ultima_imagen.h"

G_BEGIN_DECLS
#define SORVENIA_TIPO_ULTIMA_IMAGEN (sorvenia_ultima_imagen_get_type())
G_DECLARE_FINAL_TYPE(SorveniaUltimaImagen, sorvenia_ultima_imagen, SORVENIA, ULTIMA_IMAGEN, GtkWidget)
G_END_DECLS

struct _SorveniaUltimaImagen {
    GtkWidget padre;
    GskRenderNode* ultima;  // the child's last picture, owned; null while none
};

G_DEFINE_FINAL_TYPE(SorveniaUltimaImagen, sorvenia_ultima_imagen, GTK_TYPE_WIDGET)

namespace {

void olvidar(SorveniaUltimaImagen* yo) { g_clear_pointer(&yo->ultima, gsk_render_node_unref); }

// What the child draws now, drawn apart so that an empty picture can be told.
GskRenderNode* pinturaDelHijo(GtkWidget* marco, GtkWidget* hijo) {
    GtkSnapshot* aparte = gtk_snapshot_new();
    gtk_widget_snapshot_child(marco, hijo, aparte);
    return gtk_snapshot_free_to_node(aparte);
}

void pintar(GtkWidget* marco, GtkSnapshot* snapshot) {
    auto* yo = SORVENIA_ULTIMA_IMAGEN(marco);
    GtkWidget* hijo = gtk_widget_get_first_child(marco);
    // A child hidden or made see-through draws nothing on purpose.
    if (hijo == nullptr || !gtk_widget_get_visible(hijo) || gtk_widget_get_opacity(hijo) <= 0.0) {
        olvidar(yo);
        return;
    }
    if (GskRenderNode* ahora = pinturaDelHijo(marco, hijo)) {
        olvidar(yo);
        yo->ultima = ahora;
    }
    if (yo->ultima == nullptr) return;
    // A picture kept from a larger size stays within the frame.
    graphene_rect_t limites;
    graphene_rect_init(&limites, 0.0F, 0.0F, static_cast<float>(gtk_widget_get_width(marco)),
                       static_cast<float>(gtk_widget_get_height(marco)));
    gtk_snapshot_push_clip(snapshot, &limites);
    gtk_snapshot_append_node(snapshot, yo->ultima);
    gtk_snapshot_pop(snapshot);
}

void alQuitarDePantalla(GtkWidget* marco) {
    olvidar(SORVENIA_ULTIMA_IMAGEN(marco));
    GTK_WIDGET_CLASS(sorvenia_ultima_imagen_parent_class)->unmap(marco);
}

void alDesechar(GObject* objeto) {
    auto* yo = SORVENIA_ULTIMA_IMAGEN(objeto);
    olvidar(yo);
    while (GtkWidget* hijo = gtk_widget_get_first_child(GTK_WIDGET(yo))) gtk_widget_unparent(hijo);
    G_OBJECT_CLASS(sorvenia_ultima_imagen_parent_class)->dispose(objeto);
}

// The frame stretches when its child asks to, as a box or a grid would.
void calcularEstiramiento(GtkWidget* marco, gboolean* ancho, gboolean* alto) {
    GtkWidget* hijo = gtk_widget_get_first_child(marco);
    *ancho = hijo != nullptr && gtk_widget_compute_expand(hijo, GTK_ORIENTATION_HORIZONTAL);
    *alto = hijo != nullptr && gtk_widget_compute_expand(hijo, GTK_ORIENTATION_VERTICAL);
}

// The child takes the keyboard focus the frame is given.
gboolean alPedirFoco(GtkWidget* marco) {
    GtkWidget* hijo = gtk_widget_get_first_child(marco);
    return hijo != nullptr && gtk_widget_grab_focus(hijo);
}

}  // namespace

static void sorvenia_ultima_imagen_class_init(SorveniaUltimaImagenClass* clase) {
    G_OBJECT_CLASS(clase)->dispose = &alDesechar;
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(clase);
    widget->snapshot = &pintar;
    widget->unmap = &alQuitarDePantalla;
    widget->grab_focus = &alPedirFoco;
    widget->compute_expand = &calcularEstiramiento;
    gtk_widget_class_set_layout_manager_type(widget, GTK_TYPE_BIN_LAYOUT);
}

static void sorvenia_ultima_imagen_init(SorveniaUltimaImagen* yo) { yo->ultima = nullptr; }

namespace sorvenia {

Ref<GtkWidget> conUltimaImagen(GtkWidget* hijo) {
    auto marco = Ref<GtkWidget>::adoptar(GTK_WIDGET(g_object_new(SORVENIA_TIPO_ULTIMA_IMAGEN, nullptr)));
    gtk_widget_set_parent(hijo, marco.get());
    return marco;
}

}  // namespace sorvenia
