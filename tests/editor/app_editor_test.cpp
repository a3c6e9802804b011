// The app panel of the real editor page (AppEditor): the design's project
// made on the page's request (saved first), and the mobile part of an
// agent's brief.

#include "editor/gui/app_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor_abierto_prueba.h"
#include "esperar_bucle.h"
#include "marco_prueba.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;

class AppEditorTest : public prueba::EditorAbiertoPrueba {};

// The design's app project from the page's "app" panel: a design without an
// id is saved first (and, when the account refuses it, the page is told the
// account's reason), the
// "appmovil" template makes a mobile project, and a design with a project
// gets it back at once, even with a change pending.
TEST_F(AppEditorTest, ElPanelDeAppCreaElProyectoDelDisenoGuardado) {
    abrir(std::nullopt, Plantilla::conId("appmovil"));
    ASSERT_TRUE(esperarLlamada("app"));
    EXPECT_EQ(ultimaLlamada("app"), json({{"nuevo", true}, {"movil", true}}));

    // The account refuses the upload: no id, no project.
    servicio.interruptores({{"guardar", {{"status", 500}}}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", false}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("app"),
              json({{"error",
                     "No se ha podido guardar: Fallo forzado de «guardar». Lo de este ordenador queda a "
                     "salvo y se ofrecerá al volver a abrirlo."}}));
    EXPECT_FALSE(modelo_->proyectoApp());
    servicio.interruptores(json::object());

    // With a change the design is uploaded first, then the project made;
    // a second request meanwhile (a double click) gets the same project.
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Mi app de citas"}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", false}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", false}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("proyecto"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(modelo_->id());
    ASSERT_TRUE(modelo_->proyectoApp());
    const json resumen = ultimaLlamada("app").at("proyecto");
    EXPECT_EQ(ultimaLlamada("app").value("creado", false), true) << "the page announces a new project";
    const auto carpeta = ProyectoAplicacion::raiz() / "mi-app-de-citas";
    EXPECT_EQ(resumen.at("carpeta"), carpeta.string());
    EXPECT_EQ(resumen.at("movil"), true);
    EXPECT_TRUE(std::filesystem::is_directory(carpeta / "ios"));
    EXPECT_EQ(Preferencias::estandar().mapaTextos("appDeDiseno").at(*modelo_->id()), "mi-app-de-citas");
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_FALSE(std::filesystem::exists(ProyectoAplicacion::raiz() / "mi-app-de-citas-2"));
    EXPECT_EQ(std::ranges::count(llamadas(), std::string("app")), 3) << "nuevo, the error, one summary";

    // Asked again with a change pending: the same project, and no answer.
    const auto llamadasApp = std::ranges::count(llamadas(), std::string("app"));
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", false}}}, {"nombre", "Mi app de citas"}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", true}});
    enviar({{"tipo", "app"}, {"accion", "estado"}});
    ASSERT_TRUE(esperarHasta([&] { return std::ranges::count(llamadas(), std::string("app")) == llamadasApp + 1; }));
    EXPECT_EQ(ultimaLlamada("app").at("proyecto").at("carpeta"), carpeta.string());
    EXPECT_FALSE(ultimaLlamada("app").contains("creado")) << "an existing project is not announced again";
    EXPECT_FALSE(std::filesystem::exists(ProyectoAplicacion::raiz() / "mi-app-de-citas-2"));

    // iPhone work needs a Mac, and says so; an action that does not exist
    // is answered as such.
    enviar({{"tipo", "app"}, {"accion", "xcode"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("movil"); }));
    EXPECT_EQ(ultimaLlamada("app"), json({{"movil", {{"aviso", Movil::textoSoloMac}}}}));
    enviar({{"tipo", "app"}, {"accion", "inventada"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("app"),
              json({{"error", "Las aplicaciones todavía no están disponibles en Sorvenia Code."}}));
}

// The first upload of a new design is still running when the user asks for
// the app: its id is on the way, so the project waits for it instead of
// asking the user to save.
TEST_F(AppEditorTest, ElPanelDeAppEsperaALaPrimeraSubida) {
    servicio.interruptores({{"guardar", {{"colgar", 120}}}});  // held until let go below
    abrir(std::nullopt, Plantilla::conId("aplicacion"));
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Reservas"}});
    ASSERT_TRUE(esperarHasta([&] { return servicio.colgadas() == 1; }));
    enviar({{"tipo", "app"}, {"accion", "crear"}});
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("proyecto"); }, std::chrono::seconds(30)))
        << ultimaLlamada("app");
    ASSERT_TRUE(modelo_->id());
    EXPECT_EQ(Preferencias::estandar().mapaTextos("appDeDiseno").at(*modelo_->id()),
              ultimaLlamada("app").at("proyecto").at("nombre"));
    EXPECT_FALSE(ultimaLlamada("app").at("proyecto").contains("movil"));
    EXPECT_EQ(servicio.registroDe("guardar").size(), 1u) << "one upload only";
}

