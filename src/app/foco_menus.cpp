/*
 * Watches the window's focus and checks once per idle pass after each change whether a bar menu is
 * open, has just closed, or has left the focus on the bar. alCambiarFoco records the last focus
 * outside the bar, notes a menu opening, and schedules revisar. revisar keeps the open item
 * marked; on closing it clears the items' marks and gives the keyboard back through serenar. The
 * bar is found lazily and held weakly, and a motion controller on it ends quieto_ once the pointer
 * really moves or leaves.
 */
#include "app/foco_menus.h"

#include <cmath>

namespace sorvenia {
namespace {

// The two marks GTK leaves on a bar item, chosen and pressed; serenar clears both from every item.
constexpr auto marcasDeMenu = static_cast<GtkStateFlags>(GTK_STATE_FLAG_SELECTED | GTK_STATE_FLAG_ACTIVE);

// Depth-first search, so the first bar in tree order wins.
GtkWidget* buscarBarra(GtkWidget* w) {
    if (GTK_IS_POPOVER_MENU_BAR(w)) return w;
    for (GtkWidget* h = gtk_widget_get_first_child(w); h != nullptr; h = gtk_widget_get_next_sibling(h))
        if (GtkWidget* barra = buscarBarra(h)) return barra;
    return nullptr;
}

// The bar's item whose menu is open; none when every menu is closed.
GtkWidget* itemConMenuAbierto(GtkWidget* barra) {
    for (GtkWidget* item = gtk_widget_get_first_child(barra); item != nullptr; item = gtk_widget_get_next_sibling(item))
        for (GtkWidget* h = gtk_widget_get_first_child(item); h != nullptr; h = gtk_widget_get_next_sibling(h))
            if (GTK_IS_POPOVER(h) && gtk_widget_get_mapped(h)) return item;
    return nullptr;
}

// Whether `w` is the bar or inside it (its items, their open menus).
bool enLaBarra(GtkWidget* w, GtkWidget* barra) { return w == barra || gtk_widget_is_ancestor(w, barra); }

}  // namespace

FocoMenus::FocoMenus(GtkWindow* ventana) : ventana_(Ref<GtkWindow>::compartir(ventana)) {
    g_weak_ref_init(&focoPrevio_, nullptr);
    g_weak_ref_init(&barra_, nullptr);
    // The destructor disconnects this handler, removes a pending idle source and the controller's
    // handlers, so no callback reaches a destroyed object through `this`.
    senal_ = conectarSenal(ventana, "notify::focus-widget", &FocoMenus::alCambiarFoco, this);
}

FocoMenus::~FocoMenus() {
    g_signal_handler_disconnect(ventana_.get(), senal_);
    if (reposo_ != 0) g_source_remove(reposo_);
    if (movimiento_) g_signal_handlers_disconnect_by_data(movimiento_.get(), this);
    g_weak_ref_clear(&focoPrevio_);
    g_weak_ref_clear(&barra_);
}

void FocoMenus::alCambiarFoco(GObject*, GParamSpec*, gpointer datos) {
    auto& self = *static_cast<FocoMenus*>(datos);
    GtkWidget* foco = gtk_root_get_focus(comoG<GtkRoot>(self.ventana_.get()));
    GtkWidget* barra = self.barra();
    // Focus inside the bar is never recorded, so focoPrevio_ keeps the widget that had the
    // keyboard before the menu opened.
    if (foco != nullptr && (barra == nullptr || !enLaBarra(foco, barra))) g_weak_ref_set(&self.focoPrevio_, foco);
    // A menu takes the keyboard as it opens, before it is on screen.
    if (foco != nullptr && barra != nullptr && enLaBarra(foco, barra) &&
        gtk_widget_get_ancestor(foco, GTK_TYPE_POPOVER))
        self.menuAbierto_ = true;
    // At most one idle source is pending, so several focus changes in a row lead to a single
    // revisar.
    if (self.reposo_ == 0) self.reposo_ = g_idle_add(&FocoMenus::alReposar, datos);
}

gboolean FocoMenus::alReposar(gpointer datos) {
    auto& self = *static_cast<FocoMenus*>(datos);
    // Cleared before revisar runs, so a focus change made during it schedules a new pass.
    self.reposo_ = 0;
    self.revisar();
    return G_SOURCE_REMOVE;
}

void FocoMenus::alMoverse(GtkEventControllerMotion*, double x, double y, gpointer datos) {
    auto& self = *static_cast<FocoMenus*>(datos);
    if (!self.quieto_) return;
    // The first position seen after a close is the reference. Stillness ends only on a move above
    // half a point on either axis: from (10, 5), a move to (10.3, 5.4) keeps it, while (11, 5)
    // ends it.
    if (!self.puntoQuieto_) self.puntoQuieto_ = std::pair{x, y};
    else if (std::abs(x - self.puntoQuieto_->first) > 0.5 || std::abs(y - self.puntoQuieto_->second) > 0.5)
        self.quieto_ = false;
}

void FocoMenus::alSalir(GtkEventControllerMotion*, gpointer datos) { static_cast<FocoMenus*>(datos)->quieto_ = false; }

void FocoMenus::revisar() {
    GtkWidget* barra = this->barra();
    if (barra == nullptr) return;
    if (GtkWidget* item = itemConMenuAbierto(barra)) {
        menuAbierto_ = true;
        quieto_ = false;
        // The item of the open menu shows it, even when GTK's own mark went
        // with an earlier closing.
        gtk_widget_set_state_flags(item, GTK_STATE_FLAG_SELECTED, FALSE);
        return;
    }
    if (menuAbierto_) {
        menuAbierto_ = false;
        // A pointer resting on the bar is uncovered as the menu goes; its
        // crossing would mark the item again.
        quieto_ = (gtk_widget_get_state_flags(barra) & GTK_STATE_FLAG_PRELIGHT) != 0;
        puntoQuieto_.reset();
        serenar(barra);
        return;
    }
    GtkWidget* foco = gtk_root_get_focus(comoG<GtkRoot>(ventana_.get()));
    // The focus is back on the bar with no menu open while the pointer has not moved, which can
    // only come from GTK's own crossing handling, so the cleanup runs again.
    if (quieto_ && foco != nullptr && enLaBarra(foco, barra)) serenar(barra);
}

void FocoMenus::serenar(GtkWidget* barra) {
    for (GtkWidget* item = gtk_widget_get_first_child(barra); item != nullptr; item = gtk_widget_get_next_sibling(item))
        gtk_widget_unset_state_flags(item, marcasDeMenu);
    GtkWidget* foco = gtk_root_get_focus(comoG<GtkRoot>(ventana_.get()));
    if (foco != nullptr && !enLaBarra(foco, barra)) return;  // it went somewhere already (a press on the page)
    const auto previo = Ref<GtkWidget>::adoptar(static_cast<GtkWidget*>(g_weak_ref_get(&focoPrevio_)));
    const bool devuelto = previo && gtk_widget_get_root(previo.get()) == comoG<GtkRoot>(ventana_.get()) &&
                          gtk_widget_grab_focus(previo.get()) != FALSE;
    if (!devuelto) gtk_window_set_focus(ventana_.get(), nullptr);
}

GtkWidget* FocoMenus::barra() {
    const auto vista = Ref<GtkWidget>::adoptar(static_cast<GtkWidget*>(g_weak_ref_get(&barra_)));
    // The cached bar is reused only while it is still in this window; otherwise the tree is
    // searched again.
    if (vista && gtk_widget_get_root(vista.get()) == comoG<GtkRoot>(ventana_.get())) return vista.get();
    GtkWidget* barra = buscarBarra(comoG<GtkWidget>(ventana_.get()));
    if (barra == nullptr) return nullptr;
    g_weak_ref_set(&barra_, barra);
    // A bar found again gets a new controller, and the old one's handlers are detached first so
    // only one set calls into this object.
    if (movimiento_) g_signal_handlers_disconnect_by_data(movimiento_.get(), this);
    movimiento_ = Ref<GtkEventController>::compartir(gtk_event_controller_motion_new());
    conectarSenal(movimiento_.get(), "enter", &FocoMenus::alMoverse, this);
    conectarSenal(movimiento_.get(), "motion", &FocoMenus::alMoverse, this);
    conectarSenal(movimiento_.get(), "leave", &FocoMenus::alSalir, this);
    gtk_widget_add_controller(barra, movimiento_.get());
    return barra;
}

}  // namespace sorvenia
