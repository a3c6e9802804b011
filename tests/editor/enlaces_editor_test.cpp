// The editor page's ways out (EnlacesEditor) against the stand-in frame:
// links go to the browser only when the link check lets them, the settings
// and the agents' screen open in the window's navigation, and the load
// payload says whether the agents' card is still to be shown.

#include "editor/gui/enlaces_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "editor_abierto_prueba.h"
#include "marco_prueba.h"
#include "navegacion/navegacion.h"
#include "plataforma/ajustes.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using nlohmann::json;

class EnlacesEditorMarco : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prueba::entornoDelEditor(); }

    void SetUp() override {
        marco_->diseno().nav = nav_;
        marco_->anadir<EnlacesEditor>();
    }

    std::shared_ptr<prueba::MarcoPrueba> marco_ = std::make_shared<prueba::MarcoPrueba>();
    std::shared_ptr<Navegacion> nav_ = std::make_shared<Navegacion>();
};

// Every text link of the page's messages goes to the frame, whose opening
// applies the one link check (tested with the page base); a message without
// a text link does nothing, and no link opens the settings.
TEST_F(EnlacesEditorMarco, LosEnlacesVanAlMarco) {
    const std::string bueno = "https://sorvenia.example/ayuda";
    const std::string malo = "file:///etc/passwd";
    const struct {
        json mensaje;
        std::optional<std::string> entregado;
    } casos[] = {
        {{{"tipo", "enlace"}, {"url", bueno}}, bueno},
        {{{"tipo", "enlace"}, {"url", malo}}, malo},
        {{{"tipo", "integracion"}, {"accion", "instalar"}, {"url", bueno}}, bueno},
        {{{"tipo", "integracion"}, {"accion", "instalar"}}, std::nullopt},
        {{{"tipo", "enlace"}, {"url", 5}}, std::nullopt},
        {{{"tipo", "enlace"}}, std::nullopt},
    };
    for (const auto& caso : casos) {
        marco_->enlaces.clear();
        marco_->recibir(caso.mensaje);
        EXPECT_EQ(marco_->enlaces, caso.entregado ? std::vector{*caso.entregado} : std::vector<std::string>{})
            << caso.mensaje;
    }
    EXPECT_FALSE(nav_->ajustes()) << "no link opens the settings";
}

TEST_F(EnlacesEditorMarco, AjustesIntegracionesYAgentes) {
    marco_->recibir({{"tipo", "integracion"}});
    EXPECT_FALSE(nav_->ajustes()) << "an integration message without an action is ignored";
    marco_->recibir({{"tipo", "integracion"}, {"accion", "ajustes"}});
    EXPECT_TRUE(nav_->ajustes());
    nav_->fijarAjustes(false);
    marco_->recibir({{"tipo", "ajustes"}});
    EXPECT_TRUE(nav_->ajustes());

    Preferencias::estandar().fijar(Ajustes::tarjetaAgentesVista, false);
    json carga = json::object();
    marco_->aportarCarga(carga);
    EXPECT_EQ(carga.at("tarjetaAgentes"), true);
    EXPECT_TRUE(carga.contains("integraciones"));
    EXPECT_TRUE(carga.contains("agentesConectados"));

    marco_->recibir({{"tipo", "agentesVisto"}});
    EXPECT_TRUE(Preferencias::estandar().leer(Ajustes::tarjetaAgentesVista));
    EXPECT_FALSE(nav_->agentes()) << "seeing the card opens nothing";
    Preferencias::estandar().fijar(Ajustes::tarjetaAgentesVista, false);
    marco_->recibir({{"tipo", "conectarAgentes"}});
    EXPECT_TRUE(Preferencias::estandar().leer(Ajustes::tarjetaAgentesVista));
    EXPECT_TRUE(nav_->agentes());
    marco_->aportarCarga(carga);
    EXPECT_EQ(carga.at("tarjetaAgentes"), false);
}

}  // namespace
}  // namespace sorvenia