// The mobile part of an agent's brief, for what the computer has: the
// Android sentence picked by what was found, iPhone builds always left to a
// Mac, and the fixed ends. No sentence claims Xcode or Android Studio.
TEST(AppEditorReglas, ElEncargoDeUnaAppMovil) {
    const std::string inicio =
        "La app nativa va en ios/ (SwiftUI, skill app-ios) y android/ (Kotlin + Compose, skill app-android): LEE la "
        "skill antes de empezar. iPhone: las apps de iPhone solo se compilan en un Mac con Xcode, así que aquí no se "
        "puede compilar ni ver: escribe el código de ios/ igual, sin compilarlo, y dile al cliente que para probarla "
        "necesita un Mac.";
    const std::string sinSdk =
        " Android: no he encontrado el SDK de Android en este ordenador; escribe el código igual y dile al cliente "
        "que para compilarla y verla necesita el SDK (viene con Android Studio).";
    const std::string compila =
        ". Compila con android/gradlew :app:assembleDebug; el cliente la instala, la abre y la ve EN DIRECTO al lado "
        "del chat con «Compilar» del panel de la app, así que deja el proyecto compilando cada vez que acabes una "
        "parte.";
    const std::string fin =
        " Primero Android (es la que se puede probar aquí); el iPhone con las mismas pantallas y el mismo diseño. Si "
        "la app necesita datos compartidos, cuentas o pagos, usa las conexiones del cliente (Supabase, Stripe) o una "
        "API en su VPS.";
    const EntornoMovil::Simulador iphone{"A1-B2", "iPhone 16", true};
    const struct {
        EntornoMovil entorno;
        std::string medio;
    } casos[] = {
        {{}, sinSdk},
        // Whatever an iPhone toolchain says, it is not used here.
        {{"16.2", iphone, std::nullopt, std::nullopt, {}, std::nullopt, false, std::nullopt, std::nullopt}, sinSdk},
        // Debian's adb package is no SDK: the agent is told what it lacks.
        {{std::nullopt,
          std::nullopt,
          std::nullopt,
          "/usr/lib/jvm/java-17",
          {},
          std::nullopt,
          false,
          std::nullopt,
          "Faltan la plataforma de Android y las build-tools en /usr/lib/android-sdk."},
         " Android: el SDK de este ordenador está incompleto. Faltan la plataforma de Android y las build-tools en "
         "/usr/lib/android-sdk. No compiles: escribe el código igual y dile al cliente que instale lo que falta "
         "desde Android Studio (Tools › SDK Manager) para compilarla y verla."},
        // A Java home alone builds nothing.
        {{std::nullopt,
          std::nullopt,
          std::nullopt,
          "/usr/lib/jvm/java-17",
          {"Pixel"},
          std::nullopt,
          true,
          std::nullopt,
          std::nullopt},
         sinSdk},
        {{std::nullopt,
          std::nullopt,
          "/home/a/Android/Sdk",
          std::nullopt,
          {},
          std::nullopt,
          false,
          std::nullopt,
          std::nullopt},
         " Android: SDK en /home/a/Android/Sdk, sin JDK 17 o posterior (sin emuladores creados)" + compila},
        {{"16.2",
          iphone,
          "/home/a/Android/Sdk",
          "/usr/lib/jvm/java-17",
          {"Pixel_8", "Tablet"},
          "emulator-5554",
          true,
          std::nullopt,
          std::nullopt},
         " Android: SDK en /home/a/Android/Sdk, JDK en /usr/lib/jvm/java-17, emuladores: Pixel_8, Tablet" + compila},
    };
    for (const auto& caso : casos) {
        const std::string encargo = AppEditor::encargoMovil(caso.entorno);
        EXPECT_EQ(encargo, inicio + caso.medio + fin);
        EXPECT_EQ(encargo.find("Xcode 16.2"), std::string::npos);
        EXPECT_EQ(encargo.find("no tiene Android Studio"), std::string::npos);
    }
}

// The panel's "app" actions against the stand-in frame, with the mobile
// panel's actions in the same table: an action nobody answers gets the
// panel's error, a malformed one nothing; "crear" saves first and tells the
// page why the project could not be made.
TEST(AppEditorMarco, LasAccionesDelPanel) {
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    auto& app = marco->anadir<AppEditor>();
    marco->anadir<MovilEditor>();
    const json noDisponible = {{"error", "Las aplicaciones todavía no están disponibles en Sorvenia Code."}};
    const struct {
        json mensaje;
        std::vector<json> respuestas;
    } casos[] = {
        {{{"accion", "inventada"}}, {noDisponible}},
        {{{"accion", 3}}, {}},
        {json::object(), {}},
        // Without a project these answer nothing, and are no unknown action.
        {{{"accion", "estado"}}, {}},
        {{{"accion", "parar"}}, {}},
        {{{"accion", "xcode"}}, {}},
        {{{"accion", "espejoParar"}}, {}},
        // A "movil" that is not a boolean is no request.
        {{{"accion", "crear"}, {"movil", "sí"}}, {}},
    };
    for (const auto& caso : casos) {
        marco->llamadas.clear();
        json mensaje = caso.mensaje;
        mensaje["tipo"] = "app";
        marco->recibir(mensaje);
        prueba::dejarCorrer(std::chrono::milliseconds(50));
        EXPECT_EQ(marco->llamadasA("app"), caso.respuestas) << mensaje;
    }
    EXPECT_EQ(marco->guardadosAntesDePublicar, 0);

    marco->guardado = Fallo{"No se ha podido guardar el diseño.", "x"};
    marco->recibir({{"tipo", "app"}, {"accion", "crear"}, {"movil", true}});
    ASSERT_TRUE(esperarHasta([&] { return !marco->llamadasA("app").empty(); }));
    EXPECT_EQ(marco->llamadasA("app").back(), json({{"error", "No se ha podido guardar el diseño."}}));
    EXPECT_EQ(marco->guardadosAntesDePublicar, 1);
    EXPECT_FALSE(app.proyecto());
    marco->cerrar();
}

}  // namespace
}  // namespace sorvenia
