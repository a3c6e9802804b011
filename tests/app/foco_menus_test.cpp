// The application's window with its menu bar over the editor (the real
// pages, against the local account service), driven through the X server as
// a person does (XTest: the pointer, a press, keys) on a display of its own:
// «Archivo» opened with a press or from the keyboard and closed with Escape,
// whether the pointer rests on it, went into the menu or never came near.
// Afterwards «Archivo» looks as it did with no menu open (the bar's picture
// is the one from before), the keyboard is back on the page (a key typed
// reaches it), and F10 still opens the menus. Pictures of the window are
// kept in build/capturas/.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/menus.h"
#include "app/ventana.h"
#include "esperar_bucle.h"
#include "foto_prueba.h"
#include "navegacion/plantilla.h"
#include "pantalla_prueba.h"
#include "plataforma/gui/pintura_widget.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;
using namespace std::chrono_literals;

constexpr auto marcasDeMenu = static_cast<GtkStateFlags>(GTK_STATE_FLAG_SELECTED | GTK_STATE_FLAG_ACTIVE);

GtkWidget* buscar(GtkWidget* w, bool (*es)(GtkWidget*)) {
    if (es(w)) return w;
    for (GtkWidget* h = gtk_widget_get_first_child(w); h != nullptr; h = gtk_widget_get_next_sibling(h))
        if (GtkWidget* r = buscar(h, es)) return r;
    return nullptr;
}

// The menu bar's item named `titulo`.
GtkWidget* itemDe(GtkWidget* barra, const std::string& titulo) {
    for (GtkWidget* item = gtk_widget_get_first_child(barra); item != nullptr;
         item = gtk_widget_get_next_sibling(item)) {
        GtkWidget* etiqueta = gtk_widget_get_first_child(item);
        if (etiqueta != nullptr && GTK_IS_LABEL(etiqueta) && gtk_label_get_text(comoG<GtkLabel>(etiqueta)) == titulo)
            return item;
    }
    return nullptr;
}

// The open menu of the bar's `item`; none while it is closed.
GtkWidget* menuAbierto(GtkWidget* item) {
    for (GtkWidget* h = gtk_widget_get_first_child(item); h != nullptr; h = gtk_widget_get_next_sibling(h))
        if (GTK_IS_POPOVER(h) && gtk_widget_get_mapped(h)) return h;
    return nullptr;
}

bool algunMenuAbierto(GtkWidget* barra) {
    for (GtkWidget* item = gtk_widget_get_first_child(barra); item != nullptr; item = gtk_widget_get_next_sibling(item))
        if (menuAbierto(item) != nullptr) return true;
    return false;
}

class FocoMenusTest : public prueba::PantallaPrueba {
protected:
    static void SetUpTestSuite() {
        PantallaPrueba::SetUpTestSuite();
        ::unsetenv("SORVENIA_RECURSOS");  // the real pages
    }
    void SetUp() override {
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "The pointer and the keys go through the X server (XTest).";
        PantallaPrueba::SetUp();
        if (HasFatalFailure()) return;
        x_ = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        int evento = 0, error = 0, mayor = 0, menor = 0;
        if (XTestQueryExtension(x_, &evento, &error, &mayor, &menor) == False)
            GTEST_SKIP() << "This X server has no XTest.";
        static int casos = 0;
        app_ = Ref<GtkApplication>::adoptar(gtk_application_new(
            ("es.sorvenia.tarvel.focomenus.caso" + std::to_string(++casos)).c_str(), G_APPLICATION_NON_UNIQUE));
        ASSERT_TRUE(g_application_register(comoG<GApplication>(app_.get()), nullptr, nullptr));
        ventana_ = std::make_unique<Ventana>(app_.get(), cuenta, nav);
        menus_ = std::make_unique<Menus>(
            app_.get(), cuenta, nav, [this] { return ventana_->ventana(); }, [] {});
        ventana_->presentar();
        nav->fijarPantalla(Navegacion::Pantalla::editor(std::nullopt, Plantilla::web()));
        ASSERT_TRUE(esperarHasta(
            [&] {
                return ventana_->raiz().editor() != nullptr && !ventana_->raiz().cargando() && vista() != nullptr &&
                       pagina("return document.readyState;") == "complete";
            },
            30s))
            << "The editor's page did not paint.";
        barra_ =
            buscar(comoG<GtkWidget>(ventana_->ventana()), [](GtkWidget* w) { return GTK_IS_POPOVER_MENU_BAR(w) != 0; });
        ASSERT_NE(barra_, nullptr);
        archivo_ = itemDe(barra_, "Archivo");
        ASSERT_NE(archivo_, nullptr);
        // Every key the page receives.
        ASSERT_EQ(
            pagina("window.teclas = []; document.addEventListener('keydown', (e) => window.teclas.push(e.key), true);"
                   "return true;"),
            json(true));
    }
    void TearDown() override {
        if (ventana_) gtk_window_destroy(ventana_->ventana());
        menus_.reset();
        ventana_.reset();
        prueba::dejarCorrer(100ms);
        if (x_ != nullptr) PantallaPrueba::TearDown();
    }

