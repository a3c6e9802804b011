// The frame around a web view keeps its child's last picture on screen while
// the child draws nothing, and never shows a kept picture once the child is
// hidden or the frame has left the screen. A picture widget stands in for
// the web view: without a paintable it draws nothing, as a web view does
// while its web process swaps buffers.
#include "plataforma/gui/ultima_imagen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "esperar_bucle.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/pintura_widget.h"

namespace sorvenia {
namespace {

using Color = std::array<std::uint8_t, 3>;
constexpr Color rojo{255, 0, 0};
constexpr Color verde{0, 255, 0};

Ref<GdkTexture> texturaLisa(Color c) {
    std::vector<std::uint8_t> datos;
    for (int i = 0; i < 8 * 8; ++i) datos.insert(datos.end(), {c[0], c[1], c[2], 255});
    BytesG bytes(g_bytes_new(datos.data(), datos.size()));
    return Ref<GdkTexture>::adoptar(gdk_memory_texture_new(8, 8, GDK_MEMORY_R8G8B8A8, bytes.get(), 8 * 4));
}

// A picture the size the child is shown at, all see-through but for one
// white pixel at (x, y) when given.
Ref<GdkTexture> texturaTransparente(std::optional<std::pair<int, int>> punto) {
    constexpr int lado = 60;
    std::vector<std::uint8_t> datos(static_cast<std::size_t>(lado * lado * 4), 0);
    if (punto) {
        const auto inicio = static_cast<std::size_t>((punto->second * lado + punto->first) * 4);
        std::fill_n(datos.begin() + static_cast<std::ptrdiff_t>(inicio), 4, std::uint8_t{255});
    }
    BytesG bytes(g_bytes_new(datos.data(), datos.size()));
    return Ref<GdkTexture>::adoptar(gdk_memory_texture_new(lado, lado, GDK_MEMORY_R8G8B8A8, bytes.get(), lado * 4));
}

// The colour at the middle of what the widget draws; empty when it draws
// nothing.
std::optional<Color> colorEnMedio(GtkWidget* widget) {
    const auto textura = texturaDe(widget);
    if (!textura) return std::nullopt;
    const auto pixeles = pixelesDe(textura.get());
    // GDK downloads in B, G, R, A order.
    const std::uint8_t* p = pixeles.en(pixeles.ancho / 2, pixeles.alto / 2);
    return Color{p[2], p[1], p[0]};
}

class UltimaImagenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run)."; }

    void SetUp() override {
        imagen = comoG<GtkPicture>(gtk_picture_new());
        gtk_widget_set_size_request(comoG<GtkWidget>(imagen), 60, 60);
        marco = conUltimaImagen(comoG<GtkWidget>(imagen));
        ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
        gtk_window_set_default_size(ventana.get(), 100, 100);
        gtk_window_set_child(ventana.get(), marco.get());
        mostrar();
    }

    void TearDown() override {
        desconectarPintado();
        gtk_window_destroy(ventana.get());
    }

    void mostrar() {
        gtk_window_present(ventana.get());
        ASSERT_TRUE(prueba::esperarHasta([&] { return gtk_widget_get_mapped(marco.get()); })) << "never shown";
        conectarPintado();
        esperarPintado();
    }

    // Counts the window's painted frames (its clock can change when it is
    // shown again).
    void conectarPintado() {
        GdkFrameClock* ahora = gtk_widget_get_frame_clock(comoG<GtkWidget>(ventana.get()));
        if (ahora == reloj) return;
        desconectarPintado();
        reloj = ahora;
        senal = g_signal_connect(reloj, "after-paint",
                                 G_CALLBACK(+[](GdkFrameClock*, gpointer n) { ++*static_cast<int*>(n); }), &pintados);
    }

    void desconectarPintado() {
        if (senal != 0) g_signal_handler_disconnect(reloj, senal);
        senal = 0;
        reloj = nullptr;
    }

    // Until the window has laid out and painted the last change.
    void esperarPintado() {
        const int desde = pintados;
        gtk_widget_queue_draw(comoG<GtkWidget>(ventana.get()));
        EXPECT_TRUE(prueba::esperarHasta([&] { return pintados > desde; })) << "the window never painted";
    }

