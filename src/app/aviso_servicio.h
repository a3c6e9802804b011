#pragma once
// The local account service's notice, over every screen of the window: while
// the service this application runs does not answer (ServicioLocal::aviso), a
// card at the top of the window says so, what is being done and where the
// service keeps its error output; it goes once the service answers. One
// native card above the root view shows on every screen (sign-in, home, the
// editor, the agency, the servers) without each page having to know of it.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "cuenta/servicio_local.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {

class AvisoServicio {
public:
    // `contenido` (the root view) lies under the card. Without `servicio`
    // (the account is another site) the card never shows.
    AvisoServicio(std::shared_ptr<ServicioLocal> servicio, GtkWidget* contenido);
    AvisoServicio(const AvisoServicio&) = delete;
    AvisoServicio& operator=(const AvisoServicio&) = delete;

    // The content with the card over it: what the window holds.
    GtkWidget* widget() const { return comoG<GtkWidget>(capas_.get()); }
    // The card, and what it says while shown.
    GtkWidget* tarjeta() const { return tarjeta_; }
    bool visible() const { return gtk_widget_get_visible(tarjeta_) != FALSE; }
    std::string texto() const;

private:
    void seguir();

    std::shared_ptr<ServicioLocal> servicio_;
    Ref<GtkOverlay> capas_;
    GtkWidget* tarjeta_ = nullptr;   // the overlay owns it
    GtkWidget* etiqueta_ = nullptr;  // the card owns it
    GtkWidget* rueda_ = nullptr;     // the card owns it
    ServicioLocal::Suscripcion suscripcion_;
};

}  // namespace sorvenia
