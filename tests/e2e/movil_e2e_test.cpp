// A mobile app project's Android build in the test build, end to end, with
// the stand-in SDK and Gradle wrapper of tests/apoyo/movil: the panel learns
// what the SDK offers; "compilar" streams the build's lines, starts the
// emulator when no device runs, waits for it, installs, launches and
// reports; the mirror brings the device's frames, and says why it has none
// (no SDK, no device) and what to do; a Gradle failure shows its first error
// lines; leaving the design stops the build and the mirror.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_e2e.h"
#include "diseno_prueba.h"
#include "movil_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

constexpr const char* idDiseno = "00112233445566cc";

class MovilE2E : public prueba::AppE2E {
protected:
    void abrirDiseno() { abrirDisenoGuardado(idDiseno, "Citas Ercilla"); }
    // The signed-in customer's design open, and made a mobile app project.
    void crearProyectoMovil() {
        entrarComoCliente();
        arrancarCuentaLocal();
        abrirDiseno();
        escucharApp();
        enviarApp({{"accion", "crear"}, {"movil", true}});
        ASSERT_TRUE(prueba::esperarQue([&] { return !resumen().is_null(); }, std::chrono::seconds(30)))
            << recibidos().dump();
    }
    json recibidos() { return recibidosApp(); }
    void enviarApp(json mensaje) {
        mensaje["tipo"] = "app";
        enviarDesdeElEditor(mensaje);
    }
    // The inner objects of the "movil" messages that hold `clave`.
    std::vector<json> movil(const std::string& clave) {
        std::vector<json> hallados;
        for (const auto& m : recibidos())
            if (m.is_object() && m.contains("movil") && m["movil"].contains(clave)) hallados.push_back(m["movil"]);
        return hallados;
    }
    json resumen() {
        for (const auto& m : recibidos())
            if (m.is_object() && m.contains("proyecto")) return m["proyecto"];
        return nullptr;
    }
    // The running processes whose command line names `texto`.
    static std::vector<std::string> procesosCon(const std::string& texto) {
        std::vector<std::string> hallados;
        for (const auto& e : fs::directory_iterator("/proc")) {
            const auto linea = prueba::leer(e.path() / "cmdline");
            if (linea && linea->find(texto) != std::string::npos) hallados.push_back(*linea);
        }
        return hallados;
    }
};

