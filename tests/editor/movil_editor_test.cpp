// The mobile panel (MovilEditor) in the real editor page and against the
// stand-in frame, with the stand-in Android SDK: a build, the mirror,
// parking and closing.

#include "editor/gui/movil_editor.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor_abierto_prueba.h"
#include "esperar_bucle.h"
#include "foto_prueba.h"
#include "marco_prueba.h"
#include "movil_prueba.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;

class MovilEditorTest : public prueba::EditorAbiertoPrueba {};

// The stand-in SDK in a folder of its own, with an emulator listed and a
// device attached whose screen is one colour, named by ANDROID_HOME while
// it lives. At its end every mobile object still alive is closed, as the
// application does at quitting (the device listing a mirror had in flight
// ends before the test's process does), and the folder goes.
class DispositivoPrueba {
public:
    explicit DispositivoPrueba(const std::string& nombre)
        : raiz_(std::filesystem::temp_directory_path() / (nombre + "-" + std::to_string(::getpid()))), sdk_(raiz_) {
        sdk_.fijar("avds", "Pixel_8\n");
        sdk_.fijar("dispositivo", "emulator-5554\tdevice\n");
        sdk_.fijar("pantalla.png", prueba::pngPrueba(1080, 2400, 0x2255aa));
        ::setenv("ANDROID_HOME", sdk_.ruta().c_str(), 1);
    }
    ~DispositivoPrueba() {
        Movil::cerrarTodos();
        ::setenv("ANDROID_HOME", "", 1);
        std::error_code ec;
        std::filesystem::remove_all(raiz_, ec);
    }
    DispositivoPrueba(const DispositivoPrueba&) = delete;
    DispositivoPrueba& operator=(const DispositivoPrueba&) = delete;

    const std::filesystem::path& raiz() const { return raiz_; }
    const prueba::SdkPrueba& sdk() const { return sdk_; }

private:
    std::filesystem::path raiz_;
    prueba::SdkPrueba sdk_;
};

// The mobile panel of a mobile project the page made, in the real editor
// against the stand-in SDK: what it offers, and a build that ends with the
// device's screen in the page. What the panel keeps (its mobile object, the
// mirror as the editor is parked, shown and closed) is read in the case
// below, against the stand-in frame.
TEST_F(MovilEditorTest, ElPanelMovilCompilaYReflejaElDispositivo) {
    const DispositivoPrueba dispositivo("panel-movil");
    const auto& sdk = dispositivo.sdk();
    abrir(std::nullopt, Plantilla::conId("appmovil"));
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Citas móvil"}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", true}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->proyectoApp() != nullptr; }, std::chrono::seconds(30)));
    prueba::proyectoAndroidPrueba(modelo_->proyectoApp()->carpeta(), "es.sorvenia.citas");

    enviar({{"tipo", "app"}, {"accion", "movilEntorno"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("movil"); }));
    const json entorno = ultimaLlamada("app").at("movil").at("entorno");
    EXPECT_EQ(entorno.at("sdk"), sdk.ruta().string());
    EXPECT_EQ(entorno.at("avds"), json({"Pixel_8"}));
    EXPECT_EQ(entorno.at("dispositivoAndroid"), "emulator-5554");
    EXPECT_EQ(entorno.at("xcode"), nullptr);

    // A malformed request does nothing; a good one builds and mirrors.
    enviar({{"tipo", "app"}, {"accion", "compilar"}, {"plataforma", 1}});
    enviar({{"tipo", "app"}, {"accion", "compilar"}, {"plataforma", "android"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").value("movil", json::object()).contains("pantalla"); },
                             std::chrono::seconds(30)));
    EXPECT_EQ(std::ranges::count_if(sdk.llamadasDe("gradlew"), [](const auto&) { return true; }), 1);
    modelo_->cerrar();
}

// What the mobile panel keeps, against the stand-in frame and SDK: one
// mobile object for the project's folder, a build that ends well turns the
// mirror on, the page stops and starts it, parking stops it and showing the
// editor again brings it back, and closing stops everything.
TEST(MovilEditorMarco, ElObjetoMovilYElEspejoSiguenAlEditor) {
    prueba::entornoDelEditor();
    const DispositivoPrueba dispositivo("espejo-movil");
    const auto carpeta = dispositivo.raiz() / "citas-movil";
    prueba::proyectoAndroidPrueba(carpeta, "es.sorvenia.citas");
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->proyecto = std::make_shared<ProyectoAplicacion>(carpeta);
    auto& panel = marco->anadir<MovilEditor>();
    const auto movilDeLaPagina = [&](const char* clave) {
        return std::ranges::any_of(marco->llamadasA("app"),
                                   [&](const json& m) { return m.value("movil", json::object()).contains(clave); });
    };

    marco->recibir({{"tipo", "app"}, {"accion", "movilEntorno"}});
    ASSERT_TRUE(prueba::esperarHasta([&] { return movilDeLaPagina("entorno"); }));
    // The same project keeps its one mobile object.
    const auto movil = panel.movil();
    ASSERT_TRUE(movil);
    EXPECT_EQ(movil->carpeta(), carpeta);
    EXPECT_EQ(panel.movilDe(*marco->proyecto), movil);

    marco->recibir({{"tipo", "app"}, {"accion", "compilar"}, {"plataforma", "android"}});
    ASSERT_TRUE(prueba::esperarHasta([&] { return movilDeLaPagina("pantalla"); }, std::chrono::seconds(30)));
    EXPECT_EQ(panel.espejoActivo(), Movil::Plataforma::android);
    marco->recibir({{"tipo", "app"}, {"accion", "espejoParar"}});
    EXPECT_FALSE(panel.espejoActivo());
    EXPECT_FALSE(movil->espejoEnMarcha());
    marco->recibir({{"tipo", "app"}, {"accion", "espejo"}, {"plataforma", "android"}});
    EXPECT_TRUE(movil->espejoEnMarcha());
    // Parked, nobody sees it; shown again, it comes back.
    panel.alAparcar();
    EXPECT_FALSE(movil->espejoEnMarcha());
    panel.alVolver();
    EXPECT_TRUE(movil->espejoEnMarcha());

    marco->cerrar();
    EXPECT_FALSE(movil->espejoEnMarcha());
    EXPECT_FALSE(panel.espejoActivo());
}

// Without an app project the mobile panel's actions answer nothing: no
// build, no mirror, not even the iPhone's "needs a Mac".
TEST(MovilEditorMarco, SinProyectoNingunaAccionHaceNada) {
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    auto& movil = marco->anadir<MovilEditor>();
    for (const char* accion : {"movilEntorno", "androidStudio", "compilar", "espejo", "espejoParar", "xcode",
                               "simulador", "instalarXcode"}) {
        marco->recibir({{"tipo", "app"}, {"accion", accion}, {"plataforma", "android"}});
        prueba::dejarCorrer(std::chrono::milliseconds(50));
        EXPECT_TRUE(marco->llamadas.empty()) << accion << ": " << marco->llamadas.front().first;
    }
    EXPECT_FALSE(movil.movil());
    EXPECT_FALSE(movil.espejoActivo());
    marco->cerrar();
}

}  // namespace
}  // namespace sorvenia
