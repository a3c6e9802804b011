// The root view in a window, with the real pages, against the local account
// service: a screen switch never shows an empty dark window. Every frame the
// window paints while screens come and go is looked at: each must show
// something besides the backdrop (the backdrop is black with dim dots and a
// faint glow; text of a page or of «Cargando…» is far brighter). Pictures of
// the «Cargando…» state at the window's default size and at 1000 × 640 are
// kept in build/capturas/.

#include "app/raiz.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "esperar_bucle.h"
#include "pagina_prueba.h"
#include "pantalla_prueba.h"
#include "plataforma/gui/pintura_widget.h"
#include "plataforma/objeto_g.h"
#include "plataforma/preferencias.h"
#include "procesos_web.h"

namespace sorvenia {
namespace {

using Pantalla = Navegacion::Pantalla;
using prueba::esperarHasta;

// Brighter than anything the backdrop paints on any channel.
constexpr int brilloDeContenido = 110;

// Whether the picture holds anything brighter than the backdrop (every
// third pixel of every third row is enough for text).
bool tieneContenido(GdkTexture* textura) {
    const auto pixeles = pixelesDe(textura);
    for (int y = 0; y < pixeles.alto; y += 3)
        for (int x = 0; x < pixeles.ancho; x += 3) {
            const guchar* p = pixeles.en(x, y);
            if (std::max({p[0], p[1], p[2]}) > brilloDeContenido) return true;
        }
    return false;
}

class RaizTest : public prueba::PantallaPrueba {
protected:
    static void SetUpTestSuite() {
        PantallaPrueba::SetUpTestSuite();
        ::unsetenv("SORVENIA_RECURSOS");  // the real pages
    }

    void SetUp() override {
        PantallaPrueba::SetUp();
        if (HasFatalFailure()) return;
        cuenta->usarCarpetaCopias(carpeta.ruta() / "copias");
        ASSERT_TRUE(Preferencias::estandar().fijarBooleano("bienvenidaCreada", true));
        ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
        gtk_window_set_default_size(ventana.get(), 1440, 900);
        raiz = std::make_unique<Raiz>(cuenta, nav);
        gtk_window_set_child(ventana.get(), raiz->widget());
        gtk_window_present(ventana.get());
        reloj = gtk_widget_get_frame_clock(comoG<GtkWidget>(ventana.get()));
        ASSERT_NE(reloj, nullptr);
        senal = g_signal_connect(reloj, "after-paint", G_CALLBACK(&RaizTest::alPintar), this);
    }

    void TearDown() override {
        if (senal != 0) g_signal_handler_disconnect(reloj, senal);
        if (ventana) {
            gtk_window_set_child(ventana.get(), nullptr);
            gtk_window_destroy(ventana.get());
        }
        raiz.reset();
        prueba::dejarCorrer(std::chrono::milliseconds(100));
        PantallaPrueba::TearDown();
    }

    // Each painted frame, as the window's renderer paints it.
    static void alPintar(GdkFrameClock*, gpointer datos) {
        auto* yo = static_cast<RaizTest*>(datos);
        const auto textura = prueba::texturaDeVentana(yo->ventana.get());
        if (!textura) return;
        const bool cargando = yo->raiz->cargando();
        ++yo->fotogramas;
        if (cargando) {
            ++yo->fotogramasCargando;
            yo->ultimoCargando = yo->fotogramas;
        }
        if (!tieneContenido(textura.get())) {
            ++yo->vacios;
            // How many frames after «Cargando…» left tells a page not yet
            // drawn from one that drew and then lost its picture.
            // And whether the page's own frame drew nothing, or a picture
            // with nothing in it, tells where the empty frame came from.
            const WebVista* vista = yo->raiz->vistaMostrada();
            GtkWidget* pagina = vista != nullptr ? vista->widget() : nullptr;
            std::fprintf(stderr, "vacío: cargando=%d fotograma=%d (%d tras «Cargando…») paso=%s página: %s\n",
                         cargando ? 1 : 0, yo->fotogramas, yo->fotogramas - yo->ultimoCargando, yo->paso.c_str(),
                         pagina == nullptr           ? "ninguna"
                         : !pinturaDe(pagina)        ? "sin imagen"
                         : !pintaAlgoVisible(pagina) ? "imagen transparente"
                                                     : "imagen con algo");
            GBytes* png = gdk_texture_save_to_png_bytes(textura.get());
            gsize largo = 0;
            const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &largo));
            prueba::guardarCaptura("raiz-vacia.png", std::vector<std::uint8_t>(bytes, bytes + largo));
            g_bytes_unref(png);
        }
        if (cargando && !yo->fotoCargando.empty()) {
            const auto png = prueba::pngDeVentana(yo->ventana.get());
            prueba::guardarCaptura(yo->fotoCargando, png);
            yo->fotoCargando.clear();
        }
    }

