// The editor's share of the job registry (TrabajosEditor) against the
// stand-in frame: the page's job list kept up to date until the editor
// closes, and the page's reports of this design's progress.

#include "editor/gui/trabajos_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "centro/trabajos.h"
#include "editor_doble.h"
#include "marco_prueba.h"

namespace sorvenia {
namespace {

using nlohmann::json;

TEST(TrabajosEditorMarco, LaListaLlegaALaPaginaHastaQueSeCierra) {
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    auto& trabajos = marco->anadir<TrabajosEditor>();
    trabajos.preparar();
    ASSERT_EQ(marco->llamadasA("trabajos").size(), 1u);
    EXPECT_EQ(marco->llamadasA("trabajos").back(), Trabajos::compartido().lista());

    // Another design starts a job: the page hears of the new list.
    const auto otro = std::make_shared<prueba::EditorDoble>("k-otro", "d-otro", "Otro");
    Trabajos::compartido().registrar(otro);
    Trabajos::compartido().empieza(*otro, "Claude Code", "diseno");
    const auto enviadas = marco->llamadasA("trabajos").size();
    ASSERT_GT(enviadas, 1u);
    EXPECT_EQ(marco->llamadasA("trabajos").back(), Trabajos::compartido().lista());

    // The page's dismissal of that job, once it has ended.
    Trabajos::compartido().termina(*otro, 0, std::nullopt);
    marco->recibir({{"tipo", "quitarTrabajo"}, {"clave", 5}});
    marco->recibir({{"tipo", "quitarTrabajo"}, {"clave", "k-otro"}});
    EXPECT_FALSE(Trabajos::compartido().info().contains("k-otro"));

    // Closed, the editor's page hears of no change any more.
    marco->cerrar();
    const auto alCerrar = marco->llamadasA("trabajos").size();
    Trabajos::compartido().registrar(otro);
    Trabajos::compartido().empieza(*otro, "Claude Code", "diseno");
    EXPECT_EQ(marco->llamadasA("trabajos").size(), alCerrar);
    Trabajos::compartido().termina(*otro, 0, std::nullopt);
    Trabajos::compartido().visto("k-otro");
    Trabajos::compartido().quitar(*otro);
}

// An empty step or name is no step or name: the job keeps what it had.
TEST(TrabajosEditorMarco, ElProgresoDeEsteDiseno) {
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->anadir<TrabajosEditor>();
    Trabajos::compartido().registrar(marco);
    Trabajos::compartido().empieza(*marco, "Claude Code", "diseno");
    const auto& info = Trabajos::compartido().info().at(marco->clave());

    marco->recibir({{"tipo", "trabajo"}, {"paso", "Leyendo el diseño"}, {"texto", "Miro"}, {"nombre", "Barbería"}});
    EXPECT_EQ(info.paso, "Leyendo el diseño");
    EXPECT_EQ(info.texto, "Miro");
    EXPECT_EQ(info.nombre, "Barbería");
    marco->recibir({{"tipo", "trabajo"}, {"paso", ""}, {"texto", "Sigo"}, {"nombre", ""}});
    EXPECT_EQ(info.paso, "Leyendo el diseño");
    EXPECT_EQ(info.texto, "Sigo");
    EXPECT_EQ(info.nombre, "Barbería");
    marco->recibir({{"tipo", "trabajo"}, {"paso", 3}, {"texto", true}});
    EXPECT_EQ(info.paso, "Leyendo el diseño");
    EXPECT_EQ(info.texto, "Sigo");

    Trabajos::compartido().termina(*marco, 0, std::nullopt);
    Trabajos::compartido().visto(marco->clave());
    Trabajos::compartido().quitar(*marco);
}

}  // namespace
}  // namespace sorvenia
