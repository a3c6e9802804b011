// The menu bar's actions: what each one does, and which ones wait for a
// signed-in customer; the about box as it opens (a picture in
// build/capturas/).
#include "app/menus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/canal_pruebas/dialogos_canal.h"
#include "cuenta_prueba.h"
#include "esperar_bucle.h"
#include "foto_prueba.h"
#include "navegacion/navegacion.h"
#include "pagina_prueba.h"
#include "patrones.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/navegador.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

using Pantalla = Navegacion::Pantalla;

class MenusTest : public prueba::CuentaPrueba {
protected:
    // GTK is started once for the whole suite; if that fails, no case in it can build an
    // application.
    static void SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()); }
    void SetUp() override {
        prueba::CuentaPrueba::SetUp();
        // usarAbridor hands back the opener it replaces, which is kept in anterior_ for TearDown;
        // this one records each URI in order and reports that the browser opened it.
        anterior_ = Navegador::usarAbridor([this](const std::string& uri) {
            abiertos_.push_back(uri);
            return true;
        });
    }
    void TearDown() override {
        // Menus is destroyed first, while the account, the navigation and the recording opener it
        // was built with are all still in place.
        menus_.reset();
        Navegador::usarAbridor(anterior_);
        prueba::CuentaPrueba::TearDown();
    }
    // The application must be registered before Menus adds its actions; the account comes from
    // crear(), so a case that wants a customer signs in before calling this. The window getter
    // yields no window, and the quit callback only counts.
    void crearMenus() {
        ASSERT_TRUE(g_application_register(G_APPLICATION(app_.get()), nullptr, nullptr));
        cuenta_ = crear();
        menus_ = std::make_unique<Menus>(app_.get(), cuenta_, nav_, [] { return nullptr; }, [this] { ++salidas_; });
    }
    // Activates an application action by name with no parameter; a disabled action does nothing,
    // which the first case relies on.
    void activar(const char* accion) { g_action_group_activate_action(G_ACTION_GROUP(app_.get()), accion, nullptr); }

    // An id of its own for each case's application: the cases run in one
    // process, and an earlier case's application may still be exported on
    // the session bus under its id, which would refuse the registration.
    static std::string idPropio() {
        // The counter is shared by every case in the process, so the ids run caso1, caso2, and so
        // on.
        static int casos = 0;
        return "es.sorvenia.tarvel.menus.caso" + std::to_string(++casos);
    }
    // A member initializer, so each case's fixture object builds its own application with the next
    // id.
    Ref<GtkApplication> app_ =
        Ref<GtkApplication>::adoptar(gtk_application_new(idPropio().c_str(), G_APPLICATION_NON_UNIQUE));
    std::shared_ptr<Cuenta> cuenta_;
    std::shared_ptr<Navegacion> nav_ = std::make_shared<Navegacion>();
    std::unique_ptr<Menus> menus_;
    std::vector<std::string> abiertos_;
    int salidas_ = 0;
    Navegador::Abridor anterior_;
};

// The seven actions that stay disabled until a customer is signed in.
const char* const conCuenta[] = {"cerrar-sesion", "nueva-web", "nuevo-blanco", "ir-disenos",
                                 "ir-servidores", "ir-agencia", "tutorial"};
// The six actions that are enabled with or without an account.
const char* const siempre[] = {"acerca", "ajustes", "conectar-agentes", "guias", "soporte", "salir"};

TEST_F(MenusTest, SinClienteSoloLoQueNoNecesitaCuenta) {
    crearMenus();
    for (const char* a : conCuenta) EXPECT_FALSE(menus_->activa(a)) << a;
    for (const char* a : siempre) EXPECT_TRUE(menus_->activa(a)) << a;
    activar("nueva-web");  // disabled: nothing happens
    EXPECT_EQ(nav_->pantalla(), Pantalla::inicio());
    activar("guias");
    activar("soporte");
    // The recorded URIs follow the order in which the actions were activated.
    EXPECT_EQ(abiertos_, (std::vector<std::string>{"https://sorvenia.example/panel/guias.php",
                                                   "https://sorvenia.example/panel/soporte.php"}));
    // «salir» only reaches the quit callback passed to Menus, counted once per activation.
    activar("salir");
    EXPECT_EQ(salidas_, 1);
}

// The shown message dialogs.
std::vector<GtkWindow*> alertasAbiertas() {
    std::vector<GtkWindow*> alertas;
    // The model of every toplevel window; g_list_model_get_item returns a new reference, which Ref
    // adopts and drops at the end of each pass.
    GListModel* ventanas = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(ventanas); ++i) {
        const auto ventana = Ref<GtkWindow>::adoptar(comoG<GtkWindow>(g_list_model_get_item(ventanas, i)));
        if (GTK_IS_MESSAGE_DIALOG(ventana.get()) && gtk_widget_get_visible(GTK_WIDGET(ventana.get())))
            alertas.push_back(ventana.get());  // the list keeps it alive
    }
    return alertas;
}

