// The root view in a window, with the real pages, against the local account
// service: a screen switch never shows an empty dark window. Every frame the
// window paints while screens come and go is looked at: each must show
// something besides the backdrop (the backdrop is black with dim dots and a
// faint glow; text of a page or of «Cargando…» is far brighter). Pictures of
// the «Cargando…» state at the window's default size and at 1000 × 640 are
// kept in build/capturas/.
//
// Over it, as the window holds them, the local account service's notice:
// once the service the application runs has not answered for a while
// (ended and not back, or stopped with its port open), the card is on top
// of whatever screen shows, drawn and the first thing under the pointer
// there, saying what the service says; it goes once the service answers
// again. It sits where the screen's page puts its own notices: in the
// editor, over the canvas, clear of the chat's controls and the zoom bar,
// which the pointer still reaches. Pictures of it over each screen at
// 1010 × 715 are kept in build/capturas/ too.

#include "app/raiz.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/aviso_servicio.h"
#include "comun/sistema/sockets_tcp.h"
#include "cuenta_local_bloqueable.h"
#include "editor/gui/editor_abierto.h"
#include "editor/gui/editor_vista.h"
#include "editor_prueba.h"
#include "esperar_bucle.h"
#include "pagina_prueba.h"
#include "pantalla_prueba.h"
#include "plataforma/ajustes.h"
#include "plataforma/gui/pintura_widget.h"
#include "plataforma/objeto_g.h"
#include "plataforma/preferencias.h"
#include "procesos_web.h"
#include "puertos_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Pantalla = Navegacion::Pantalla;
using prueba::esperarHasta;
using namespace std::chrono_literals;

Tarea<void> nada() { co_return; }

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

// Each request for a new design makes one, even with a new design of the
// same template on screen: a new editor with a model of its own, while the
// one on screen is closed as an editor that leaves is (its last change
// saved). A stored design asked for again keeps its editor.
TEST_F(RaizTest, CadaPeticionDeUnDisenoNuevoHaceUnoNuevo) {
    ASSERT_TRUE(esperarHasta([&] { return fotogramas > 0 && !raiz->cargando(); }, std::chrono::seconds(30)))
        << "the first screen never painted";
    const auto nuevo = Pantalla::editor(std::nullopt, Plantilla::web());
    ir("un diseño nuevo", [&] { nav->fijarPantalla(nuevo); });
    ASSERT_NE(raiz->editor(), nullptr);
    const std::shared_ptr<EditorAbierto> primero = raiz->editor()->modelo();
    ir("otro diseño nuevo de la misma plantilla", [&] { nav->fijarPantalla(nuevo); });
    ASSERT_NE(raiz->editor(), nullptr);
    EXPECT_NE(raiz->editor()->modelo(), primero) << "the second request showed the first design again";
    EXPECT_TRUE(primero->cerrado()) << "the design on screen was not left";

    ir("un diseño guardado", [&] { nav->fijarPantalla(Pantalla::editor("00112233445566aa", std::nullopt)); });
    ASSERT_NE(raiz->editor(), nullptr);
    const std::shared_ptr<EditorAbierto> guardado = raiz->editor()->modelo();
    nav->fijarPantalla(Pantalla::editor("00112233445566aa", std::nullopt));
    ASSERT_NE(raiz->editor(), nullptr);
    EXPECT_EQ(raiz->editor()->modelo(), guardado);
    EXPECT_FALSE(guardado->cerrado());
    EXPECT_FALSE(raiz->cargando()) << "the same stored design was loaded again";
}

// The root view under the local account service's notice, as the window
// holds them, with a service started as the application starts it (from a
// folder and a preferences file of its own: the screens' account stays on
// the fixture's service).
class AvisoServicioTest : public RaizTest {
protected:
    void SetUp() override {
        RaizTest::SetUp();
        if (HasFatalFailure()) return;
        // Its frames are not looked at one by one.
        g_signal_handler_disconnect(reloj, senal);
        senal = 0;
        fs::create_directories(carpetaServicio_);
        const std::string direccion = SocketsTCP::urlBucle(prueba::puertoLibre(), "");
        std::ofstream(carpetaServicio_ / "servidor") << direccion << "\n";
        preferenciasServicio_.fijar(Ajustes::servidor, direccion);
        // A short limit before the notice, so that the test sees it come.
        local_ = ServicioLocal::siHaceFalta(preferenciasServicio_, programa_.programa(), nada(), carpetaServicio_,
                                            prueba::holguraSegundos(0.5));
        ASSERT_TRUE(local_);
        esperarEnBucle(local_->listo());
        ASSERT_TRUE(local_->propio()) << local_->fallo().value_or("");
        gtk_window_set_child(ventana.get(), nullptr);
        aviso_ = std::make_unique<AvisoServicio>(local_, *raiz);
        gtk_window_set_child(ventana.get(), aviso_->widget());
    }

