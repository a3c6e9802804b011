/*
 * Builds the application's menu bar and the actions behind it. Each menu item names an
 * "app."-prefixed action, which the Menus constructor registers on the GtkApplication with its own
 * callback, along with keyboard shortcuts and the bar itself. Actions flagged as needing an
 * account are enabled only while the account has a client, and this is checked again on every
 * client change. The destructor removes each action it added. Signing out runs a coroutine that
 * asks for confirmation before disconnecting and going back to the home screen.
 */
#include "app/menus.h"

#include "navegacion/consola.h"
#include "navegacion/navegacion.h"
#include "navegacion/plantilla.h"
#include "plataforma/gui/alerta.h"
#include "plataforma/gui/enlace_sin_abrir.h"
#include "plataforma/objeto_g.h"
#include "sorvenia_config.h"

namespace sorvenia {
namespace {

// One menu item: the title shown, and the action's name without the "app." prefix.
struct Entrada {
    const char* titulo;
    const char* accion;
};

GMenu* seccion(std::initializer_list<Entrada> entradas) {
    GMenu* menu = g_menu_new();
    // The detailed action is "app." plus the name, e.g. "ajustes" becomes "app.ajustes", which
    // matches the bare name that agregar adds to the application's action map.
    for (const auto& e : entradas) g_menu_append(menu, e.titulo, (std::string("app.") + e.accion).c_str());
    return menu;
}

void anadirSeccion(GMenu* menu, GMenu* parte) {
    g_menu_append_section(menu, nullptr, comoG<GMenuModel>(parte));
    // The section now holds its own reference, so dropping the one from seccion leaves `menu` as
    // the only owner.
    g_object_unref(parte);
}

GMenu* submenu(GMenu* barra, const char* titulo) {
    GMenu* menu = g_menu_new();
    g_menu_append_submenu(barra, titulo, comoG<GMenuModel>(menu));
    // The bar keeps the submenu alive, so the pointer returned is valid only as long as `barra`
    // is; callers fill it at once.
    g_object_unref(menu);
    return menu;
}

GMenuModel* barraDeMenus() {
    GMenu* barra = g_menu_new();
    GMenu* app = submenu(barra, "Sorvenia Code");
    anadirSeccion(app, seccion({{"Acerca de Sorvenia Code", "acerca"}}));
    anadirSeccion(app, seccion({{"Ajustes…", "ajustes"}, {"Conectar agentes…", "conectar-agentes"}}));
    anadirSeccion(app, seccion({{"Cerrar sesión de Sorvenia…", "cerrar-sesion"}}));
    anadirSeccion(app, seccion({{"Salir", "salir"}}));
    anadirSeccion(submenu(barra, "Archivo"),
                  seccion({{"Nueva página web", "nueva-web"}, {"Nuevo diseño en blanco", "nuevo-blanco"}}));
    // The home screen's tabs follow this order, numbered the same way.
    anadirSeccion(submenu(barra, "Ir"),
                  seccion({{"Tus diseños", "ir-disenos"}, {"Servidores", "ir-servidores"}, {"Agencia", "ir-agencia"}}));
    GMenu* ayuda = submenu(barra, "Ayuda");
    anadirSeccion(ayuda, seccion({{"Tutorial de Sorvenia Code", "tutorial"}, {"Guías de Sorvenia", "guias"}}));
    anadirSeccion(ayuda, seccion({{"Contactar con soporte…", "soporte"}}));
    // The one reference from g_menu_new goes to the caller, which adopts it.
    return comoG<GMenuModel>(barra);
}

// The keyboard shortcuts of the menus' actions, all with Control.
void atajos(GtkApplication* app) {
    const std::pair<const char*, const char*> lista[] = {
        {"app.ajustes", "<Control>comma"}, {"app.nueva-web", "<Control>n"},  {"app.nuevo-blanco", "<Shift><Control>n"},
        {"app.ir-disenos", "<Control>1"},  {"app.ir-servidores", "<Control>2"}, {"app.ir-agencia", "<Control>3"},
        {"app.salir", "<Control>q"},
    };
    for (const auto& [accion, atajo] : lista) {
        // The accelerator list must end with nullptr; each action gets exactly one shortcut.
        const char* uno[] = {atajo, nullptr};
        gtk_application_set_accels_for_action(app, accion, uno);
    }
}

// Takes away any selection in the labels of `w` and under it.
void sinSeleccion(GtkWidget* w) {
    // Only selectable labels can hold a selection; the region 0 to 0 leaves it empty.
    if (GTK_IS_LABEL(w) && gtk_label_get_selectable(comoG<GtkLabel>(w)))
        gtk_label_select_region(comoG<GtkLabel>(w), 0, 0);
    for (GtkWidget* h = gtk_widget_get_first_child(w); h != nullptr; h = gtk_widget_get_next_sibling(h))
        sinSeleccion(h);
}

void mostrarAcercaDe(GtkWindow* padre) {
    const std::string web = webPublica();
    const std::string dominio = web.substr(web.find("://") + 3);
    const std::string version = versionYCompilacion();
    gtk_show_about_dialog(padre, "program-name", "Sorvenia Code", "version", version.c_str(), "comments",
                          "Diseña tu web con tu propia IA.\nHTML real, en directo, con el método de diseño de Sorvenia.",
                          "website", web.c_str(), "website-label", dominio.c_str(), "logo-icon-name",
                          "es.sorvenia.tarvel", nullptr);
    // The box's texts can be selected, to be copied; as it opens the focus
    // lands on the first of them, the product's name, which selects it
    // whole and shows a text cursor in it. The box opens with nothing
    // selected and no cursor: the focus goes, and Tab brings it back. (GTK
    // keeps one box per parent window and presents it again on each call:
    // it is found among the windows.)
    GListModel* ventanas = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(ventanas); ++i) {
        // Each item comes with a new reference, which is adopted so that it is released on every
        // pass.
        const auto ventana = Ref<GtkWindow>::adoptar(comoG<GtkWindow>(g_list_model_get_item(ventanas, i)));
        // Only the about box that belongs to this parent is touched, not the boxes of other
        // windows.
        if (GTK_IS_ABOUT_DIALOG(ventana.get()) && gtk_window_get_transient_for(ventana.get()) == padre) {
            gtk_window_set_focus(ventana.get(), nullptr);
            sinSeleccion(comoG<GtkWidget>(ventana.get()));
        }
    }
}

}  // namespace

