// A memory texture's pixels read in place are the very bytes GTK would copy
// out, and a texture in another layout is left to GTK's own copy.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <vector>

#include "plataforma/gui/codificar_imagen.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

Ref<GdkTexture> textura(GdkMemoryFormat formato, int ancho, int alto, std::size_t paso) {
    std::vector<std::uint8_t> datos(paso * static_cast<std::size_t>(alto));
    for (std::size_t i = 0; i < datos.size(); ++i) datos[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 3; i < datos.size(); i += 4) datos[i] = 255;  // opaque, so premultiplied is exact
    BytesG bytes(g_bytes_new(datos.data(), datos.size()));
    return Ref<GdkTexture>::adoptar(gdk_memory_texture_new(ancho, alto, formato, bytes.get(), paso));
}

TEST(PixelesEnSitio, LosMismosBytesQueLaCopiaDeGtk) {
    if (gtk_get_minor_version() != 8) GTEST_SKIP() << "only GTK 4.8's layout is read in place";
    const auto t = textura(GDK_MEMORY_DEFAULT, 5, 3, 28);  // rows padded past 20 bytes
    const auto vista = pixelesEnSitio(t.get());
    ASSERT_TRUE(vista);
    EXPECT_EQ(vista->ancho, 5);
    EXPECT_EQ(vista->alto, 3);
    EXPECT_EQ(vista->paso, 28u);
    const PixelesPremultiplicados copia = descargarTextura(t.get());
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(vista->datos + vista->paso * static_cast<std::size_t>(y),
                              copia.datos.data() + copia.paso * static_cast<std::size_t>(y), 20),
                  0)
            << y;
}

TEST(PixelesEnSitio, OtraDisposicionNoSeLeeEnSitio) {
    EXPECT_FALSE(pixelesEnSitio(textura(GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, 4, 4, 16).get()));
    EXPECT_FALSE(pixelesEnSitio(textura(GDK_MEMORY_R8G8B8, 4, 4, 12).get()));
    EXPECT_FALSE(pixelesEnSitio(nullptr));
}

}  // namespace
}  // namespace sorvenia