    void TearDown() override {
        // A stopped service would not hear the SIGTERM that ends it.
        if (parado_) ::kill(*parado_, SIGCONT);
        aviso_.reset();
        local_.reset();
        RaizTest::TearDown();
    }

    // The window at `ancho` × `alto`, its content and the page shown laid
    // out at that size.
    void dimensionar(int ancho, int alto) {
        gtk_window_set_default_size(ventana.get(), ancho, alto);
        ASSERT_TRUE(esperarHasta([&] {
            WebVista* vista = raiz->vistaMostrada();
            return gtk_widget_get_width(aviso_->widget()) == ancho && gtk_widget_get_height(aviso_->widget()) == alto &&
                   vista != nullptr &&
                   prueba::llamarEnPagina(*vista, "return [innerWidth, innerHeight];") == nlohmann::json({ancho, alto});
        })) << "the window did not take "
            << ancho << " × " << alto;
    }

    // Waits until the card has been placed for what the window shows now
    // (a look at the page begun after the last change has been taken).
    void colocadoDeNuevo() {
        const int antes = aviso_->colocaciones();
        ASSERT_TRUE(esperarHasta([&] { return aviso_->colocaciones() >= antes + 2; })) << "the card is not placed";
    }

    // Stops the service (SIGSTOP): its port stays open, nothing answers.
    void pararServicio() {
        parado_ = prueba::CuentaLocalBloqueable::hijo();
        ASSERT_TRUE(parado_);
        ::kill(*parado_, SIGSTOP);
    }

    // The card's box in the content's pixels, as [left, top, right, bottom].
    nlohmann::json cajaTarjeta() const {
        graphene_rect_t caja;
        if (!gtk_widget_compute_bounds(aviso_->tarjeta(), aviso_->widget(), &caja)) return nullptr;
        return {caja.origin.x, caja.origin.y, caja.origin.x + caja.size.width, caja.origin.y + caja.size.height};
    }

    // The boxes of the page's elements `selectores` (name → CSS selector),
    // in the content's pixels as [left, top, right, bottom].
    nlohmann::json cajasDeLaPagina(const nlohmann::json& selectores) const {
        WebVista* vista = raiz->vistaMostrada();
        if (vista == nullptr) return nullptr;
        graphene_point_t cero, o;
        graphene_point_init(&cero, 0, 0);
        if (!gtk_widget_compute_point(vista->widget(), aviso_->widget(), &cero, &o)) return nullptr;
        return prueba::llamarEnPagina(*vista, R"(
          const cajas = {};
          for (const [nombre, selector] of Object.entries(selectores)) {
            const r = document.querySelector(selector).getBoundingClientRect();
            cajas[nombre] = [r.left + x, r.top + y, r.right + x, r.bottom + y];
          }
          return cajas;)",
                                      {{"selectores", selectores}, {"x", o.x}, {"y", o.y}});
    }

    // The pointer at the middle of `caja` (the content's pixels) finds the
    // page, and the page finds there the element `selector` or one inside
    // it: a click there reaches that control.
    void clicLlega(const nlohmann::json& caja, const std::string& selector) {
        SCOPED_TRACE(selector);
        WebVista* vista = raiz->vistaMostrada();
        ASSERT_NE(vista, nullptr);
        const double x = (caja[0].get<double>() + caja[2].get<double>()) / 2;
        const double y = (caja[1].get<double>() + caja[3].get<double>()) / 2;
        GtkWidget* bajo = gtk_widget_pick(aviso_->widget(), x, y, GTK_PICK_DEFAULT);
        EXPECT_TRUE(bajo == vista->widget() || (bajo != nullptr && gtk_widget_is_ancestor(bajo, vista->widget())))
            << "under the pointer: " << (bajo != nullptr ? G_OBJECT_TYPE_NAME(bajo) : "nothing");
        graphene_point_t en, enPagina;
        graphene_point_init(&en, static_cast<float>(x), static_cast<float>(y));
        ASSERT_TRUE(gtk_widget_compute_point(aviso_->widget(), vista->widget(), &en, &enPagina));
        EXPECT_EQ(prueba::llamarEnPagina(*vista, "return Boolean(document.elementFromPoint(x, y)?.closest(selector));",
                                         {{"x", enPagina.x}, {"y", enPagina.y}, {"selector", selector}}),
                  true)
            << "the page has something else over it there";
    }

    // Waits for the screen's page to paint, and a few frames more.
    void pantallaPintada() {
        ASSERT_TRUE(esperarHasta([&] { return !raiz->cargando(); }, 30s)) << "the page never painted";
        prueba::pausa(300);
    }

    // The card shows the service's sentence over the screen: the pointer
    // at its middle finds the card, and its light red text is drawn there
    // (what lies under it, a page, has none of that colour there). The
    // window's picture is kept as build/capturas/<foto>.
    void avisoEncima(const std::string& foto) {
        SCOPED_TRACE(foto);
        ASSERT_TRUE(esperarHasta([&] { return aviso_->visible(); })) << "the card is not shown";
        // Drawn in the window's next frames.
        ASSERT_TRUE(esperarHasta([&] { return static_cast<bool>(prueba::texturaDeVentana(ventana.get())); }))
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
        const auto textura = prueba::texturaDeVentana(ventana.get());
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
        prueba::guardarCaptura(foto, prueba::pngDeVentana(ventana.get()));
    }

    fs::path carpetaServicio_ = carpeta.ruta() / "cuenta-local";
    Preferencias preferenciasServicio_{carpeta.ruta() / "servicio.json"};
    prueba::CuentaLocalBloqueable programa_{carpeta.ruta()};
    std::shared_ptr<ServicioLocal> local_;
    std::unique_ptr<AvisoServicio> aviso_;
    std::optional<pid_t> parado_;  // the service this test stopped
};