    WebVista* vista() const { return ventana_->raiz().vistaMostrada(); }
    json pagina(const std::string& cuerpo) {
        const auto r = prueba::esperarTarea(vista()->llamar(cuerpo));
        return r && r->ok() ? **r : json();
    }

    // Where a point of `w` lies on the screen.
    std::pair<int, int> enPantalla(GtkWidget* w, double x, double y) {
        GtkNative* nativo = gtk_widget_get_native(w);
        graphene_point_t origen, p;
        graphene_point_init(&origen, static_cast<float>(x), static_cast<float>(y));
        EXPECT_TRUE(gtk_widget_compute_point(w, comoG<GtkWidget>(nativo), &origen, &p));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(nativo, &sx, &sy);
        int rx = 0, ry = 0;
        ::Window hijo = 0;
        XTranslateCoordinates(x_, gdk_x11_surface_get_xid(gtk_native_get_surface(nativo)), DefaultRootWindow(x_),
                              static_cast<int>(static_cast<double>(p.x) + sx),
                              static_cast<int>(static_cast<double>(p.y) + sy), &rx, &ry, &hijo);
        return {rx, ry};
    }
    void llevarPuntero(GtkWidget* w, double x, double y) {
        const auto [px, py] = enPantalla(w, x, y);
        XTestFakeMotionEvent(x_, -1, px, py, CurrentTime);
        XSync(x_, False);
        prueba::dejarCorrer(100ms);
    }
    // A press and a key are held a moment, as a person's are.
    void pulsar() {
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XSync(x_, False);
        prueba::dejarCorrer(100ms);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        XSync(x_, False);
    }
    void tecla(KeySym simbolo) {
        const KeyCode codigo = XKeysymToKeycode(x_, simbolo);
        XTestFakeKeyEvent(x_, codigo, True, CurrentTime);
        XSync(x_, False);
        prueba::dejarCorrer(50ms);
        XTestFakeKeyEvent(x_, codigo, False, CurrentTime);
        XSync(x_, False);
    }
    // Where the keyboard is: on the page's view.
    bool tecladoEnLaPagina() {
        GtkWidget* foco = gtk_root_get_focus(comoG<GtkRoot>(ventana_->ventana()));
        GtkWidget* web = comoG<GtkWidget>(vista()->vistaWeb());
        return foco != nullptr && (foco == web || gtk_widget_is_ancestor(foco, web));
    }
    void abrirConElRaton() {
        llevarPuntero(archivo_, gtk_widget_get_width(archivo_) / 2.0, gtk_widget_get_height(archivo_) / 2.0);
        pulsar();
    }
    void abrirYEntrarEnElMenu() {
        abrirConElRaton();
        ASSERT_TRUE(esperarHasta([&] { return menuAbierto(archivo_) != nullptr; }));
        GtkWidget* entrada = buscar(
            menuAbierto(archivo_), [](GtkWidget* w) { return std::string(G_OBJECT_TYPE_NAME(w)) == "GtkModelButton"; });
        ASSERT_NE(entrada, nullptr);
        llevarPuntero(entrada, gtk_widget_get_width(entrada) / 2.0, gtk_widget_get_height(entrada) / 2.0);
    }
    void abrirConElTeclado() {
        tecla(XK_F10);
        ASSERT_TRUE(esperarHasta([&] { return algunMenuAbierto(barra_); })) << "F10 opened no menu.";
        tecla(XK_Right);
    }
    PixelesTextura fotoDeLaBarra() { return pixelesDe(texturaDe(barra_).get()); }
    void guardarVentana(const std::string& nombre) {
        const auto textura = texturaDe(comoG<GtkWidget>(ventana_->ventana()));
        ASSERT_TRUE(textura);
        GBytes* bytes = gdk_texture_save_to_png_bytes(textura.get());
        gsize largo = 0;
        const auto* datos = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &largo));
        EXPECT_TRUE(prueba::guardarCaptura(nombre, std::vector<std::uint8_t>(datos, datos + largo)));
        g_bytes_unref(bytes);
    }

    Display* x_ = nullptr;
    Ref<GtkApplication> app_;
    std::unique_ptr<Ventana> ventana_;
    std::unique_ptr<Menus> menus_;
    GtkWidget* barra_ = nullptr;
    GtkWidget* archivo_ = nullptr;
};

