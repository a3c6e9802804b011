#include "pantalla_prueba.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia::prueba {

bool prepararPantallas(const std::string& recursos) {
    ::setenv("SORVENIA_RECURSOS", recursos.c_str(), 1);
    fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
    ModoPrueba::activar();
    return iniciarGtk();
}

void PantallaPrueba::SetUpTestSuite() {
    ASSERT_TRUE(prepararPantallas(std::string(SORVENIA_FUENTE) + "/tests/pantallas/paginas"))
        << "Hace falta una pantalla (xvfb-run).";
}

void PantallaPrueba::SetUp() {
    CuentaPrueba::SetUp();
    anaConectada();
    cuenta = crear();
    ASSERT_TRUE(cuenta->cliente());
    anterior_ = Navegador::usarAbridor([this](const std::string& uri) {
        abiertos.push_back(uri);
        return true;
    });
}

void PantallaPrueba::TearDown() {
    // The account reads and writes this case's preferences file, which goes
    // with the fixture. A task that still holds it (the upload a screen
    // starts when it is left) would resume in the next case, run in the same
    // process, and reach freed memory: every such task ends here first.
    EXPECT_TRUE(bombearHasta([&] { return cuenta.use_count() <= 1; }, std::chrono::seconds(30)))
        << "Una tarea del caso sigue usando la cuenta al acabar.";
    cuenta.reset();
    Navegador::usarAbridor(anterior_);
    CuentaPrueba::TearDown();
}

}  // namespace sorvenia::prueba