// The service ends and cannot start again for a while (its starts fail):
// at the size a person's window had, the notice is on top of each screen
// (home, the agency, the editor, the servers, the sign-in page), clear of
// its top bar and its side column or card, and goes once a start
// succeeds.
TEST_F(AvisoServicioTest, SeVeEnCadaPantallaMientrasLaCuentaNoResponde) {
    pantallaPintada();
    dimensionar(1010, 715);
    EXPECT_FALSE(aviso_->visible()) << "the service answers: no notice";

    programa_.bloquear(true);
    const auto hijo = prueba::CuentaLocalBloqueable::hijo();
    ASSERT_TRUE(hijo);
    ::kill(*hijo, SIGKILL);
    // The failed start's words, and the file that holds them.
    ASSERT_TRUE(esperarHasta([&] { return aviso_->texto().find(programa_.motivo) != std::string::npos; }, 20s))
        << aviso_->texto();
    EXPECT_NE(aviso_->texto().find((carpetaServicio_ / "errores").string()), std::string::npos) << aviso_->texto();

    const struct {
        const char* nombre;
        std::function<void()> ir;  // none: the screen shown already
        nlohmann::json libres;     // what the card leaves clear: name → selector
    } pantallas[] = {
        {"inicio", nullptr, {{"barra", ".barra"}, {"columna lateral", ".lateral"}}},
        {"agencia",
         [&] { nav->fijarPantalla(Pantalla::agencia()); },
         {{"barra", ".barra"}, {"clientes", "#form-cliente"}, {"proyectos", "#form-proyecto"}}},
        {"editor",
         [&] { nav->fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::web())); },
         {{"barra", ".barra"}, {"columna izquierda", ".lateral.izquierda"}, {"chat", ".lateral.derecha"}}},
        {"servidores",
         [&] { nav->fijarPantalla(Pantalla::servidores()); },
         {{"barra", ".barra"}, {"lista y alta", ".lateral"}}},
        {"conectar", [&] { esperarEnBucle(cuenta->desconectar(false)); }, {{"tarjeta", ".tarjeta"}}},
    };
    for (const auto& pantalla : pantallas) {
        SCOPED_TRACE(pantalla.nombre);
        if (pantalla.ir) {
            pantalla.ir();
            pantallaPintada();
        }
        colocadoDeNuevo();
        const nlohmann::json cajas = cajasDeLaPagina(pantalla.libres);
        ASSERT_TRUE(cajas.is_object());
        for (const auto& [nombre, caja] : cajas.items())
            EXPECT_FALSE(prueba::cruzan(cajaTarjeta(), caja))
                << "the card " << cajaTarjeta() << " covers " << nombre << " " << caja;
        avisoEncima(std::string("aviso-cuenta-local-") + pantalla.nombre + "-1010x715.png");
    }

    programa_.bloquear(false);
    EXPECT_TRUE(esperarHasta([&] { return !aviso_->visible(); }, 30s))
        << "the service answers again, the notice stays: " << aviso_->texto();
    EXPECT_FALSE(local_->aviso());
}

