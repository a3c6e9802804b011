// The launch arguments that open a screen at start.
#include "navegacion/argumentos_lanzamiento.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "navegacion/consola.h"
#include "navegacion/navegacion.h"

namespace sorvenia {
namespace {

using Pantalla = Navegacion::Pantalla;

TEST(ArgumentosLanzamiento, LaPrimeraReglaQueValeGana) {
    const auto plantilla = [](const char* id) { return Pantalla::editor(std::nullopt, Plantilla::conId(id)); };
    const struct {
        std::vector<std::string> argumentos;
        Pantalla esperada;
    } casos[] = {
        {{"app"}, Pantalla::inicio()},
        {{"app", "--nuevo"}, plantilla("escritorio")},
        {{"app", "--nuevo", "tableta"}, plantilla("tableta")},
        {{"app", "--nuevo", "Tableta"}, plantilla("web")},      // ids are case-sensitive
        {{"app", "--nuevo", "no-existe"}, plantilla("web")},
        {{"app", "--nuevo", "--abrir", "abc"}, plantilla("web")},  // the next argument is the id, whatever it is
        {{"app", "--abrir", "abc", "--nuevo", "movil"}, plantilla("movil")},
        {{"app", "--abrir", "abc"}, Pantalla::editor("abc", std::nullopt)},
        {{"app", "--abrir"}, Pantalla::inicio()},
        {{"app", "--nuevo", "web", "--servidores"}, Pantalla::servidores()},
        {{"app", "--servidores-prueba"}, Pantalla::inicio()},  // the test build's option: unknown here
        {{"app", "--abrir", "a", "--abrir", "b"}, Pantalla::editor("a", std::nullopt)},
    };
    for (const auto& caso : casos) {
        Navegacion nav;
        aplicarArgumentosLanzamiento(caso.argumentos, true, nav);
        EXPECT_EQ(nav.pantalla(), caso.esperada) << testing::PrintToString(caso.argumentos);
    }
    ASSERT_EQ(Plantilla::conId("escritorio").ancho, 1440);
    EXPECT_FALSE(Plantilla::conId("escritorio").altoAutomatico);
}

// The test build's own arguments, asked first: a screen they name wins over
// the application's rules, nothing lets those rules go on, and nobody
// signed in still changes nothing.
TEST(ArgumentosLanzamiento, LasDeLaCompilacionDePruebaSePreguntanAntes) {
    fijarLanzamientoEnPruebas([](const std::vector<std::string>& argumentos) -> std::optional<Pantalla> {
        if (std::ranges::find(argumentos, "--probar") == argumentos.end()) return std::nullopt;
        return Pantalla::editor("de-prueba", std::nullopt);
    });
    const struct {
        std::vector<std::string> argumentos;
        bool conectado;
        Pantalla esperada;
    } casos[] = {
        {{"app", "--servidores", "--probar"}, true, Pantalla::editor("de-prueba", std::nullopt)},
        {{"app", "--servidores"}, true, Pantalla::servidores()},
        {{"app", "--probar"}, false, Pantalla::inicio()},
    };
    for (const auto& caso : casos) {
        Navegacion nav;
        aplicarArgumentosLanzamiento(caso.argumentos, caso.conectado, nav);
        EXPECT_EQ(nav.pantalla(), caso.esperada) << testing::PrintToString(caso.argumentos);
    }
    fijarLanzamientoEnPruebas({});
}

TEST(ArgumentosLanzamiento, SinClienteNoCambiaNada) {
    for (const std::vector<std::string>& argumentos : {std::vector<std::string>{"app", "--nuevo", "web"},
                                                      {"app", "--abrir", "abc"},
                                                      {"app", "--servidores"}}) {
        Navegacion nav;
        int avisos = 0;
        const auto s = nav.observar([&](Navegacion::Cambio) { ++avisos; });
        aplicarArgumentosLanzamiento(argumentos, false, nav);
        EXPECT_EQ(nav.pantalla(), Pantalla::inicio());
        EXPECT_EQ(avisos, 0);
    }
}

}  // namespace
}  // namespace sorvenia

namespace sorvenia {
namespace {

// "--version" and "--help" answer on the console; every other launch opens
// the application.
TEST(ArgumentosLanzamiento, VersionYAyudaSeContestanEnLaConsola) {
    const auto version = respuestaDeConsola({"app", "--version"});
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, "Sorvenia Code " + versionYCompilacion() + "\n");
    EXPECT_NE(version->find("compilación"), std::string::npos);

    for (const char* opcion : {"--help", "-h"}) {
        const auto ayuda = respuestaDeConsola({"app", "--nuevo", "web", opcion});
        ASSERT_TRUE(ayuda.has_value()) << opcion;
        for (const char* parte : {"--nuevo [plantilla]", "--abrir <id>", "--servidores", "--version", "appmovil"})
            EXPECT_NE(ayuda->find(parte), std::string::npos) << parte;
    }
    for (const std::vector<std::string>& abren :
         {std::vector<std::string>{"app"}, {"app", "--nuevo", "web"}, {"app", "sorvenia-tarvel://conectar?--help"}})
        EXPECT_FALSE(respuestaDeConsola(abren).has_value()) << abren.back();
}

}  // namespace
}  // namespace sorvenia
