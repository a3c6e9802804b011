// What the mobile builds read from the Android tools' output.

#include "aplicaciones/lecturas_movil.h"

#include <gtest/gtest.h>

namespace sorvenia {
namespace {

using namespace LecturasMovil;

TEST(LecturasMovil, ListaDeEmuladores) {
    const struct {
        std::string salida;
        std::vector<std::string> avds;
    } casos[] = {
        {"INFO    | Storing crashdata in: /tmp/emu-crash.db\nPixel_8_API_34\n", {"Pixel_8_API_34"}},
        {"Pixel_8\n\nTablet_10\n", {"Pixel_8", "Tablet_10"}},
        // A name is kept as printed (no trimming), a line with a space is a
        // log line, and so is the runner's line for a program that did not start.
        {"INFOS\nPixel 8\nno arranca: No such file or directory\n\tTab\n", {"\tTab"}},
        {"", {}},
    };
    for (const auto& caso : casos) EXPECT_EQ(avds(caso.salida), caso.avds) << caso.salida;
}

TEST(LecturasMovil, DispositivoListo) {
    const struct {
        std::string salida;
        std::optional<std::string> serial;
    } casos[] = {
        {"List of devices attached\n", std::nullopt},
        {"List of devices attached\n\n", std::nullopt},
        {"List of devices attached\nemulator-5554\tdevice\n\n", "emulator-5554"},
        {"List of devices attached\nemulator-5554\toffline\n", std::nullopt},
        {"List of devices attached\nR58M\tunauthorized\nemulator-5556\tdevice\n", "emulator-5556"},
        // The server's start-up lines come first the first time adb runs:
        // the first is skipped as a heading and the others have no tab.
        {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\nList of devices attached\n"
         "0123456789ABCDEF\tdevice\n",
         "0123456789ABCDEF"},
        // A device line must be exactly serial, tab, state.
        {"List of devices attached\nemulator-5554\tdevice\tusb:1-1\n", std::nullopt},
        {"List of devices attached\nemulator-5554 device\n", std::nullopt},
        // The heading is never a device, whatever it says.
        {"serial\tdevice\n", std::nullopt},
        {"no arranca: Permission denied\n", std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(dispositivoListo(caso.salida), caso.serial) << caso.salida;
}

TEST(LecturasMovil, ArranqueDelEmulador) {
    EXPECT_TRUE(arrancado("1"));
    EXPECT_TRUE(arrancado("1\n"));
    EXPECT_TRUE(arrancado(" 1\r\n"));
    EXPECT_FALSE(arrancado(""));
    EXPECT_FALSE(arrancado("0\n"));
    EXPECT_FALSE(arrancado("11\n"));
    EXPECT_FALSE(arrancado("error: device offline\n"));
}

TEST(LecturasMovil, FallosDeGradle) {
    // Up to six lines with "e: ", "error" or "FAILURE", in order.
    std::string salida = "> Task :app:compileDebugKotlin\n";
    for (int i = 1; i <= 8; ++i) salida += "e: Main.kt:" + std::to_string(i) + " Unresolved reference\n";
    salida += "FAILURE: Build failed with an exception.\n";
    std::string seis;
    for (int i = 1; i <= 6; ++i) seis += (i > 1 ? "\n" : "") + ("e: Main.kt:" + std::to_string(i) + " Unresolved reference");
    EXPECT_EQ(fallosGradle(salida), seis);
    EXPECT_EQ(fallosGradle("ok\ncompilation error here\nmore\nFAILURE: x\n"), "compilation error here\nFAILURE: x");
    // The match is case-sensitive: "Error" alone is not one.
    const std::string largo = std::string(700, 'a') + "\nError: algo\n";
    EXPECT_EQ(fallosGradle(largo), largo.substr(largo.size() - 600));
    // Characters, not bytes: a tail never splits one.
    const std::string acentos = std::string(10, 'x') + [] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += "ñ";
        return s;
    }();
    EXPECT_EQ(fallosGradle(acentos), acentos.substr(10));
}

TEST(LecturasMovil, LanzamientoQueNoAbre) {
    EXPECT_EQ(falloLanzamiento(0, "Events injected: 1\n"), std::nullopt);
    EXPECT_EQ(falloLanzamiento(252, "** No activities found to run, monkey aborted.\n"),
              "No se ha podido abrir: ** No activities found to run, monkey aborted.\n");
    // Old devices exit 0 after aborting.
    EXPECT_EQ(falloLanzamiento(0, "** monkey aborted.\n"), "No se ha podido abrir: ** monkey aborted.\n");
    EXPECT_EQ(falloLanzamiento(-1, "no arranca: x\n"), "No se ha podido abrir: no arranca: x\n");
    const std::string larga(400, 'z');
    EXPECT_EQ(falloLanzamiento(1, larga), "No se ha podido abrir: " + larga.substr(100));
}

TEST(LecturasMovil, ApplicationIdDelGuion) {
    const struct {
        std::string guion;
        std::optional<std::string> id;
    } casos[] = {
        {"defaultConfig {\n  applicationId = \"com.ejemplo.app\"\n}", "com.ejemplo.app"},
        {"applicationId=\"es.sorvenia.mi_app2\"", "es.sorvenia.mi_app2"},
        {"applicationId   =   \"a.b\"\napplicationId = \"c.d\"", "a.b"},
        // Ids with other characters are not ids; a later good one is.
        {"applicationId = \"com.ej-mplo\"\napplicationId = \"com.bien\"", "com.bien"},
        {"applicationId = \"com.ej emplo\"", std::nullopt},
        {"applicationId = \"\"", std::nullopt},
        {"applicationId(\"com.ejemplo\")", std::nullopt},
        {"applicationIdSuffix = \".debug\"", std::nullopt},
        {"namespace = \"com.ejemplo\"", std::nullopt},
        {"applicationId = \"com.sin.cierre", std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(paquete(caso.guion), caso.id) << caso.guion;
}

TEST(LecturasMovil, VersionDeJava) {
    const struct {
        std::string release;
        std::optional<int> version;
    } casos[] = {
        {"IMPLEMENTOR=\"Debian\"\nJAVA_VERSION=\"17.0.15\"\nJAVA_VERSION_DATE=\"2025-04-15\"\n", 17},
        {"JAVA_VERSION=\"21\"\n", 21},
        {"JAVA_VERSION=\"1.8.0_392\"\n", 8},
        {"JAVA_VERSION=\"25.0.3\"", 25},
        {"JAVA_VERSION_DATE=\"2025-04-15\"\n", std::nullopt},
        {"JAVA_VERSION=\"\"\n", std::nullopt},
        {"JAVA_VERSION=\"abc\"\n", std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(versionJava(caso.release), caso.version) << caso.release;
}

TEST(LecturasMovil, ArgumentosDelServidorAdb) {
    using namespace std::string_literals;
    const struct {
        std::string argumentos;
        int puerto;
        bool servidor;
    } casos[] = {
        {"adb\0-L\0tcp:5038\0fork-server\0server\0--reply-fd\0007\0"s, 5038, true},
        {"adb\0-L\0tcp:localhost:5038\0fork-server\0server\0"s, 5038, true},
        {"adb\0-L\0tcp:5038\0fork-server\0server\0"s, 5037, false},
        {"adb\0-P\0005038\0fork-server\0server\0"s, 5038, true},
        {"adb\0fork-server\0server\0"s, 5037, true},
        {"adb\0fork-server\0server\0"s, 5038, false},
        {"adb\0-L\0tcp:5038\0devices\0"s, 5038, false},
        {""s, 5037, false},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(servidorAdb(caso.argumentos, caso.puerto), caso.servidor) << caso.argumentos;
}

}  // namespace
}  // namespace sorvenia
