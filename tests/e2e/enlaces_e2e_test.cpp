// Links on a machine with no browser, in the test build driven through its
// test channel: the home screen's «Instalar» beside an AI tool does not
// claim to have opened anything, and the page shows the link to copy; once a
// browser is there, the same button opens the page and says so. The screen
// is photographed to build/capturas/ for a person to look at.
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
    // The button beside claude and the link notice, as the page shows them.
    json estado() {
        const json v = valor("const b = document.querySelector('button[data-instalar=\"claude\"]');"
                     "const a = document.querySelector('.aviso.sin-navegador');"
                     "return {boton: b ? b.textContent : null, activo: b ? !b.disabled : null,"
                     " enlace: a ? a.querySelector('.enlace').textContent : null};",
                     "inicio");
        return v.is_object() ? v : json::object();  // the page is not there yet
    }
    void pulsarInstalar() {
        valor("document.querySelector('button[data-instalar=\"claude\"]').click(); return 1;", "inicio");
    }
};

TEST_F(EnlacesE2E, InstalarSinNavegadorEnsenaElEnlaceYNoDiceAbierto) {
    entrarComoCliente();
    arrancarCuentaLocal();
    cambiarPreferencias({{"bienvenidaCreada", true}});
    fs::create_directories(canal_);
    std::ofstream(canal_ / "sin-navegador") << "";
    arrancarAplicacion();
    // No AI tool on this machine: each one is offered for installing.
    ASSERT_TRUE(esperarQue([&] { return estado().value("boton", json()) == "Instalar"; }, 60s)) << estado();

    pulsarInstalar();
    ASSERT_TRUE(esperarQue([&] { return !estado().value("enlace", json()).is_null(); })) << estado();
    // Nothing opened, so the button is still there to press, and the link
    // is on the page to copy.
    EXPECT_EQ(estado(), json({{"boton", "Instalar"}, {"activo", true}, {"enlace", "https://claude.ai/download"}}));
    EXPECT_EQ(enlacesAbiertos(), "");
    EXPECT_TRUE(capturar("inicio", "inicio-sin-navegador.png", "inicio"));

    // With a browser, the page opens and the button says so.
    fs::remove(canal_ / "sin-navegador");
    pulsarInstalar();
    ASSERT_TRUE(esperarQue([&] { return estado().value("boton", json()) == "Abierto"; })) << estado();
    EXPECT_EQ(enlacesAbiertos(), "https://claude.ai/download\n");
}

}  // namespace
}  // namespace sorvenia