TEST_F(MovilE2E, CompilaArrancaElEmuladorInstalaAbreYRefleja) {
    const prueba::SdkPrueba sdk(raiz_);
    sdk.fijar("avds", "Pixel_8\n");
    sdk.fijar("pantalla.png", prueba::pngPantallaPrueba(0x2f6f5e));
    cambiarEntorno({{"ANDROID_HOME", sdk.ruta().string()}});
    ASSERT_NO_FATAL_FAILURE(crearProyectoMovil());
    const fs::path carpeta = resumen()["carpeta"].get<std::string>();
    prueba::proyectoAndroidPrueba(carpeta, "es.sorvenia.citas");

    // The app menu's mobile option opens the panel, which asks what the
    // SDK offers: its folder, one emulator, no device yet.
    ASSERT_EQ(valor("document.getElementById('app-boton').click();"
                    " const o = document.getElementById('app-movil'); if (!o) return false; o.click(); return true;",
                    "editor"),
              true);
    ASSERT_TRUE(esperarQue([&] { return !movil("entorno").empty(); }));
    ASSERT_TRUE(esperarQue([&] {
        return valor("return document.querySelector('#movil-entorno li[data-requisito=sdk]')?.dataset.listo;", "editor") ==
               "true";
    }));
    const json entorno = movil("entorno").front()["entorno"];
    EXPECT_EQ(entorno["sdk"], sdk.ruta().string());
    EXPECT_EQ(entorno["android"], true);
    EXPECT_EQ(entorno["avds"], json({"Pixel_8"}));
    EXPECT_EQ(entorno["xcode"], nullptr);
    EXPECT_FALSE(entorno.contains("dispositivoAndroid"));

    // The build: its lines, the emulator started and waited for, the
    // install, the launch and the report.
    ASSERT_EQ(valor("document.getElementById('movil-compilar').click(); return 1;", "editor"), 1);
    ASSERT_TRUE(esperarQue([&] { return !movil("compilado").empty(); }, 40s)) << recibidos().dump();
    EXPECT_EQ(movil("compilado").front(), json({{"compilado", "android"}, {"ok", true}, {"texto", "Abierta en el emulador."}}));
    EXPECT_EQ(movil("compilando").size(), 1u);
    std::vector<std::string> lineas;
    for (const auto& l : movil("linea")) lineas.push_back(l["linea"]);
    for (const char* esperada : {"> Task :app:compileDebugKotlin", "BUILD SUCCESSFUL in 3s", "Arrancando el emulador Pixel_8…", "Success"})
        EXPECT_NE(std::find(lineas.begin(), lineas.end(), esperada), lineas.end()) << esperada;
    const auto emulador = sdk.llamadasDe("emulator");
    ASSERT_FALSE(emulador.empty());
    EXPECT_EQ(emulador.back(), (std::vector<std::string>{"emulator", "-avd", "Pixel_8", "-no-snapshot-save", "-no-boot-anim"}));
    const auto adb = sdk.llamadasDe("adb");
    EXPECT_NE(std::find(adb.begin(), adb.end(),
                        std::vector<std::string>{"adb", "-s", "emulator-5554", "shell", "monkey", "-p", "es.sorvenia.citas",
                                                 "-c", "android.intent.category.LAUNCHER", "1"}),
              adb.end());

    // The mirror shows the device's frames beside the chat.
    ASSERT_TRUE(esperarQue([&] { return !movil("pantalla").empty(); }, 15s));
    EXPECT_EQ(movil("pantalla").front()["plataforma"], "android");
    EXPECT_TRUE(movil("pantalla").front()["pantalla"].get<std::string>().starts_with("data:image/jpeg;base64,"));
    ASSERT_TRUE(esperarQue([&] {
        return valor("const i = document.getElementById('movil-pantalla'); return !!i && !i.hidden && i.complete &&"
                     " i.naturalWidth === 420;",
                     "editor") == true;
    }));
    EXPECT_EQ(valor("return document.getElementById('movil-resultado').className.includes('bien');", "editor"), true);
    // The device row follows the emulator the build started.
    const std::string filaDispositivo =
        "return document.querySelector('#movil-entorno [data-requisito=dispositivo] small')?.textContent;";
    EXPECT_EQ(valor(filaDispositivo, "editor"), "Emulador en marcha (emulator-5554)");
    EXPECT_TRUE(capturar("ventana", "movil-espejo.png", "editor"));

    // The emulator goes away: the card says so instead of keeping its last
    // frame; back, its screen shows again.
    sdk.quitar("dispositivo");
    ASSERT_TRUE(esperarQue([&] {
        return valor("const i = document.getElementById('movil-pantalla'), p = document.getElementById('movil-espejo-espera');"
                     " return i.hidden && !p.hidden && p.textContent;",
                     "editor") == "El dispositivo se ha desconectado.";
    })) << "the mirror kept the gone device's frame";
    EXPECT_EQ(valor(filaDispositivo, "editor"), "Emulador «Pixel_8»: se arranca al compilar");
    EXPECT_TRUE(capturar("ventana", "movil-desconectado.png", "editor"));
    sdk.fijar("dispositivo", "emulator-5554\tdevice\n");
    ASSERT_TRUE(esperarQue([&] {
        return valor("const i = document.getElementById('movil-pantalla'); return !i.hidden && i.naturalWidth === 420;",
                     "editor") == true;
    })) << "no frame once the device was back";

    // A Gradle failure reports its first error lines.
    sdk.fijar("gradle-falla", "");
    ASSERT_EQ(valor("document.getElementById('movil-compilar').click(); return 1;", "editor"), 1);
    ASSERT_TRUE(esperarQue([&] { return movil("compilado").size() == 2; }, 30s));
    ASSERT_TRUE(esperarQue([&] {
        return valor("return document.getElementById('movil-resultado').className.includes('mal');", "editor") == true;
    }));
    EXPECT_EQ(movil("compilado")[1]["ok"], false);
    EXPECT_EQ(movil("compilado")[1]["texto"],
              "e: file:///proyecto/android/app/src/main/java/com/ejemplo/MainActivity.kt:12:5 Unresolved reference: "
              "Texto\ne: file:///proyecto/android/app/src/main/java/com/ejemplo/MainActivity.kt:20:9 Unresolved "
              "reference: Boton\nExecution failed for task ':app:compileDebugKotlin'.");
    EXPECT_TRUE(capturar("ventana", "movil-fallo-gradle.png", "editor"));

    // A build that hangs, then the user leaves the design: nothing of the
    // build or of the mirror keeps running.
    sdk.quitar("gradle-falla");
    {
        std::ofstream(carpeta / "android/gradlew") << "#!/bin/sh\necho $$ > \"$ANDROID_HOME/gradle.pid\"\nsleep 60\n";
    }
    enviarApp({{"accion", "compilar"}, {"plataforma", "android"}});
    ASSERT_TRUE(esperarQue([&] { return fs::exists(sdk.ruta() / "gradle.pid"); }));
    enviarApp({{"accion", "espejo"}, {"plataforma", "android"}});
    enviarDesdeElEditor({{"tipo", "salir"}});
    pid_t gradle = 0;
    std::ifstream(sdk.ruta() / "gradle.pid") >> gradle;
    ASSERT_GT(gradle, 0);
    // The wrapper's whole process group goes, its sleeping child included.
    EXPECT_TRUE(esperarQue([&] { return ::kill(-gradle, 0) != 0; }, 15s));
    EXPECT_TRUE(esperarQue([&] { return procesosCon(sdk.ruta().string()).empty() && procesosCon(carpeta.string()).empty(); }, 15s));
    const auto capturas = [&] {
        std::size_t n = 0;
        for (const auto& l : sdk.llamadasDe("adb")) n += l.size() > 3 && l[3] == "exec-out";
        return n;
    };
    const auto antes = capturas();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(capturas(), antes);
}