// Without a browser the guides' link is not lost: an alert shows it, and
// its button copies it.
TEST_F(MenusTest, SinNavegadorLasGuiasEnsenanSuEnlace) {
    // This opener reports failure, as when no browser can be started, yet still records the URI it
    // was given.
    Navegador::usarAbridor([this](const std::string& uri) {
        abiertos_.push_back(uri);
        return false;
    });
    crearMenus();
    activar("guias");
    // The alert shows up asynchronously, so the case waits until exactly one is visible.
    ASSERT_TRUE(prueba::esperarHasta([] { return alertasAbiertas().size() == 1; }));
    // Gathers the texts and buttons shown inside the alert, which are then compared as JSON.
    const auto contenido = CanalPruebas::recorrer(gtk_window_get_child(alertasAbiertas().front()));
    const std::string enlace = "https://sorvenia.example/panel/guias.php";
    EXPECT_EQ(abiertos_, std::vector<std::string>{enlace});
    EXPECT_EQ(contenido.comoJSON(),
              nlohmann::json({{"textos", {"No se ha podido abrir el navegador.",
                                          "Copia el enlace y ábrelo en un navegador:\n" + enlace}},
                              {"botones", {"Cerrar", "Copiar enlace"}}}));
    GdkClipboard* portapapeles = gdk_display_get_clipboard(gdk_display_get_default());
    // The clipboard is set to other text first, so the final check passes only if the button wrote
    // the link.
    gdk_clipboard_set_text(portapapeles, "otra cosa");
    for (GtkWidget* boton : contenido.botones)
        if (std::string(gtk_button_get_label(GTK_BUTTON(boton))) == "Copiar enlace") gtk_widget_activate(boton);
    // The button also closes the alert, and the case waits for that before reading the clipboard.
    ASSERT_TRUE(prueba::esperarHasta([] { return alertasAbiertas().empty(); }));
    // Reads the clipboard's current content as a string; an empty string means no string value
    // could be taken from it.
    const auto copiado = [&] {
        GValue valor = G_VALUE_INIT;
        g_value_init(&valor, G_TYPE_STRING);
        std::string texto;
        if (gdk_content_provider_get_value(gdk_clipboard_get_content(portapapeles), &valor, nullptr))
            texto = g_value_get_string(&valor);
        g_value_unset(&valor);
        return texto;
    };
    EXPECT_TRUE(prueba::esperarHasta([&] { return copiado() == enlace; })) << copiado();
}

// The labels of `w` and under it that text can be selected in.
void etiquetasSeleccionables(GtkWidget* w, std::vector<GtkLabel*>& etiquetas) {
    // Walks the widget tree depth-first, so labels are collected in tree order.
    if (GTK_IS_LABEL(w) && gtk_label_get_selectable(GTK_LABEL(w))) etiquetas.push_back(GTK_LABEL(w));
    for (GtkWidget* h = gtk_widget_get_first_child(w); h != nullptr; h = gtk_widget_get_next_sibling(h))
        etiquetasSeleccionables(h, etiquetas);
}

// «Acerca de» opens with no text selected: the focus lands on the product's
// name, a label whose text can be copied, and that must not select it.
TEST_F(MenusTest, AcercaDeSeAbreSinNadaSeleccionado) {
    crearMenus();
    activar("acerca");
    GtkWindow* acerca = nullptr;
    // The box appears asynchronously; each pass looks through the toplevels for a mapped about
    // dialog.
    ASSERT_TRUE(prueba::esperarHasta([&] {
        GListModel* ventanas = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(ventanas); ++i) {
            const auto v = Ref<GtkWindow>::adoptar(comoG<GtkWindow>(g_list_model_get_item(ventanas, i)));
            if (GTK_IS_ABOUT_DIALOG(v.get()) && gtk_widget_get_mapped(GTK_WIDGET(v.get()))) acerca = v.get();
        }
        return acerca != nullptr;
    })) << "no about box";
    // Whatever happens once it is shown and drawn has happened.
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    std::vector<GtkLabel*> etiquetas;
    etiquetasSeleccionables(GTK_WIDGET(acerca), etiquetas);
    bool nombre = false;
    for (GtkLabel* e : etiquetas) {
        const std::string texto = gtk_label_get_text(e);
        // At least one selectable label must carry the product's name, the one that would get the
        // focus.
        nombre = nombre || texto == "Sorvenia Code";
        int inicio = 0;
        int fin = 0;
        // Returns false when the label has no selection, which is what every label here must show.
        EXPECT_FALSE(gtk_label_get_selection_bounds(e, &inicio, &fin)) << "«" << texto << "» is selected";
    }
    EXPECT_TRUE(nombre) << "the product's name is not a label of the box";
    // Nor a text cursor in one of them.
    GtkWidget* foco = gtk_window_get_focus(acerca);
    // The message after << is built only on failure, that is, when the focus is a label, so the
    // cast there holds.
    EXPECT_FALSE(foco != nullptr && GTK_IS_LABEL(foco))
        << "«" << gtk_label_get_text(GTK_LABEL(foco)) << "» has the focus";
    EXPECT_TRUE(prueba::guardarCaptura("acerca-de.png", prueba::pngDeVentana(acerca)));
    // The box is hidden at the end of the case.
    gtk_widget_set_visible(GTK_WIDGET(acerca), FALSE);
}