TEST_F(FocoMenusTest, TrasEscapeArchivoQuedaComoSinMenuYElTecladoVuelveALaPagina) {
    GtkWidget* web = comoG<GtkWidget>(vista()->vistaWeb());
    const int ancho = gtk_widget_get_width(web), alto = gtk_widget_get_height(web);
    // A press on the page gives it the keyboard, as a person does; the bar
    // as it looks with no menu open and the pointer away.
    llevarPuntero(web, ancho / 2.0, alto / 2.0);
    pulsar();
    ASSERT_TRUE(esperarHasta([&] { return tecladoEnLaPagina(); }));
    prueba::dejarCorrer(300ms);
    const PixelesTextura sinMenu = fotoDeLaBarra();
    ASSERT_GT(sinMenu.ancho, 0);

    struct Caso {
        const char* nombre;
        std::function<void()> abrir;
    };
    const Caso casos[] = {
        // A press on «Archivo»; the pointer stays on it.
        {"raton", [this] { abrirConElRaton(); }},
        // A press on «Archivo», then the pointer over its first entry.
        {"raton-en-el-menu", [this] { abrirYEntrarEnElMenu(); }},
        // F10 opens the first menu, → moves to «Archivo»; the pointer
        // stays on the page.
        {"teclado", [this] { abrirConElTeclado(); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_NO_FATAL_FAILURE(c.abrir());
        ASSERT_TRUE(esperarHasta([&] { return menuAbierto(archivo_) != nullptr; })) << "«Archivo» did not open.";
        tecla(XK_Escape);
        ASSERT_TRUE(esperarHasta([&] { return !algunMenuAbierto(barra_); })) << "Escape did not close the menu.";
        // What GTK does as the menu goes (the pointer it uncovers) has come.
        prueba::dejarCorrer(500ms);
        EXPECT_EQ(gtk_widget_get_state_flags(archivo_) & marcasDeMenu, 0) << gtk_widget_get_state_flags(archivo_);
        EXPECT_TRUE(tecladoEnLaPagina()) << G_OBJECT_TYPE_NAME(gtk_root_get_focus(comoG<GtkRoot>(ventana_->ventana())));
        ASSERT_NO_FATAL_FAILURE(guardarVentana(std::string("menus-tras-escape-") + c.nombre + ".png"));
        const PixelesTextura ahora = fotoDeLaBarra();
        EXPECT_TRUE(ahora.ancho == sinMenu.ancho && ahora.alto == sinMenu.alto && ahora.bytes == sinMenu.bytes)
            << "the bar does not look as it does with no menu open";
        const json antes = pagina("return window.teclas.length;");
        tecla(XK_x);
        EXPECT_TRUE(
            esperarHasta([&] { return pagina("return window.teclas.length;") == json(antes.get<int>() + 1); }, 5s))
            << "the key typed after Escape did not reach the page: " << pagina("return window.teclas;");
        // Back on the page, the pointer away.
        llevarPuntero(web, ancho / 2.0, alto / 2.0);
    }
    // The keyboard still reaches the menus.
    tecla(XK_F10);
    EXPECT_TRUE(esperarHasta([&] { return algunMenuAbierto(barra_); })) << "F10 opened no menu.";
    tecla(XK_Escape);
    EXPECT_TRUE(esperarHasta([&] { return !algunMenuAbierto(barra_) && tecladoEnLaPagina(); }));
}

}  // namespace
}  // namespace sorvenia
