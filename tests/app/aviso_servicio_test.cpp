// The local account service's notice over the window's screens, with the
// real pages: while the service the application runs does not answer, the
// card is on top of whatever screen shows (home, the editor), drawn and
// the first thing under the pointer there, saying what the service says;
// it goes once the service answers again. Pictures of it over home and over
// the editor are kept in build/capturas/.

#include "app/aviso_servicio.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "app/raiz.h"
#include "cuenta_local_bloqueable.h"
#include "esperar_bucle.h"
#include "pagina_prueba.h"
#include "pantalla_prueba.h"
#include "plataforma/ajustes.h"
#include "plataforma/gui/pintura_widget.h"
#include "plataforma/procesos.h"
#include "plataforma/sockets_tcp.h"
#include "puertos_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Pantalla = Navegacion::Pantalla;
using prueba::esperarHasta;
using namespace std::chrono_literals;

Tarea<void> nada() { co_return; }

class AvisoServicioTest : public prueba::PantallaPrueba {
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
        // The service runs from a folder and a preferences file of its own;
        // the screens' account stays on the fixture's service.
        fs::create_directories(carpetaServicio_);
        const std::string direccion = SocketsTCP::urlBucle(prueba::puertoLibre(), "");
        std::ofstream(carpetaServicio_ / "servidor") << direccion << "\n";
        preferenciasServicio_.fijar(Ajustes::servidor, direccion);
        local_ = ServicioLocal::siHaceFalta(preferenciasServicio_, programa_.programa(), nada(), carpetaServicio_);
        ASSERT_TRUE(local_);
        esperarEnBucle(local_->listo());
        ASSERT_TRUE(local_->propio()) << local_->fallo().value_or("");

        ventana_ = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
        gtk_window_set_default_size(ventana_.get(), 1440, 900);
        raiz_ = std::make_unique<Raiz>(cuenta, nav);
        aviso_ = std::make_unique<AvisoServicio>(local_, raiz_->widget());
        gtk_window_set_child(ventana_.get(), aviso_->widget());
        gtk_window_present(ventana_.get());
    }

    void TearDown() override {
        if (ventana_) {
            gtk_window_set_child(ventana_.get(), nullptr);
            gtk_window_destroy(ventana_.get());
        }
        aviso_.reset();
        raiz_.reset();
        local_.reset();
        prueba::dejarCorrer(100ms);
        PantallaPrueba::TearDown();
    }

    // The service the application started: this process's child.
    static std::optional<pid_t> hijoServicio() {
        for (const pid_t pid : Procesos::hijos(::getpid()))
            if (Procesos::leer(pid, "comm").starts_with("cuenta-local")) return pid;
        return std::nullopt;
    }

    // Waits for the screen's page to paint, and a few frames more.
    void pantallaPintada() {
        ASSERT_TRUE(esperarHasta([&] { return !raiz_->cargando(); }, 30s)) << "the page never painted";
        prueba::pausa(300);
    }

    // The card shows the service's sentence over the screen: the pointer
    // at its middle finds the card, and its light red text is drawn there
    // (what lies under it, a page, has none of that colour there). The
    // window's picture is kept as build/capturas/<foto>.
    void avisoEncima(const std::string& foto) {
        SCOPED_TRACE(foto);
        ASSERT_TRUE(aviso_->visible());
        // Drawn in the window's next frames.
        ASSERT_TRUE(esperarHasta([&] { return static_cast<bool>(prueba::texturaDeVentana(ventana_.get())); }))
            << "the window draws nothing";
        ASSERT_TRUE(local_->aviso());
        EXPECT_EQ(aviso_->texto(), *local_->aviso());
        graphene_rect_t caja;
        ASSERT_TRUE(gtk_widget_compute_bounds(aviso_->tarjeta(), aviso_->widget(), &caja));
        const int x0 = static_cast<int>(caja.origin.x), y0 = static_cast<int>(caja.origin.y);
        const int ancho = static_cast<int>(caja.size.width), alto = static_cast<int>(caja.size.height);
        GtkWidget* bajo = gtk_widget_pick(aviso_->widget(), x0 + ancho / 2, y0 + alto / 2, GTK_PICK_DEFAULT);
        EXPECT_TRUE(bajo == aviso_->tarjeta() || (bajo != nullptr && gtk_widget_is_ancestor(bajo, aviso_->tarjeta())))
            << "under the pointer: " << (bajo != nullptr ? G_OBJECT_TYPE_NAME(bajo) : "nothing");
        const auto textura = prueba::texturaDeVentana(ventana_.get());
        ASSERT_TRUE(textura);
        const auto pixeles = pixelesDe(textura.get());
        ASSERT_LE(x0 + ancho, pixeles.ancho);
        ASSERT_LE(y0 + alto, pixeles.alto);
        int rojizos = 0;
        for (int fila = y0; fila < y0 + alto; ++fila)
            for (int col = x0; col < x0 + ancho; ++col) {
                const guchar* p = pixeles.en(col, fila);  // blue, green, red
                if (p[2] > 150 && p[2] - p[1] > 40 && p[2] - p[0] > 40) ++rojizos;
            }
        EXPECT_GT(rojizos, 200) << "the card's text is not drawn where the card is";
        prueba::guardarCaptura(foto, prueba::pngDeVentana(ventana_.get()));
    }

    fs::path carpetaServicio_ = carpeta.ruta() / "cuenta-local";
    Preferencias preferenciasServicio_{carpeta.ruta() / "servicio.json"};
    prueba::CuentaLocalBloqueable programa_{carpeta.ruta()};
    std::shared_ptr<ServicioLocal> local_;
    Ref<GtkWindow> ventana_;
    std::unique_ptr<Raiz> raiz_;
    std::unique_ptr<AvisoServicio> aviso_;
};

// The service ends and cannot start again for a while (its starts fail):
// the notice is on top of home, stays on top in the editor, and goes once a
// start succeeds.
TEST_F(AvisoServicioTest, SeVeEnCadaPantallaMientrasLaCuentaNoResponde) {
    pantallaPintada();
    EXPECT_FALSE(aviso_->visible()) << "the service answers: no notice";

    programa_.bloquear(true);
    const auto hijo = hijoServicio();
    ASSERT_TRUE(hijo);
    ::kill(*hijo, SIGKILL);
    // Shown at the end already; the failed start's words come next.
    ASSERT_TRUE(esperarHasta([&] { return aviso_->texto().find(programa_.motivo) != std::string::npos; }, 20s))
        << aviso_->texto();
    EXPECT_NE(aviso_->texto().find((carpetaServicio_ / "errores").string()), std::string::npos) << aviso_->texto();
    avisoEncima("aviso-cuenta-local-inicio.png");

    nav->fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::web()));
    pantallaPintada();
    ASSERT_NE(raiz_->editor(), nullptr);
    avisoEncima("aviso-cuenta-local-editor.png");

    programa_.bloquear(false);
    EXPECT_TRUE(esperarHasta([&] { return !aviso_->visible(); }, 30s))
        << "the service answers again, the notice stays: " << aviso_->texto();
    EXPECT_FALSE(local_->aviso());
}

}  // namespace
}  // namespace sorvenia