std::string webPublica() { return SORVENIA_WEB_PUBLICA; }

// One registered action: the GAction, whether it needs a signed-in client, and what it runs.
struct Menus::Accion {
    Ref<GSimpleAction> accion;
    bool conCuenta = false;
    std::function<void()> hacer;
};

Menus::Menus(GtkApplication* app, std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav,
             std::function<GtkWindow*()> ventana, std::function<void()> salir)
    : app_(app), cuenta_(std::move(cuenta)), nav_(std::move(nav)), ventana_(std::move(ventana)) {
    // A new design opens in the editor with no stored id and the template given by its id.
    const auto editorNuevo = [this](const char* plantilla) {
        nav_->fijarPantalla(Navegacion::Pantalla::editor(std::nullopt, Plantilla::conId(plantilla)));
    };
    agregar("acerca", false, [this] { mostrarAcercaDe(ventana_()); });
    agregar("ajustes", false, [this] { nav_->fijarAjustes(true); });
    agregar("conectar-agentes", false, [this] { nav_->fijarAgentes(true); });
    agregar("cerrar-sesion", true, [this] { lanzar(cerrarSesion()); });
    agregar("salir", false, std::move(salir));
    agregar("nueva-web", true, [editorNuevo] { editorNuevo("web"); });
    agregar("nuevo-blanco", true, [editorNuevo] { editorNuevo("escritorio"); });
    agregar("ir-disenos", true, [this] { nav_->fijarPantalla(Navegacion::Pantalla::inicio()); });
    agregar("ir-servidores", true, [this] { nav_->fijarPantalla(Navegacion::Pantalla::servidores()); });
    agregar("ir-agencia", true, [this] { nav_->fijarPantalla(Navegacion::Pantalla::agencia()); });
    agregar("tutorial", true, [this] { nav_->tutorial(cuenta_->disenos()); });
    agregar("guias", false, [this] { abrirOEnsenarEnlace(ventana_(), webPublica() + "/panel/guias.php"); });
    agregar("soporte", false, [this] { abrirOEnsenarEnlace(ventana_(), webPublica() + "/panel/soporte.php"); });
    atajos(app_);
    const auto barra = Ref<GMenuModel>::adoptar(barraDeMenus());
    gtk_application_set_menubar(app_, barra.get());
    suscripcion_ = cuenta_->observar([this](Cuenta::Cambio cambio) {
        if (cambio == Cuenta::Cambio::cliente) seguirCuenta();
    });
    // Sets the enabled states once at start, before any change is reported.
    seguirCuenta();
}

Menus::~Menus() {
    // Actions are removed from the application by name; the Accion records, which are the
    // handlers' data, are freed only after this, together with acciones_.
    for (const auto& a : acciones_) g_action_map_remove_action(comoG<GActionMap>(app_), g_action_get_name(comoG<GAction>(a->accion.get())));
}

void Menus::agregar(const char* nombre, bool conCuenta, std::function<void()> hacer) {
    auto a = std::make_unique<Accion>(Accion{Ref<GSimpleAction>::adoptar(g_simple_action_new(nombre, nullptr)), conCuenta,
                                             std::move(hacer)});
    // The record sits on the heap, so its address, passed as the handler's data, stays put when
    // acciones_ grows.
    g_signal_connect(a->accion.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer datos) {
                         static_cast<Accion*>(datos)->hacer();
                     }),
                     a.get());
    g_action_map_add_action(comoG<GActionMap>(app_), comoG<GAction>(a->accion.get()));
    acciones_.push_back(std::move(a));
}

void Menus::seguirCuenta() {
    // Every account-bound action follows one flag: enabled when a client exists, disabled
    // otherwise.
    const bool conectado = cuenta_->cliente().has_value();
    for (const auto& a : acciones_)
        if (a->conCuenta) g_simple_action_set_enabled(a->accion.get(), conectado);
}

bool Menus::activa(const std::string& nombre) const {
    // Looked up on the application by bare name, e.g. "salir", not "app.salir".
    return g_action_group_get_action_enabled(comoG<GActionGroup>(app_), nombre.c_str()) != FALSE;
}

// Only "Cerrar sesión" signs out; the key is revoked on the site too.
Tarea<void> Menus::cerrarSesion() {
    const auto respuesta = co_await alerta(ventana_(), "¿Cerrar la sesión de Sorvenia en este ordenador?",
                                           "Tus diseños siguen en tu cuenta. Para volver a usarlos tendrás que conectar otra vez.",
                                           {"Cerrar sesión", "Cancelar"});
    // Only the first button, «Cerrar sesión», goes on; «Cancelar», or a dismissed alert with no
    // answer, leaves the session as it is.
    if (respuesta != std::optional<std::size_t>(0)) co_return;
    co_await cuenta_->desconectar(true);
    // The home screen is set only once the disconnection has finished.
    nav_->fijarPantalla(Navegacion::Pantalla::inicio());
}

}  // namespace sorvenia
