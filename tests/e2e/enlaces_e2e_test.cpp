// «Instalar» beside an AI tool on the home screen, in the test build driven
// through its test channel on a machine with no browser: the tool is a
// command-line program, so the button opens nothing and unfolds the npm
// command to paste in a terminal, whether a browser is there or not. The
// screen is photographed to build/capturas/ for a person to look at.
#include <gtest/gtest.h>

#include <fstream>

#include "app_e2e.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

class EnlacesE2E : public prueba::AppE2E {
protected:
    // The button beside claude and its install help, as the page shows them.
    json estado() {
        const json v = valor("const b = document.querySelector('button[data-instalar=\"claude\"]');"
                     "const a = document.querySelector('[data-instalar-ayuda=\"claude\"]');"
                     "return {boton: b ? b.textContent : null, ayuda: a ? !a.hidden : null,"
                     " orden: a ? a.querySelector('.ia-orden').textContent : null};",
                     "inicio");
        return v.is_object() ? v : json::object();  // the page is not there yet
    }
    void pulsarInstalar() {
        valor("document.querySelector('button[data-instalar=\"claude\"]').click(); return 1;", "inicio");
    }
};

TEST_F(EnlacesE2E, InstalarEnsenaLaOrdenYNoAbreNada) {
    entrarComoCliente();
    arrancarCuentaLocal();
    cambiarPreferencias({{"bienvenidaCreada", true}});
    fs::create_directories(canal_);
    std::ofstream(canal_ / "sin-navegador") << "";
    arrancarAplicacion();
    // No AI tool on this machine: each one is offered for installing.
    ASSERT_TRUE(esperarQue([&] { return estado().value("boton", json()) == "Instalar"; }, 60s)) << estado();
    EXPECT_EQ(estado().value("ayuda", json()), false);

    pulsarInstalar();
    ASSERT_TRUE(esperarQue([&] { return estado().value("ayuda", json()) == true; })) << estado();
    const std::string orden = estado().value("orden", "");
    EXPECT_NE(orden.find("npm install -g"), std::string::npos) << orden;
    EXPECT_NE(orden.find("@anthropic-ai/claude-code"), std::string::npos) << orden;
    EXPECT_EQ(enlacesAbiertos(), "");
    EXPECT_TRUE(capturar("inicio", "inicio-instalar-claude.png", "inicio"));

    // With a browser it is the same: nothing to open.
    fs::remove(canal_ / "sin-navegador");
    pulsarInstalar();
    pulsarInstalar();
    ASSERT_TRUE(esperarQue([&] { return estado().value("ayuda", json()) == true; })) << estado();
    EXPECT_EQ(enlacesAbiertos(), "");
}

}  // namespace
}  // namespace sorvenia
