// The AI tools as the open design uses them (IAEditor), against the stand-in
// frame: a one-shot design with no tool is answered at once, a model is set
// only for a known tool, and opening a design gives the page the tools found
// and then the request the home screen left for it.

#include "editor/gui/ia_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor_abierto_prueba.h"
#include "ias/estado_ias.h"
#include "marco_prueba.h"
#include "navegacion/navegacion.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;

class IAEditorMarco : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prueba::entornoDelEditor(); }
    void SetUp() override { marco_->anadir<IAEditor>(); }
    void TearDown() override {
        marco_->cerrar();
        // What the part launched starts (and holds the frame) before the test ends.
        prueba::dejarCorrer(std::chrono::milliseconds(50));
    }

    std::shared_ptr<prueba::MarcoPrueba> marco_ = std::make_shared<prueba::MarcoPrueba>();
};

TEST_F(IAEditorMarco, SinHerramientasElDisenoSeContestaConLaFrase) {
    marco_->recibir({{"tipo", "ia"}, {"req", 7}, {"peticion", "Hazme una web"}, {"ia", "claude"}});
    ASSERT_TRUE(esperarHasta([&] { return !marco_->llamadasA("respuestaIA").empty(); }));
    EXPECT_EQ(marco_->llamadasA("respuestaIA").back(), json({{"req", 7}, {"error", IAEditor::textoNingunaIA}}));
}

// "modeloIA" needs a known tool and a text model; only then does the page
// get the tools again.
TEST_F(IAEditorMarco, ElModeloDeUnaHerramienta) {
    for (const json& malo : {json{{"ia", "claude"}}, json{{"ia", "otra"}, {"modelo", "x"}},
                             json{{"ia", "claude"}, {"modelo", 4}}, json{{"modelo", "opus"}}}) {
        json mensaje = malo;
        mensaje["tipo"] = "modeloIA";
        marco_->recibir(mensaje);
        EXPECT_TRUE(marco_->llamadasA("ias").empty()) << mensaje;
    }
    marco_->recibir({{"tipo", "modeloIA"}, {"ia", "claude"}, {"modelo", "opus"}});
    EXPECT_EQ(marco_->llamadasA("ias").size(), 1u);
}

// The load payload holds the tools found (none here), and the home screen's
// request goes to the page a moment after the design, to the tool it names
// or to claude when none is found.
TEST_F(IAEditorMarco, AlCargarLasHerramientasYElPedidoPendiente) {
    EstadoIAs::compartido().publicar({});
    const auto nav = std::make_shared<Navegacion>();
    marco_->diseno().nav = nav;
    json carga = json::object();
    marco_->aportarCarga(carga);
    EXPECT_EQ(carga.at("ias"), json::array());

    nav->promptPendiente = "Una web para mi barbería";
    nav->recursosPendientes = {json{{"nombre", "logo.png"}}};
    marco_->cargado();
    EXPECT_TRUE(marco_->llamadasA("pedir").empty()) << "not at once: the page draws the design first";
    ASSERT_TRUE(esperarHasta([&] { return !marco_->llamadasA("pedir").empty(); }));
    EXPECT_EQ(marco_->llamadasA("pedir").back(), json({{"texto", "Una web para mi barbería"}, {"ia", "claude"}}));
    EXPECT_EQ(marco_->llamadasA("anadirRecursoAdjunto"), (std::vector<json>{json{{"nombre", "logo.png"}}}));
    EXPECT_FALSE(nav->promptPendiente) << "taken once";
}

// The AI card follows the tools' shared state once the design is in the
// page, whichever screen changed it; a change while the page loads reaches
// it when the design is in; a closed editor hears nothing.
TEST_F(IAEditorMarco, LaTarjetaSigueAlEstadoDeLasIAs) {
    auto& estado = EstadoIAs::compartido();
    estado.publicar({});
    json carga = json::object();
    marco_->aportarCarga(carga);
    EXPECT_EQ(carga.at("ias"), json::array());
    const IA claude{IA::Tipo::claude, "Claude Code", "", "/x/claude", true};
    estado.publicar({claude});
    EXPECT_TRUE(marco_->llamadasA("ias").empty()) << "not before the design is in the page";
    marco_->cargado();
    ASSERT_EQ(marco_->llamadasA("ias").size(), 1u);
    EXPECT_EQ(marco_->llamadasA("ias").back().at(0).at("id"), "claude");

    estado.publicar({});
    ASSERT_EQ(marco_->llamadasA("ias").size(), 2u);
    EXPECT_EQ(marco_->llamadasA("ias").back(), json::array());

    marco_->cerrar();
    estado.publicar({claude});
    EXPECT_EQ(marco_->llamadasA("ias").size(), 2u);
    estado.publicar({});
}

}  // namespace
}  // namespace sorvenia
