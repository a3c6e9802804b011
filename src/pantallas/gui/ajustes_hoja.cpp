/*
 * Builds the settings sheet as a modal, non-resizable window whose overlay keeps a loading curtain
 * over the web view until the page first paints. The model gets the view, the tab, a close action
 * and a font chooser. A close from the window and a close from the page both end in the owner's
 * alCerrar, run on a later main-loop turn. The destructor detaches the view and silences the close
 * action before destroying the window.
 */
#include "pantallas/gui/ajustes_hoja.h"

#include "medios/gui/esquema_fuente.h"
#include "pantallas/gui/ajustes_modelo.h"
#include "pantallas/gui/elegir_fuentes.h"
#include "plataforma/gui/cargando.h"
#include "plataforma/gui/tema.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/ref_debil.h"

namespace sorvenia {
namespace {

// Every sheet's view serves the user's fonts before the page is loaded into it.
std::unique_ptr<WebVista> crearVista(const std::shared_ptr<AjustesModelo>& modelo) {
    auto vista = PaginaNativa::crearVista(modelo);
    servirFuentes(*vista);
    return vista;
}

// What covers the view until its page has painted: the window's background
// with «Cargando…» in the middle.
GtkWidget* crearCortina() {
    // The stylesheet is installed under a fixed name on each call, with the theme's current
    // background colour.
    Tema::instalarHoja("cortina-ajustes", ".sorvenia-cortina { background: " + Tema::css(Tema::fondo()) + "; }\n");
    GtkWidget* cortina = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(cortina, "sorvenia-cortina");
    // Pointer input passes through the curtain to the view beneath, even while the curtain shows.
    gtk_widget_set_can_target(cortina, FALSE);
    GtkWidget* cargando = crearCargando();
    gtk_widget_set_vexpand(cargando, TRUE);
    gtk_box_append(comoG<GtkBox>(cortina), cargando);
    mostrarCargando(cargando, true);
    return cortina;
}

}  // namespace

AjustesHoja::AjustesHoja(GtkWindow* padre, std::string pestana, std::function<void()> alCerrar)
    : modelo_(std::make_shared<AjustesModelo>()),
      vista_(crearVista(modelo_)),
      ventana_(Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()))),
      alCerrar_(std::make_shared<std::function<void()>>(std::move(alCerrar))) {
    GtkWindow* v = ventana_.get();
    gtk_window_set_title(v, "Ajustes");
    gtk_window_set_modal(v, TRUE);
    if (padre != nullptr) gtk_window_set_transient_for(v, padre);
    gtk_window_set_default_size(v, 860, 660);
    gtk_window_set_resizable(v, FALSE);
    GtkWidget* capas = gtk_overlay_new();
    gtk_overlay_set_child(comoG<GtkOverlay>(capas), vista_->widget());
    cortina_ = crearCortina();
    gtk_overlay_add_overlay(comoG<GtkOverlay>(capas), cortina_);
    gtk_window_set_child(v, capas);
    // The handler gets the bare function pointer, which stays valid because the destructor
    // destroys the window before alCerrar_ is released.
    g_signal_connect(v, "close-request", G_CALLBACK(&AjustesHoja::alPedirCierre), alCerrar_.get());

    modelo_->fijarWeb(vista_.get());
    modelo_->fijarPestana(std::move(pestana));
    // Later than the close itself: the owner destroys the sheet in it.
    modelo_->fijarCerrar([cerrar = std::weak_ptr<std::function<void()>>(alCerrar_)] {
        // The function is held weakly, so a queued close that runs after the sheet is destroyed
        // does nothing.
        enPrincipal([cerrar] {
            if (const auto c = cerrar.lock()) (*c)();
        });
    });
    modelo_->fijarElegirFuentes(
        [debil = std::make_shared<RefDebil<GtkWindow>>(v)]() { return elegirFuentes(debil->obtener().get()); });
    // The first paint stops the spinner and hides the curtain, after which cargando() reports
    // false.
    vista_->alPintarse([cortina = cortina_] {
        mostrarCargando(gtk_widget_get_first_child(cortina), false);
        gtk_widget_set_visible(cortina, FALSE);
    });
    modelo_->cargarEn(*vista_);
    gtk_window_present(v);
}

AjustesHoja::~AjustesHoja() {
    modelo_->fijarWeb(nullptr);
    // This is replaced with a no-op, so a close the model asks for during teardown reaches no
    // owner.
    modelo_->fijarCerrar([] {});
    gtk_window_destroy(ventana_.get());
}

// Returning TRUE stops GTK from destroying the window itself. The owner destroys the sheet from a
// later main-loop turn, through a copy of the callback, so the queued call does not rely on the
// pointer.
gboolean AjustesHoja::alPedirCierre(GtkWindow*, gpointer datos) {
    const auto* alCerrar = static_cast<std::function<void()>*>(datos);
    auto copia = *alCerrar;
    enPrincipal([copia] { copia(); });
    return TRUE;
}

}  // namespace sorvenia
