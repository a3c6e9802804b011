// Reading a whole file: every byte as written, an empty file as an empty
// text, and nothing for a file that is not there.
#include "comun/sistema/leer_fichero.h"

#include <gtest/gtest.h>

#include <string>

#include "plataforma/carpetas.h"
#include "plataforma/fichero_privado.h"

namespace sorvenia {
namespace {

TEST(LeerFichero, BytesVacioYAusente) {
    auto carpeta = CarpetaTemporal::crear("leer-");
    ASSERT_TRUE(carpeta) << carpeta.fallo().mensaje;
    const std::string bytes("uno\r\ndos\0tres\xff", 14);
    for (const std::string& escrito : {bytes, std::string()}) {
        const auto fichero = carpeta->ruta() / "f";
        ASSERT_TRUE(escribirPrivado(fichero, escrito));
        EXPECT_EQ(leerFichero(fichero), escrito);
    }
    EXPECT_EQ(leerFichero(carpeta->ruta() / "no-existe"), std::nullopt);
}

}  // namespace
}  // namespace sorvenia
