// The navigation model: screens, the sheets' effect on the open editor, the
// welcome design and the hand-over to the next new design.
#include "navegacion/navegacion.h"

#include <gtest/gtest.h>

#include <memory>

#include "centro/centro.h"
#include "editor_doble.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using Pantalla = Navegacion::Pantalla;
using prueba::EditorDoble;

// A fresh navigation shows home, has both sheets closed, and holds no pending prompt, resources or
// assistant.
TEST(Navegacion, EmpiezaEnInicio) {
    Navegacion nav;
    EXPECT_EQ(nav.pantalla(), Pantalla::inicio());
    EXPECT_EQ(nav.pantalla().caso(), Pantalla::Caso::inicio);
    EXPECT_FALSE(nav.ajustes());
    EXPECT_FALSE(nav.agentes());
    EXPECT_FALSE(nav.promptPendiente);
    EXPECT_TRUE(nav.recursosPendientes.empty());
    EXPECT_FALSE(nav.iaPendiente);
}

// Screens compare by both the design id and the template. A template from conId equals one built
// field by field, and a new design with no id and no template still differs from home.
TEST(Navegacion, IgualdadDePantallas) {
    const auto web = Plantilla::conId("web");
    EXPECT_NE(Pantalla::editor("a", std::nullopt), Pantalla::editor("a", web));
    EXPECT_NE(Pantalla::editor("a", std::nullopt), Pantalla::editor("b", std::nullopt));
    EXPECT_NE(Pantalla::editor(std::nullopt, std::nullopt), Pantalla::inicio());
    EXPECT_EQ(Pantalla::editor(std::nullopt, Plantilla::conId("web")),
              Pantalla::editor(std::nullopt, Plantilla{"web", "Página web", 1440, 900, true}));
    EXPECT_NE(Pantalla::editor(std::nullopt, web), Pantalla::editor(std::nullopt, Plantilla::bienvenida()));
    EXPECT_NE(Pantalla::servidores(), Pantalla::agencia());
    EXPECT_EQ(Pantalla::agencia(), Pantalla::agencia());
}

