// The editor page's "app" messages made from an app project's local run:
// the panel's views, its log and the project tests, each with the keys the
// page reads.

#include "aplicaciones/gui/mensajes_ejecucion.h"

#include <gtest/gtest.h>

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using TipoEjecucion = EstadoEjecucion::Tipo;

TEST(MensajesEjecucion, CadaEstadoConLasClavesQueLeeLaPagina) {
    const struct {
        EstadoEjecucion estado;
        Json mensaje;
    } casos[] = {
        {{.tipo = TipoEjecucion::registro, .texto = "escuchando en 4310\n"}, {{"registro", "escuchando en 4310\n"}}},
        {{.tipo = TipoEjecucion::sinApp}, {{"vista", "sinApp"}}},
        {{.tipo = TipoEjecucion::sinNode, .texto = "Falta Node.js."},
         {{"vista", "sinNode"}, {"texto", "Falta Node.js."}}},
        {{.tipo = TipoEjecucion::instalando}, {{"vista", "instalando"}}},
        {{.tipo = TipoEjecucion::arrancando}, {{"vista", "arrancando"}}},
        {{.tipo = TipoEjecucion::enMarcha, .url = "http://127.0.0.1:4310/", .node = "v22.13.0"},
         {{"vista", "enMarcha"}, {"url", "http://127.0.0.1:4310/"}, {"node", "v22.13.0"}}},
        // A server that ended by itself gives its exit code, even 0; a run
        // stopped otherwise has none.
        {{.tipo = TipoEjecucion::parada, .texto = "me voy\n", .codigo = 1},
         {{"vista", "parada"}, {"codigo", 1}, {"registro", "me voy\n"}}},
        {{.tipo = TipoEjecucion::parada, .texto = "", .codigo = 0},
         {{"vista", "parada"}, {"codigo", 0}, {"registro", ""}}},
        {{.tipo = TipoEjecucion::parada, .texto = "npm error\n"}, {{"vista", "parada"}, {"registro", "npm error\n"}}},
        {{.tipo = TipoEjecucion::sinPruebas, .texto = "Esta aplicación aún no tiene pruebas."},
         {{"comprobando", false}, {"comprobacion", "Esta aplicación aún no tiene pruebas."}}},
        {{.tipo = TipoEjecucion::pruebasEmpiezan}, {{"comprobando", true}}},
        {{.tipo = TipoEjecucion::lineaPrueba, .texto = "falla: 1 de 2"}, {{"comprobacion", "falla: 1 de 2"}}},
        {{.tipo = TipoEjecucion::pruebasAcaban, .pasaron = true}, {{"comprobando", false}, {"comprobado", true}}},
        {{.tipo = TipoEjecucion::pruebasAcaban, .pasaron = false}, {{"comprobando", false}, {"comprobado", false}}},
    };
    for (const auto& c : casos) EXPECT_EQ(mensajeEjecucion(c.estado), c.mensaje) << c.mensaje.dump();
}

}  // namespace
}  // namespace sorvenia