// «Ver pantalla» never waits for ever: with no SDK, and then with one but
// no device, the mirror's card says why there is no picture and what to do;
// both fixed while it runs, the device's screen shows.
TEST_F(MovilE2E, VerPantallaSinSdkNiDispositivoDiceQueHacer) {
    // The stand-in SDK's folder, not made yet.
    cambiarEntorno({{"ANDROID_HOME", (raiz_ / "sdk").string()}});
    ASSERT_NO_FATAL_FAILURE(crearProyectoMovil());
    ASSERT_EQ(valor("document.getElementById('app-boton').click();"
                    " const o = document.getElementById('app-movil'); if (!o) return false; o.click(); return true;",
                    "editor"),
              true);
    ASSERT_TRUE(esperarQue([&] { return !movil("entorno").empty(); }));
    ASSERT_EQ(valor("document.getElementById('movil-espejo-boton').click(); return 1;", "editor"), 1);

    const std::string tarjeta =
        "const i = document.getElementById('movil-pantalla'), p = document.getElementById('movil-espejo-espera');"
        " return i.hidden && !p.hidden && p.classList.contains('motivo') ? p.textContent : '';";
    const auto dice = [&](const std::string& texto) {
        return esperarQue([&] {
            const json t = valor(tarjeta, "editor");
            return t.is_string() && t.get<std::string>().find(texto) != std::string::npos;
        });
    };
    // No SDK (at most the adb of a distribution): how to get one.
    ASSERT_TRUE(dice("no puedo ver la pantalla")) << valor(tarjeta, "editor");
    const std::string sinSdk = valor(tarjeta, "editor");
    EXPECT_NE(sinSdk.find("ANDROID_HOME"), std::string::npos) << sinSdk;
    EXPECT_NE(sinSdk.find("Android Studio"), std::string::npos) << sinSdk;
    EXPECT_TRUE(capturar("ventana", "movil-espejo-sin-sdk.png", "editor"));

    // An SDK, and no device: plug one in or start an emulator.
    const prueba::SdkPrueba sdk(raiz_);
    ASSERT_TRUE(dice("No hay ningún emulador ni teléfono Android listo")) << valor(tarjeta, "editor");
    const std::string sinDispositivo = valor(tarjeta, "editor");
    EXPECT_NE(sinDispositivo.find("Arranca un emulador"), std::string::npos) << sinDispositivo;
    EXPECT_NE(sinDispositivo.find("conecta un teléfono por USB"), std::string::npos) << sinDispositivo;
    // The panel's list looks again and finds the SDK the mirror found.
    EXPECT_TRUE(esperarQue([&] {
        return valor("return document.querySelector('#movil-entorno li[data-requisito=sdk]')?.dataset.listo;",
                     "editor") == "true";
    }));
    EXPECT_TRUE(capturar("ventana", "movil-espejo-sin-dispositivo.png", "editor"));

    // A phone plugged in: its screen.
    sdk.fijar("pantalla.png", prueba::pngPantallaPrueba(0x6b3fa0));
    sdk.fijar("dispositivo", "R58M12ABC\tdevice\n");
    ASSERT_TRUE(esperarQue([&] {
        return valor(
                   "const i = document.getElementById('movil-pantalla'); return !i.hidden && i.complete &&"
                   " i.naturalWidth === 420 && document.getElementById('movil-espejo-espera').hidden;",
                   "editor") == true;
    })) << "no frame once the device was there";
    EXPECT_TRUE(capturar("ventana", "movil-espejo-tras-conectar.png", "editor"));
    // Each reason was told once.
    std::vector<json> motivos;
    for (const auto& m : movil("sinPantalla")) motivos.push_back(m["sinPantalla"]);
    ASSERT_GE(motivos.size(), 3u) << json(motivos).dump();
    EXPECT_EQ(motivos.back(), nullptr);
    for (std::size_t i = 1; i < motivos.size(); ++i) EXPECT_NE(motivos[i], motivos[i - 1]) << json(motivos).dump();
}

}  // namespace
}  // namespace sorvenia
