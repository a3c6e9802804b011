/*
 * Tests the process-wide application id and what hangs on it: the id starts at the default and
 * fijarIdAplicacion replaces it, esCompilacionDePrueba follows the current id, and ModoPrueba's
 * test values apply only when activated under the test id. Each test puts the default id back at
 * its end, because the id is shared by every later test in the process.
 */
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace sorvenia {
namespace {

TEST(Identidad, PorDefectoYCompilacionDePrueba) {
    EXPECT_EQ(idAplicacion(), "es.sorvenia.tarvel");
    EXPECT_FALSE(esCompilacionDePrueba());
    // Kept as a reference, not a copy, so the check after the loop reads whatever storage it
    // points into after four replacements.
    const std::string& antes = idAplicacion();

    const struct {
        const char* id;
        bool prueba;
    } casos[] = {
        {"es.sorvenia.tarvel.pruebas", true},
        {"es.sorvenia.tarvel.pruebasx", false},
        {"pruebas", false},
        {"es.sorvenia.tarvel", false},
    };
    // Only the exact id "es.sorvenia.tarvel.pruebas" counts as a test build: a longer suffix, the
    // bare suffix or the default all count as production.
    for (const auto& caso : casos) {
        fijarIdAplicacion(caso.id);
        EXPECT_EQ(idAplicacion(), caso.id);
        EXPECT_EQ(esCompilacionDePrueba(), caso.prueba) << caso.id;
    }
    EXPECT_EQ(antes, "es.sorvenia.tarvel");  // an earlier reference stays valid
    fijarIdAplicacion(idAplicacionPorDefecto);
}

// The test values take effect only once switched on, and only under the test
// build's id: a production run that switched them on still gets the real
// answers.
TEST(ModoPrueba, SoloActivadoYConLaIdDePrueba) {
    ::setenv("SORVENIA_SSH_PUERTO", "2222", 1);
    // The unactivated case comes first because nothing in the loop switches activation off again.
    const struct {
        const char* id;
        bool activar;
        bool activo;
    } casos[] = {
        {"es.sorvenia.tarvel.pruebas", false, false},
        {"es.sorvenia.tarvel", true, false},
        {"es.sorvenia.tarvel.pruebas", true, true},
    };
    for (const auto& caso : casos) {
        fijarIdAplicacion(caso.id);
        if (caso.activar) ModoPrueba::activar();
        EXPECT_EQ(ModoPrueba::activo(), caso.activo) << caso.id;
        EXPECT_EQ(ModoPrueba::puertoSsh(), caso.activo ? std::optional<int>(2222) : std::nullopt) << caso.id;
        EXPECT_EQ(ModoPrueba::ficheroDatos("agencia"), caso.activo ? "agencia-pruebas.json" : "agencia.json");
        EXPECT_EQ(ModoPrueba::dejarEnlaceConectar("x"), caso.activo) << caso.id;
    }
    ::unsetenv("SORVENIA_SSH_PUERTO");
    // Restoring the default stops the test id leaking into other tests; the environment variable
    // was already removed above.
    fijarIdAplicacion(idAplicacionPorDefecto);
}

}  // namespace
}  // namespace sorvenia