// In the editor, at the size a person's window had and at the smallest the
// window allows, with the service ended and its starts failing: the card
// sits over the canvas, where the page puts its notices, clear of the
// chat's «Chat» tab, its conversation selector («Chat nuevo»), the zoom bar
// and the canvas's tools, and a click on those reaches them. It goes once
// the service answers.
TEST_F(AvisoServicioTest, EnElEditorDejaLibresSusControles) {
    nav->fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::web()));
    pantallaPintada();
    ASSERT_NE(raiz->editor(), nullptr);
    programa_.bloquear(true);
    const auto hijo = prueba::CuentaLocalBloqueable::hijo();
    ASSERT_TRUE(hijo);
    ::kill(*hijo, SIGKILL);
    ASSERT_TRUE(esperarHasta([&] { return aviso_->visible(); }, 20s)) << "no card while the service is down";
    EXPECT_EQ(aviso_->texto(), local_->aviso().value_or(""));

    const nlohmann::json controles = {{"pestana", "[data-pestana=\"chat\"]"},
                                      {"conversaciones", "#chat-lista"},
                                      {"zoom", ".zoom"},
                                      {"herramientas", ".herramientas-lienzo"}};
    const struct { int ancho, alto; } tamanos[] = {{1010, 715}, {1000, 640}};
    for (const auto& t : tamanos) {
        const std::string medida = std::to_string(t.ancho) + "x" + std::to_string(t.alto);
        SCOPED_TRACE(medida);
        dimensionar(t.ancho, t.alto);
        colocadoDeNuevo();
        const nlohmann::json cajas = cajasDeLaPagina(controles);
        ASSERT_TRUE(cajas.is_object());
        const nlohmann::json lienzo = cajasDeLaPagina({{"lienzo", "#lienzo"}});
        ASSERT_TRUE(lienzo.is_object());
        EXPECT_TRUE(prueba::dentro(cajaTarjeta(), lienzo["lienzo"]))
            << "the card " << cajaTarjeta() << " is not over the canvas " << lienzo["lienzo"];
        for (const auto& [nombre, selector] : controles.items()) {
            EXPECT_FALSE(prueba::cruzan(cajaTarjeta(), cajas[nombre]))
                << "the card " << cajaTarjeta() << " covers " << nombre << " " << cajas[nombre];
            clicLlega(cajas[nombre], selector.get<std::string>());
        }
        avisoEncima("aviso-cuenta-local-editor-controles-" + medida + ".png");
    }

    programa_.bloquear(false);
    EXPECT_TRUE(esperarHasta([&] { return !aviso_->visible(); }, 30s))
        << "the service answers again, the card stays: " << aviso_->texto();
}

// Stopped (SIGSTOP), the service keeps its port open and answers nothing:
// the card comes, over home at 1010 × 715. It can be closed. It stays away
// while the notice says the same, comes back when it says something else
// (the stopped service ended and its starts fail), and after the service
// answered, the next time it does not.
TEST_F(AvisoServicioTest, CerradoVuelveSoloSiCambiaLoQueDice) {
    pantallaPintada();
    dimensionar(1010, 715);
    const auto cerrar = [&] {
        ASSERT_TRUE(esperarHasta([&] { return aviso_->visible(); }, 20s)) << "no card";
        g_signal_emit_by_name(aviso_->botonCerrar(), "clicked");
        EXPECT_FALSE(aviso_->visible());
    };
    pararServicio();
    avisoEncima("aviso-cuenta-local-parado-1010x715.png");
    cerrar();
    const std::string parado = aviso_->texto();

    programa_.bloquear(true);
    ::kill(*parado_, SIGKILL);
    parado_.reset();
    ASSERT_TRUE(esperarHasta([&] { return aviso_->visible(); }, 20s)) << "not back when the notice changed";
    EXPECT_NE(aviso_->texto(), parado);
    cerrar();

    programa_.bloquear(false);
    ASSERT_TRUE(esperarHasta([&] { return !local_->aviso(); }, 30s)) << *local_->aviso();
    pararServicio();
    ASSERT_TRUE(esperarHasta([&] { return aviso_->visible(); }, 20s)) << "not back when the service stopped again";
    EXPECT_EQ(aviso_->texto(), parado);
}

}  // namespace
}  // namespace sorvenia
