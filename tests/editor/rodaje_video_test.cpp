// The frames of a recording: each shows its own time, and a frame that
// repeats the one before (every animation over, nothing that moves on its
// own) is the picture before again instead of a new painting; pictures,
// media or an endless animation keep every frame painted.
#include "editor/gui/rodaje_video.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "esperar_bucle.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "limites_render_prueba.h"

namespace sorvenia {
namespace {

using namespace std::chrono_literals;

class RodajeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()); }
};

// Red of the picture's centre.
int rojo(GdkTexture* textura) {
    const int ancho = gdk_texture_get_width(textura), alto = gdk_texture_get_height(textura);
    std::vector<guchar> pixeles(static_cast<std::size_t>(ancho * alto * 4));
    gdk_texture_download(textura, pixeles.data(), static_cast<std::size_t>(ancho) * 4);
    return pixeles[static_cast<std::size_t>(((alto / 2) * ancho + ancho / 2) * 4 + 2)];
}

struct Rodado {
    std::vector<int> rojos;
    int pintados = 0;
};

Tarea<std::optional<Rodado>> rodar(std::string html, int fotogramas) {
    Rodaje rodaje({.html = std::move(html),
                   .ancho = 160,
                   .alto = 120,
                   .fotogramas = fotogramas,
                   .fps = 10,
                   .limites = prueba::limitesRenderHolgados()});
    Rodado r;
    for (int i = 0; i < fotogramas; ++i) {
        auto foto = co_await rodaje.siguiente();
        if (!foto) co_return std::nullopt;
        r.rojos.push_back(rojo(foto->get()));
    }
    r.pintados = rodaje.pintados();
    co_return r;
}

TEST_F(RodajeTest, FotogramaQuietoEsElAnterior) {
    // Red rises by 1 a millisecond to 250, then stays: frame i shows
    // min(100 i, 250).
    const std::string subir =
        "<style>body{margin:0}.c{position:absolute;inset:0;animation:rojo 250ms linear both}"
        "@keyframes rojo{from{background:rgb(0,0,0)}to{background:rgb(250,0,0)}}</style><div class=\"c\"></div>";
    const std::string imagen =
        "<img style=\"width:2px;height:2px\" src=\"data:image/gif;base64,"
        "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\">";
    const struct {
        const char* nombre;
        std::string html;
        bool repite;
    } casos[] = {
        {"animation over", subir, true},
        {"a picture in the page", subir + imagen, false},
        {"an endless animation beside",
         subir + "<style>.c{animation:rojo 250ms linear both,nada 1s infinite}"
                 "@keyframes nada{to{outline-color:red}}</style>",
         false},
    };
    constexpr int fotogramas = 30;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const auto r = prueba::esperarTarea(rodar(c.html, fotogramas), 60s);
        ASSERT_TRUE(r.has_value());
        ASSERT_TRUE(*r);
        const Rodado& rodado = **r;
        ASSERT_EQ(rodado.rojos.size(), static_cast<std::size_t>(fotogramas));
        for (int i = 0; i < fotogramas; ++i)
            EXPECT_NEAR(rodado.rojos[static_cast<std::size_t>(i)], std::min(100 * i, 250), 6) << "frame " << i;
        // Frames 0 to 3 change. The answer on which frames repeat comes
        // while the pages have started, so a few past 3 may be painted.
        if (c.repite) EXPECT_LT(rodado.pintados, 12);
        else EXPECT_EQ(rodado.pintados, fotogramas);
    }
}

}  // namespace
}  // namespace sorvenia
