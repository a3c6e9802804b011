// Web processes paint without worker threads exactly where GL can only be
// software: no GPU render node, or software forced.
#include "plataforma/pintura_web.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "plataforma/carpetas.h"

namespace sorvenia {
namespace {

TEST(PinturaWeb, SinNodoDeRenderSePintaSinHilos) {
    auto carpeta = CarpetaTemporal::crear("dri-");
    ASSERT_TRUE(carpeta) << carpeta.fallo().mensaje;
    struct Caso {
        const char* nombre;
        std::vector<std::string> nodos;  // the folder is missing when null
        bool existe;
        bool forzado;
        std::optional<std::string> esperado;
    };
    const std::vector<Caso> casos{
        {"sin carpeta", {}, false, false, "0"},
        {"carpeta vacía", {}, true, false, "0"},
        {"solo la tarjeta", {"card0"}, true, false, "0"},
        {"con nodo de render", {"card0", "renderD128"}, true, false, std::nullopt},
        {"nodo, software forzado", {"renderD128"}, true, true, "0"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        const auto dri = carpeta->ruta() / ("dri" + std::to_string(n++));
        if (c.existe) std::filesystem::create_directory(dri);
        for (const std::string& nodo : c.nodos) std::ofstream(dri / nodo).put('\n');
        EXPECT_EQ(hilosPinturaWeb(dri, c.forzado), c.esperado) << c.nombre;
    }
}

}  // namespace
}  // namespace sorvenia