    // Moves to `pantalla` (through the navigation, or `cambiar` when given)
    // and waits for its page to paint; every frame on the way is looked at.
    void ir(const std::string& que, const std::function<void()>& cambiar) {
        SCOPED_TRACE(que);
        paso = que;
        const int antes = fotogramasCargando;
        cambiar();
        EXPECT_TRUE(raiz->cargando()) << "the new screen starts with «Cargando…»";
        EXPECT_TRUE(esperarHasta([&] { return !raiz->cargando(); }, std::chrono::seconds(30)))
            << "the page of " << que << " never painted";
        // A few frames more of the page itself.
        prueba::pausa(300);
        EXPECT_GT(fotogramasCargando, antes) << "no frame was painted while «Cargando…» showed";
        EXPECT_EQ(vacios, 0) << "an empty frame after switching to " << que << ": build/capturas/raiz-vacia.png";
    }

    std::unique_ptr<Raiz> raiz;
    Ref<GtkWindow> ventana;
    GdkFrameClock* reloj = nullptr;
    gulong senal = 0;
    int fotogramas = 0;
    int fotogramasCargando = 0;
    int vacios = 0;
    int ultimoCargando = 0;  // the last frame painted while «Cargando…» showed
    std::string fotoCargando;
    std::string paso = "el primero";  // the next «Cargando…» frame is kept under this name
};

TEST_F(RaizTest, CadaCambioDePantallaMuestraAlgo) {
    ASSERT_TRUE(esperarHasta([&] { return fotogramas > 0 && !raiz->cargando(); }, std::chrono::seconds(30)))
        << "the first screen never painted";
    EXPECT_EQ(vacios, 0) << "an empty frame at start: build/capturas/raiz-vacia.png";

    // Signing in again (as after the keyring opens): sign-in page → home.
    ir("la conexión", [&] { esperarEnBucle(cuenta->desconectar(false)); });
    EXPECT_TRUE(raiz->muestraConectar());
    ir("el inicio tras el llavero", [&] {
        anaConectada();
        cuenta->fijarCliente(Cliente{1, "Ana Pérez", "ana@ana.example"});
    });
    fotoCargando = "raiz-cargando-1440x900.png";
    ir("la agencia", [&] { nav->fijarPantalla(Pantalla::agencia()); });
    ir("el editor", [&] { nav->fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::web())); });
    ASSERT_NE(raiz->editor(), nullptr);
    gtk_window_set_default_size(ventana.get(), 1000, 640);
    fotoCargando = "raiz-cargando-1000x640.png";
    ir("el inicio desde el editor", [&] { nav->fijarPantalla(Pantalla::inicio()); });
    ir("los servidores", [&] { nav->fijarPantalla(Pantalla::servidores()); });
    EXPECT_TRUE(fotoCargando.empty()) << "no «Cargando…» picture at 1000 × 640";
}

// A screen switch starts the new page in the web process of the page
// leaving, not in a new one (starting one takes half a second and more on a
// busy machine): no web process appears that was not there at the start.
TEST_F(RaizTest, LaPantallaNuevaEmpiezaEnElProcesoDeLaQueSeVa) {
    ASSERT_TRUE(esperarHasta([&] { return fotogramas > 0 && !raiz->cargando(); }, std::chrono::seconds(30)))
        << "the first screen never painted";
    const auto delInicio = prueba::procesosWebBajo(::getpid());
    ASSERT_FALSE(delInicio.empty());
    const struct {
        const char* nombre;
        Pantalla pantalla;
    } pasos[] = {
        {"la agencia", Pantalla::agencia()},
        {"el editor", Pantalla::editor(std::nullopt, Plantilla::web())},
        {"el inicio desde el editor", Pantalla::inicio()},
        {"los servidores", Pantalla::servidores()},
    };
    for (const auto& paso : pasos) {
        ir(paso.nombre, [&] { nav->fijarPantalla(paso.pantalla); });
        for (const pid_t pid : prueba::procesosWebBajo(::getpid()))
            EXPECT_NE(std::ranges::find(delInicio, pid), delInicio.end())
                << "a new web process " << pid << " for " << paso.nombre;
    }
}

}  // namespace
}  // namespace sorvenia
