// The application's ssh setup for the customer's VPS servers: the agents'
// one-command launcher for a server. The program's home folder is its own
// (aislado.h).
#include "aplicaciones/publicar_vps_lanzador.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "aislado.h"
#include "ayuda_clientes.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using prueba::leerFichero;
using prueba::modo;

TEST(LanzadorVPS, EscribeUnaVezYRechazaAliasRaros) {
    const auto ruta = PublicarVPS::lanzador("tarvel-vps-12");
    ASSERT_TRUE(ruta.ok()) << ruta.fallo().mensaje;
    EXPECT_EQ(*ruta, PublicarVPS::raiz() / "ssh" / "bin" / "tarvel-vps-12");
    EXPECT_EQ(leerFichero(*ruta),
              "#!/bin/sh\n# Lo escribe Sorvenia Code: la única "
              "orden que puede usar la IA con este VPS.\n"
              "exec /usr/bin/ssh -F '" +
                  (PublicarVPS::raiz() / "ssh" / "config").string() + "' -o BatchMode=yes tarvel-vps-12 -- \"$@\"\n");
    EXPECT_EQ(modo(*ruta), 0700u);
    EXPECT_EQ(modo(ruta->parent_path()), 0700u);
    chmod(ruta->c_str(), 0755);
    const auto antes = fs::last_write_time(*ruta);
    ASSERT_TRUE(PublicarVPS::lanzador("tarvel-vps-12").ok());
    EXPECT_EQ(fs::last_write_time(*ruta), antes);  // same text: not rewritten
    EXPECT_EQ(modo(*ruta), 0700u);                 // but its mode set again
    for (const char* malo :
         {"tarvel-vps-", "tarvel-vps-1a", "x tarvel-vps-1", "tarvel-vps-1 -- rm", "../tarvel-vps-1"}) {
        const auto r = PublicarVPS::lanzador(malo);
        ASSERT_FALSE(r.ok()) << malo;
        EXPECT_EQ(r.fallo().mensaje, "Servidor no válido.");
        EXPECT_EQ(r.fallo().codigo, "alias");
    }
}

}  // namespace
}  // namespace sorvenia