// The observer reads the screen inside the callback, which shows that the new value is already
// stored when observers are called.
TEST(Navegacion, CadaAsignacionSePublica) {
    Navegacion nav;
    std::vector<Navegacion::Cambio> oidos;
    std::vector<Pantalla> vistas;
    auto s = nav.observar([&](Navegacion::Cambio c) {
        oidos.push_back(c);
        vistas.push_back(nav.pantalla());
    });
    std::vector<std::uint64_t> peticiones;
    const auto nuevo = Pantalla::editor(std::nullopt, Plantilla::web());
    // Each screen is assigned twice in a row to show that assigning an equal screen still notifies
    // and still counts.
    for (const auto& p : {Pantalla::servidores(), Pantalla::servidores(), nuevo, nuevo}) {
        nav.fijarPantalla(p);
        // The request counter goes up by one on every screen assignment, starting from 1 for the
        // first.
        peticiones.push_back(nav.peticion());
    }
    nav.fijarAjustes(true);
    nav.fijarAgentes(false);
    using C = Navegacion::Cambio;
    EXPECT_EQ(oidos, (std::vector<C>{C::pantalla, C::pantalla, C::pantalla, C::pantalla, C::ajustes, C::agentes}));
    EXPECT_EQ(vistas.front(), Pantalla::servidores()) << "observers read the new value";
    EXPECT_TRUE(nav.ajustes());
    // Each assignment is a request of its own, an equal screen's too (two
    // new designs of one template); the sheets are none.
    EXPECT_EQ(peticiones, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    // Toggling the sheets after the four assignments leaves the counter at 4.
    EXPECT_EQ(nav.peticion(), 4u);
}

// Closing either sheet asks the card source and sends its cards to the editor on the shared
// centre, which EditorDoble records as (function, argument) pairs.
TEST(Navegacion, CerrarUnaHojaMandaLasIntegracionesAlEditor) {
    Navegacion nav;
    const Json tarjetas = Json::array({{{"id", "pexels"}, {"estado", "conectada"}}});
    int pedidas = 0;
    nav.integraciones = [&] {
        ++pedidas;
        return tarjetas;
    };

    // With no editor on the centre, the card source is not even called.
    nav.fijarAjustes(false);
    EXPECT_EQ(pedidas, 0) << "no design open: nothing to send";

    auto editor = std::make_shared<EditorDoble>("aaaaaaaaaaaaaaaa");
    // The editor is placed on the process-wide centre and removed at the end so that later tests
    // see no open design.
    Centro::compartido().editor = editor;
    nav.fijarAjustes(true);
    nav.fijarAgentes(true);
    EXPECT_TRUE(editor->paginas.empty()) << "opening a sheet sends nothing";

    // Three closes, one of them on a sheet that was already closed, give three sends; opening a
    // sheet earlier sent none.
    nav.fijarAjustes(false);
    nav.fijarAjustes(false);  // already closed: sent again
    nav.fijarAgentes(false);
    ASSERT_EQ(editor->paginas.size(), 3u);
    for (const auto& [funcion, argumento] : editor->paginas) {
        EXPECT_EQ(funcion, "integraciones");
        EXPECT_EQ(argumento, tarjetas);
    }

    // Without a source of cards nothing is sent either.
    nav.integraciones = nullptr;
    // With a null source, closing stays silent and the count remains 3.
    nav.fijarAgentes(false);
    EXPECT_EQ(editor->paginas.size(), 3u);
    Centro::compartido().editor.reset();
}

// tutorial opens the welcome template on the design named exactly "Bienvenido a Sorvenia Code"
// with the latest modified date; on a tie the earlier one in the list wins; with none it opens a
// new design (no id).
TEST(Navegacion, TutorialAbreElBienvenidoMasReciente) {
    const auto bienvenida = Plantilla::bienvenida();
    // Only id, name and modified date vary between the summaries, so the choice can rest only on
    // those.
    const auto d = [](const char* id, const char* nombre, const char* modificado) {
        return DisenoResumen{id, nombre, 1, std::nullopt, "2025-01-01 10:00:00", modificado};
    };
    struct Caso {
        const char* que;
        std::vector<DisenoResumen> disenos;
        std::optional<std::string> abre;
    };
    const Caso casos[] = {
        {"no designs", {}, std::nullopt},
        {"none with the name", {d("x", "Bienvenido", "2025-05-01 10:00:00")}, std::nullopt},
        {"the later one",
         {d("a", "Bienvenido a Sorvenia Code", "2025-02-01 10:00:00"), d("x", "Otro", "2025-09-01 10:00:00"),
          d("b", "Bienvenido a Sorvenia Code", "2025-03-01 10:00:00")},
         "b"},
        {"equal dates: the first",
         {d("a", "Bienvenido a Sorvenia Code", "2025-03-01 10:00:00"),
          d("b", "Bienvenido a Sorvenia Code", "2025-03-01 10:00:00")},
         "a"},
    };
    for (const auto& c : casos) {
        Navegacion nav;
        nav.tutorial(c.disenos);
        EXPECT_EQ(nav.pantalla(), Pantalla::editor(c.abre, bienvenida)) << c.que;
    }
}

// tomarPendiente hands over the prompt, assistant and resources together and clears them. An empty
// prompt yields nothing and leaves the assistant in place.
TEST(Navegacion, LoPendienteLoTomaUnSoloEditor) {
    Navegacion nav;
    nav.promptPendiente = "";
    nav.iaPendiente = "claude";
    EXPECT_FALSE(nav.tomarPendiente()) << "an empty request is never taken";
    EXPECT_EQ(nav.iaPendiente, "claude") << "and nothing is cleared";

    nav.promptPendiente = "Web para mi panadería";
    nav.recursosPendientes = {Json{{"nombre", "logo"}, {"src", "data:image/png;base64,AA=="}}};
    nav.fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::web()));
    // Changing screens before the take neither consumes nor clears what is pending.
    nav.fijarPantalla(Pantalla::inicio());  // other screens do not touch it

    const auto tomado = nav.tomarPendiente();
    ASSERT_TRUE(tomado);
    EXPECT_EQ(tomado->prompt, "Web para mi panadería");
    EXPECT_EQ(tomado->ia, "claude");
    ASSERT_EQ(tomado->recursos.size(), 1u);
    EXPECT_EQ(tomado->recursos[0]["nombre"], "logo");
    EXPECT_FALSE(nav.promptPendiente);
    EXPECT_TRUE(nav.recursosPendientes.empty());
    EXPECT_FALSE(nav.iaPendiente);
    // After one editor takes it, nothing remains for a second one.
    EXPECT_FALSE(nav.tomarPendiente()) << "only once";
}

}  // namespace
}  // namespace sorvenia
