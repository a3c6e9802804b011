#pragma once
// What the window's menu bar leaves behind once one of its menus closes
// (Escape, a choice, a press elsewhere): nothing. Left to itself, GTK's bar
// keeps the item the menu opened from marked pressed, marks it chosen again
// when the closing menu uncovers the pointer resting on it, and keeps the
// keyboard on that item, where typing reaches nothing. Here the bar's items
// go back to how they look with no menu open, and the keyboard goes back to
// where it was before the menu opened (the page); F10 opens the menus as
// before.

#include <gtk/gtk.h>

#include <optional>
#include <utility>

#include "plataforma/objeto_g.h"

namespace sorvenia {

class FocoMenus {
public:
    // `ventana` shows the application's menu bar (it may show it later).
    explicit FocoMenus(GtkWindow* ventana);
    ~FocoMenus();
    FocoMenus(const FocoMenus&) = delete;
    FocoMenus& operator=(const FocoMenus&) = delete;

private:
    static void alCambiarFoco(GObject* ventana, GParamSpec* propiedad, gpointer datos);
    static gboolean alReposar(gpointer datos);
    static void alMoverse(GtkEventControllerMotion* movimiento, double x, double y, gpointer datos);
    static void alSalir(GtkEventControllerMotion* movimiento, gpointer datos);

    // After each change of focus, once GTK has finished its own steps.
    void revisar();
    // The bar's items as with no menu open, the keyboard where it was.
    void serenar(GtkWidget* barra);
    // The window's menu bar, watched for the pointer from the first time it
    // is found; none while the window shows no bar.
    GtkWidget* barra();

    Ref<GtkWindow> ventana_;
    Ref<GtkEventController> movimiento_;
    GWeakRef focoPrevio_;  // where the keyboard was outside the bar
    GWeakRef barra_;
    gulong senal_ = 0;
    guint reposo_ = 0;
    bool menuAbierto_ = false;
    // Since a menu closed the pointer has not moved over the bar: GTK's
    // marks on the item under it come from the menu going, not from the user.
    bool quieto_ = false;
    std::optional<std::pair<double, double>> puntoQuieto_;
};

}  // namespace sorvenia