    void ponerImagen(std::optional<Color> c) {
        gtk_picture_set_paintable(imagen, c ? comoG<GdkPaintable>(texturaLisa(*c).get()) : nullptr);
        esperarPintado();
    }

    GtkPicture* imagen = nullptr;
    Ref<GtkWidget> marco;
    Ref<GtkWindow> ventana;
    GdkFrameClock* reloj = nullptr;
    gulong senal = 0;
    int pintados = 0;
};

TEST_F(UltimaImagenTest, GuardaLaUltimaMientrasElHijoNoPintaNada) {
    ponerImagen(rojo);
    EXPECT_EQ(colorEnMedio(marco.get()), rojo);
    ponerImagen(std::nullopt);
    EXPECT_EQ(colorEnMedio(comoG<GtkWidget>(imagen)), std::nullopt) << "the child itself draws nothing";
    EXPECT_EQ(colorEnMedio(marco.get()), rojo) << "the frame keeps the last picture";
    ponerImagen(verde);
    EXPECT_EQ(colorEnMedio(marco.get()), verde) << "a new picture replaces the kept one";
}

TEST_F(UltimaImagenTest, OcultoOFueraDePantallaNoMuestraLaGuardada) {
    ponerImagen(rojo);
    gtk_widget_set_visible(comoG<GtkWidget>(imagen), false);
    esperarPintado();
    EXPECT_EQ(colorEnMedio(marco.get()), std::nullopt) << "a hidden child shows nothing";
    ponerImagen(std::nullopt);
    gtk_widget_set_visible(comoG<GtkWidget>(imagen), true);
    esperarPintado();
    EXPECT_EQ(colorEnMedio(marco.get()), std::nullopt) << "the picture kept before it was hidden is gone";

    ponerImagen(rojo);
    gtk_widget_set_visible(comoG<GtkWidget>(ventana.get()), false);
    ASSERT_TRUE(prueba::esperarHasta([&] { return !gtk_widget_get_mapped(marco.get()); }));
    gtk_picture_set_paintable(imagen, nullptr);
    mostrar();
    EXPECT_EQ(colorEnMedio(marco.get()), std::nullopt) << "a frame shown again keeps nothing from before";
}

// A web view's first picture can be its page's see-through background and
// nothing else: only a picture with something in it counts as shown, down
// to a single pixel wherever it falls.
TEST_F(UltimaImagenTest, SoloUnaImagenConAlgoCuentaComoVisible) {
    const struct {
        const char* caso;
        std::optional<Ref<GdkTexture>> textura;
        bool visible;
    } casos[] = {
        {"no picture", std::nullopt, false},
        {"all see-through", texturaTransparente(std::nullopt), false},
        {"one pixel at odd places", texturaTransparente(std::pair{31, 17}), true},
        {"one pixel at even places", texturaTransparente(std::pair{0, 58}), true},
        {"one pixel in the last corner", texturaTransparente(std::pair{59, 59}), true},
    };
    // Shown at its own size: one pixel of the picture is one of the screen.
    gtk_widget_set_halign(comoG<GtkWidget>(imagen), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(comoG<GtkWidget>(imagen), GTK_ALIGN_CENTER);
    for (const auto& c : casos) {
        gtk_picture_set_paintable(imagen, c.textura ? comoG<GdkPaintable>(c.textura->get()) : nullptr);
        esperarPintado();
        EXPECT_EQ(pintaAlgoVisible(comoG<GtkWidget>(imagen)), c.visible) << c.caso;
    }
}

TEST_F(UltimaImagenTest, ElFocoPasaAlHijo) {
    GtkWidget* boton = gtk_button_new_with_label("Botón");
    marco = conUltimaImagen(boton);
    gtk_window_set_child(ventana.get(), marco.get());
    mostrar();
    EXPECT_TRUE(gtk_widget_grab_focus(marco.get()));
    EXPECT_TRUE(gtk_widget_has_focus(boton));
}

}  // namespace
}  // namespace sorvenia
