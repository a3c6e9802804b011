// The launch arguments that open a screen at start.
#include "navegacion/argumentos_lanzamiento.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "navegacion/consola.h"
#include "navegacion/navegacion.h"

namespace sorvenia {
namespace {

using Pantalla = Navegacion::Pantalla;

// "--abrir" leaves the screen to the caller, which asks the account first
// (abrir_por_id.h): its id is given back instead.
TEST(ArgumentosLanzamiento, LaPrimeraReglaQueValeGana) {
    // Builds the screen a "--nuevo" launch should reach: the editor with no design id and the
    // named template, so it stands for a new design rather than an existing one.
    const auto plantilla = [](const char* id) { return Pantalla::editor(std::nullopt, Plantilla::conId(id)); };
    // Each row gives the launch arguments, the screen the navigation should show afterwards, and
    // the design id handed back for the caller to open, or none.
    const struct {
        std::vector<std::string> argumentos;
        Pantalla esperada;
        std::optional<std::string> abrir;
    } casos[] = {
        {{"app"}, Pantalla::inicio(), std::nullopt},
        {{"app", "--nuevo"}, plantilla("escritorio"), std::nullopt},
        {{"app", "--nuevo", "tableta"}, plantilla("tableta"), std::nullopt},
        {{"app", "--nuevo", "--abrir", "abc"}, plantilla("escritorio"), std::nullopt},  // an option is no template
        {{"app", "--abrir", "abc", "--nuevo", "movil"}, plantilla("movil"), std::nullopt},
        {{"app", "--abrir", "abc"}, Pantalla::inicio(), "abc"},
        {{"app", "--nuevo", "web", "--servidores"}, Pantalla::servidores(), std::nullopt},
        {{"app", "--nuevo", "--servidores"}, Pantalla::servidores(), std::nullopt},
        {{"app", "--servidores-prueba"}, Pantalla::inicio(), std::nullopt},  // the test build's option: unknown here
        {{"app", "--abrir", "a", "--abrir", "b"}, Pantalla::inicio(), "a"},
    };
    // Every case gets a fresh navigation, which starts at home, so each row is judged from the
    // same state.
    for (const auto& caso : casos) {
        Navegacion nav;
        // The second argument says a customer is signed in. The rows show that options compete by
        // rank, not by position: "--servidores" beats "--nuevo", and "--nuevo" beats "--abrir"
        // even when "--abrir" comes first. An option right after "--nuevo" is not taken as its
        // template, which falls back to "escritorio". With two "--abrir" the first id wins.
        EXPECT_EQ(aplicarArgumentosLanzamiento(caso.argumentos, true, nav), caso.abrir)
            << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(nav.pantalla(), caso.esperada) << testing::PrintToString(caso.argumentos);
    }
    // Pins the fallback template's size, 1440 wide with a fixed height, since several rows above
    // depend on "escritorio".
    ASSERT_EQ(Plantilla::conId("escritorio").ancho, 1440);
    EXPECT_FALSE(Plantilla::conId("escritorio").altoAutomatico);
}

// The test build's own arguments, asked first: a screen they name wins over
// the application's rules, nothing lets those rules go on, and nobody
// signed in still changes nothing.
TEST(ArgumentosLanzamiento, LasDeLaCompilacionDePruebaSePreguntanAntes) {
    // Installs a process-wide hook that names a screen only when "--probar" is present. It stays
    // set until it is reset at the end of the test.
    fijarLanzamientoEnPruebas([](const std::vector<std::string>& argumentos) -> std::optional<Pantalla> {
        if (std::ranges::find(argumentos, "--probar") == argumentos.end()) return std::nullopt;
        return Pantalla::editor("de-prueba", std::nullopt);
    });
    // Unlike the first test, the signed-in flag varies here, so the last row can check that the
    // hook is also ignored when nobody is signed in.
    const struct {
        std::vector<std::string> argumentos;
        bool conectado;
        Pantalla esperada;
    } casos[] = {
        {{"app", "--servidores", "--probar"}, true, Pantalla::editor("de-prueba", std::nullopt)},
        {{"app", "--abrir", "abc", "--probar"}, true, Pantalla::editor("de-prueba", std::nullopt)},
        {{"app", "--servidores"}, true, Pantalla::servidores()},
        {{"app", "--probar"}, false, Pantalla::inicio()},
    };
    // No row hands back an id, not even "--abrir abc --probar": once the hook names a screen, the
    // "--abrir" rule is never reached.
    for (const auto& caso : casos) {
        Navegacion nav;
        EXPECT_FALSE(aplicarArgumentosLanzamiento(caso.argumentos, caso.conectado, nav));
        EXPECT_EQ(nav.pantalla(), caso.esperada) << testing::PrintToString(caso.argumentos);
    }
    // Installs an empty hook so that later tests in the same process see only the application's
    // own rules.
    fijarLanzamientoEnPruebas({});
}

// What cannot be carried out is refused with the sentence the program
// prints, whichever rule would have won, and changes nothing even with a
// customer signed in: the running window checks again what a second start
// hands it.
TEST(ArgumentosLanzamiento, LoQueNoSePuedeCumplirSeRechaza) {
    // The full list of templates a launch may name. "bienvenida" is not in it, so the row below
    // shows that the welcome template cannot be asked for from the command line.
    const std::string sinPlantilla = "Las plantillas son: web, webmovil, escritorio, tableta, movil, redes, "
                                     "presentacion, aplicacion, appmovil.";
    // The message used for every form of "--abrir" without a usable id: nothing after it, an empty
    // string, or another option after it.
    const std::string sinId =
        "Falta el identificador del diseño: escribe «--abrir» seguido del identificador de un diseño de tu cuenta.";
    const struct {
        std::vector<std::string> argumentos;
        std::string mensaje;
    } casos[] = {
        {{"app", "--nuevo", "no-existe"}, "No hay ninguna plantilla «no-existe». " + sinPlantilla},
        {{"app", "--nuevo", "Tableta"}, "No hay ninguna plantilla «Tableta». " + sinPlantilla},  // case-sensitive
        {{"app", "--nuevo", "bienvenida"}, "No hay ninguna plantilla «bienvenida». " + sinPlantilla},
        {{"app", "--servidores", "--nuevo", "no-existe"}, "No hay ninguna plantilla «no-existe». " + sinPlantilla},
        {{"app", "--abrir"}, sinId},
        {{"app", "--abrir", ""}, sinId},
        {{"app", "--abrir", "--nuevo", "movil"}, sinId},
        {{"app", "--nuevo", "movil", "--abrir"}, sinId},
    };
    // The check returns a result that tests false on failure and carries the printed sentence in
    // fallo().
    for (const auto& caso : casos) {
        const auto comprobados = comprobarArgumentosLanzamiento(caso.argumentos);
        ASSERT_FALSE(comprobados) << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(comprobados.fallo().mensaje, caso.mensaje);
        // Applying the same refused arguments, even with a customer signed in, must hand back no
        // id and publish no change; the observer counts every notice.
        Navegacion nav;
        int avisos = 0;
        const auto s = nav.observar([&](Navegacion::Cambio) { ++avisos; });
        EXPECT_FALSE(aplicarArgumentosLanzamiento(caso.argumentos, true, nav));
        EXPECT_EQ(avisos, 0) << testing::PrintToString(caso.argumentos);
    }
    // Arguments the check must accept. "--servidores-prueba --vista" passes the check even though
    // the application's rules treat it as unknown and stay at home.
    for (const std::vector<std::string>& validos :
         {std::vector<std::string>{"app"}, {"app", "--nuevo"}, {"app", "--nuevo", "appmovil"}, {"app", "--abrir", "x"},
          {"app", "--servidores-prueba", "--vista"}})
        EXPECT_TRUE(comprobarArgumentosLanzamiento(validos)) << testing::PrintToString(validos);
}

// Without a signed-in customer, no option moves the screen, hands back an id or notifies
// observers.
TEST(ArgumentosLanzamiento, SinClienteNoCambiaNada) {
    for (const std::vector<std::string>& argumentos : {std::vector<std::string>{"app", "--nuevo", "web"},
                                                      {"app", "--abrir", "abc"},
                                                      {"app", "--servidores"}}) {
        Navegacion nav;
        int avisos = 0;
        const auto s = nav.observar([&](Navegacion::Cambio) { ++avisos; });
        EXPECT_FALSE(aplicarArgumentosLanzamiento(argumentos, false, nav));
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
    // A value means the launch is answered on the console with that text; an empty result means
    // the application opens.
    const auto version = respuestaDeConsola({"app", "--version"});
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, "Sorvenia Code " + versionYCompilacion() + "\n");
    // The version and build text must contain the word "compilación", which comes from
    // versionYCompilacion.
    EXPECT_NE(version->find("compilación"), std::string::npos);

    // Both the long and the short help option answer, even after other options such as "--nuevo
    // web".
    for (const char* opcion : {"--help", "-h"}) {
        const auto ayuda = respuestaDeConsola({"app", "--nuevo", "web", opcion});
        ASSERT_TRUE(ayuda.has_value()) << opcion;
        // The help must name each option and reach the last template in the list.
        for (const char* parte : {"--nuevo [plantilla]", "--abrir <id>", "--servidores", "--version", "appmovil"})
            EXPECT_NE(ayuda->find(parte), std::string::npos) << parte;
    }
    // A link argument whose text contains "--help" is a single argument, not the help option, so
    // it opens the application.
    for (const std::vector<std::string>& abren :
         {std::vector<std::string>{"app"}, {"app", "--nuevo", "web"}, {"app", "sorvenia-tarvel://conectar?--help"}})
        EXPECT_FALSE(respuestaDeConsola(abren).has_value()) << abren.back();
}

}  // namespace
}  // namespace sorvenia
