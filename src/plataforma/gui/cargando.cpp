/*
 * Builds the hidden, centred box of a spinner over the word «Cargando…», and shows or hides it;
 * mostrarCargando expects a box made by crearCargando.
 */
#include "plataforma/gui/cargando.h"

#include <string>

#include "plataforma/gui/tema.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {

GtkWidget* crearCargando() {
    const std::string tinta = Tema::css(Tema::tinta());
    // Label and spinner take the theme's ink, read again at each call.
    Tema::instalarHoja(
        "cargando",
        ".sorvenia-cargando label { color: " + tinta +
            "; font-family: \"Inter\", sans-serif; font-size: 15px; }\n.sorvenia-cargando spinner { color: " + tinta +
            "; }\n");
    GtkWidget* caja = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_add_css_class(caja, "sorvenia-cargando");
    gtk_widget_set_halign(caja, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(caja, GTK_ALIGN_CENTER);
    GtkWidget* rueda = gtk_spinner_new();
    gtk_widget_set_size_request(rueda, 28, 28);
    gtk_box_append(comoG<GtkBox>(caja), rueda);
    gtk_box_append(comoG<GtkBox>(caja), gtk_label_new("Cargando…"));
    // Not a target, so while it shows, the pointer reaches the widgets beneath it.
    gtk_widget_set_can_target(caja, FALSE);
    gtk_widget_set_visible(caja, FALSE);
    return caja;
}

void mostrarCargando(GtkWidget* cargando, bool si) {
    gtk_widget_set_visible(cargando, si ? TRUE : FALSE);
    // The spinner is the box's first child because it is appended before the label; appending in
    // another order breaks this cast.
    gtk_spinner_set_spinning(comoG<GtkSpinner>(gtk_widget_get_first_child(cargando)), si ? TRUE : FALSE);
}

}  // namespace sorvenia
