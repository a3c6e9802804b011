#pragma once
// The local account service's notice, over every screen of the window: once
// the service this application runs has not answered for a while
// (ServicioLocal::aviso), a card says so and what the user can do; it goes
// once the service answers. One native card above the root view shows on
// every screen (sign-in, home, the editor, the agency, the servers) without
// each page having to know of it.
//
// It sits where the screen's page puts its own notices (the stack of
// resources/editor/comun/avisos.js, placed by each page clear of its
// controls: in the editor over the canvas, between the side columns and
// above the canvas's toolbars), just above any notice the page shows, and
// follows that place while it shows. It can be closed; it comes back only
// when what it says changes, or when the service stops answering again.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "cuenta/servicio_local.h"
#include "plataforma/objeto_g.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Raiz;

class AvisoServicio {
public:
    // `raiz` (the root view) lies under the card and outlives it. Without
    // `servicio` (the account is another site) the card never shows.
    AvisoServicio(std::shared_ptr<ServicioLocal> servicio, const Raiz& raiz);
    ~AvisoServicio();
    AvisoServicio(const AvisoServicio&) = delete;
    AvisoServicio& operator=(const AvisoServicio&) = delete;

    // The content with the card over it: what the window holds.
    GtkWidget* widget() const { return comoG<GtkWidget>(capas_.get()); }
    // The card, its close button, and what it says while shown.
    GtkWidget* tarjeta() const { return tarjeta_; }
    GtkWidget* botonCerrar() const { return cerrar_; }
    bool visible() const { return gtk_widget_get_visible(tarjeta_) != FALSE; }
    std::string texto() const;
    // How many times the card has been placed since it was made: a look at
    // the page begun after a change (a screen, the window's size) has been
    // taken once this grows by two.
    int colocaciones() const { return colocaciones_; }

    // The room the card is placed in, in the content's pixels: its margins
    // from the left, right and bottom edges.
    struct Hueco {
        double izquierda = 0, derecha = 0, abajo = 0;
    };

private:
    void seguir();
    void cerrar();
    // While the card is to show: places it where the shown page puts its
    // notices, shows it, and places it again every little while.
    Tarea<void> colocarMientrasSeVe(std::weak_ptr<bool> vivo, int vuelta);
    // Where the page shown now puts its notices (where pages put them by
    // default when no page shows); nothing when the page does not say.
    Tarea<std::optional<Hueco>> huecoDeLaPagina(std::weak_ptr<bool> vivo);
    void colocar(const Hueco& hueco);

    std::shared_ptr<ServicioLocal> servicio_;
    const Raiz& raiz_;
    Ref<GtkOverlay> capas_;
    GtkWidget* tarjeta_ = nullptr;   // the overlay owns it
    GtkWidget* etiqueta_ = nullptr;  // the card owns it
    GtkWidget* rueda_ = nullptr;     // the card owns it
    GtkWidget* cerrar_ = nullptr;    // the card owns it
    // What the user closed; the card stays away while the notice says it.
    std::optional<std::string> cerrado_;
    bool mostrar_ = false;
    int vuelta_ = 0;  // counts the placing tasks started
    int colocaciones_ = 0;
    TareaLanzada colocacion_;
    // Gone with the card: what the placing task checks after each wait.
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
    ServicioLocal::Suscripcion suscripcion_;
};

}  // namespace sorvenia