TEST_F(MenusTest, ConClienteCadaAccionLlevaASuSitio) {
    // The customer signs in before crearMenus, because the account that Menus watches is created
    // there.
    anaConectada();
    crearMenus();
    ASSERT_TRUE(cuenta_->cliente());
    for (const char* a : conCuenta) EXPECT_TRUE(menus_->activa(a)) << a;
    const struct {
        const char* accion;
        Pantalla pantalla;
    } casos[] = {
        {"nueva-web", Pantalla::editor(std::nullopt, Plantilla::conId("web"))},
        {"nuevo-blanco", Pantalla::editor(std::nullopt, Plantilla::conId("escritorio"))},
        {"ir-servidores", Pantalla::servidores()},
        {"ir-agencia", Pantalla::agencia()},
        {"ir-disenos", Pantalla::inicio()},
    };
    for (const auto& caso : casos) {
        activar(caso.accion);
        EXPECT_EQ(nav_->pantalla(), caso.pantalla) << caso.accion;
    }
    activar("ajustes");
    EXPECT_TRUE(nav_->ajustes());
    activar("conectar-agentes");
    EXPECT_TRUE(nav_->agentes());

    // Signing out (from anywhere) disables them again.
    esperarEnBucle(cuenta_->desconectar(false));
    for (const char* a : conCuenta) EXPECT_FALSE(menus_->activa(a)) << a;
}

// The «Ir» menu and the home screen's tabs list the screens in one order,
// and Control-1, 2, 3 follow it.
TEST_F(MenusTest, ElMenuIrSigueElOrdenDeLasPestanas) {
    crearMenus();
    // Reads the home page's HTML from the source directory named by SORVENIA_FUENTE.
    std::ifstream pagina(std::filesystem::path(SORVENIA_FUENTE) / "resources/editor/inicio/inicio.html");
    const std::string html{std::istreambuf_iterator<char>(pagina), std::istreambuf_iterator<char>()};
    // The expected order starts with «ir-disenos», then adds one «ir-<accion>» per tab that
    // carries a data-accion, in page order; data-accion="agencia" gives «ir-agencia».
    std::vector<std::string> pestanas{"ir-disenos"};
    for (const auto& pestana : prueba::buscarTodas(html, R"re(class="pestana[^"]*" data-accion="([a-z]+)")re"))
        pestanas.push_back("ir-" + pestana[1]);
    // Three in all, so the page must yield exactly two matching tabs.
    ASSERT_EQ(pestanas.size(), 3U) << "the home page's tabs were not found";

    // Reads a string attribute of item i; it returns an empty string when the item has none, and
    // TextoG frees the value after it is copied.
    const auto atributo = [](GMenuModel* m, int i, const char* nombre) {
        char* v = nullptr;
        if (!g_menu_model_get_item_attribute(m, i, nombre, "s", &v)) return std::string();
        const TextoG liberar(v);
        return std::string(v);
    };
    GMenuModel* barra = gtk_application_get_menubar(app_.get());
    ASSERT_NE(barra, nullptr);
    std::vector<std::string> ir;
    for (int i = 0; i < g_menu_model_get_n_items(barra); ++i) {
        // Only the bar item labelled «Ir» is read.
        if (atributo(barra, i, G_MENU_ATTRIBUTE_LABEL) != "Ir") continue;
        const auto menu = Ref<GMenuModel>::adoptar(g_menu_model_get_item_link(barra, i, G_MENU_LINK_SUBMENU));
        // The screens are the entries of the first section in the «Ir» submenu.
        const auto seccion = Ref<GMenuModel>::adoptar(g_menu_model_get_item_link(menu.get(), 0, G_MENU_LINK_SECTION));
        for (int j = 0; j < g_menu_model_get_n_items(seccion.get()); ++j) {
            const std::string accion = atributo(seccion.get(), j, G_MENU_ATTRIBUTE_ACTION);
            // «app.ir-agencia» becomes «ir-agencia», so it can be compared with the tab names.
            ir.push_back(accion.starts_with("app.") ? accion.substr(4) : accion);
        }
    }
    EXPECT_EQ(ir, pestanas);
    for (std::size_t n = 0; n < ir.size(); ++n) {
        // The accelerators come back as a null-terminated array that the caller frees; the first
        // one must follow the position, so index 0 gives <Control>1.
        gchar** atajos = gtk_application_get_accels_for_action(app_.get(), ("app." + ir[n]).c_str());
        const std::string primero = atajos != nullptr && atajos[0] != nullptr ? atajos[0] : "";
        g_strfreev(atajos);
        EXPECT_EQ(primero, "<Control>" + std::to_string(n + 1)) << ir[n];
    }
}

}  // namespace
}  // namespace sorvenia
