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
#include "plataforma/navegador.h"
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

// A link the check lets through opens; one it refuses is a notice with the
// check's own sentence; a message without a text link does nothing.
TEST_F(EnlacesEditorMarco, LosEnlacesPasanPorLaComprobacion) {
    const std::string bueno = "https://sorvenia.example/ayuda";
    const std::string malo = "file:///etc/passwd";
    const std::string conSalto = "https://sorvenia.example/\nSet-Cookie: x";
    ASSERT_FALSE(Navegador::enlaceRechazado(bueno));
    ASSERT_TRUE(Navegador::enlaceRechazado(malo));
    const struct {
        json mensaje;
        std::optional<std::string> abierto;
        std::optional<std::string> aviso;
    } casos[] = {
        {{{"tipo", "enlace"}, {"url", bueno}}, bueno, std::nullopt},
        {{{"tipo", "enlace"}, {"url", malo}}, std::nullopt, Navegador::enlaceRechazado(malo)},
        {{{"tipo", "enlace"}, {"url", conSalto}}, std::nullopt, Navegador::enlaceRechazado(conSalto)},
        {{{"tipo", "integracion"}, {"accion", "instalar"}, {"url", bueno}}, bueno, std::nullopt},
        {{{"tipo", "integracion"}, {"accion", "instalar"}, {"url", "javascript:alert(1)"}},
         std::nullopt,
         Navegador::enlaceRechazado("javascript:alert(1)")},
        {{{"tipo", "enlace"}, {"url", 5}}, std::nullopt, std::nullopt},
        {{{"tipo", "enlace"}}, std::nullopt, std::nullopt},
    };
    for (const auto& caso : casos) {
        marco_->enlaces.clear();
        marco_->llamadas.clear();
        marco_->recibir(caso.mensaje);
        EXPECT_EQ(marco_->enlaces, caso.abierto ? std::vector{*caso.abierto} : std::vector<std::string>{})
            << caso.mensaje;
        const auto avisos = marco_->llamadasA("aviso");
        if (caso.aviso) {
            ASSERT_EQ(avisos.size(), 1u) << caso.mensaje;
            EXPECT_EQ(avisos[0], json({{"texto", *caso.aviso}}));
        } else {
            EXPECT_TRUE(avisos.empty()) << caso.mensaje;
        }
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

    Preferencias::estandar().fijarBooleano("tarjetaAgentesVista", false);
    json carga = json::object();
    marco_->aportarCarga(carga);
    EXPECT_EQ(carga.at("tarjetaAgentes"), true);
    EXPECT_TRUE(carga.contains("integraciones"));
    EXPECT_TRUE(carga.contains("agentesConectados"));

    marco_->recibir({{"tipo", "agentesVisto"}});
    EXPECT_TRUE(Preferencias::estandar().booleano("tarjetaAgentesVista"));
    EXPECT_FALSE(nav_->agentes()) << "seeing the card opens nothing";
    Preferencias::estandar().fijarBooleano("tarjetaAgentesVista", false);
    marco_->recibir({{"tipo", "conectarAgentes"}});
    EXPECT_TRUE(Preferencias::estandar().booleano("tarjetaAgentesVista"));
    EXPECT_TRUE(nav_->agentes());
    marco_->aportarCarga(carga);
    EXPECT_EQ(carga.at("tarjetaAgentes"), false);
}

}  // namespace
}  // namespace sorvenia
