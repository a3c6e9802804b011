// What the mobile builds read from the Android tools' output.

#include "aplicaciones/lecturas_movil.h"

#include <gtest/gtest.h>

namespace sorvenia {
namespace {

using namespace LecturasMovil;

// avds keeps a line of the emulator's listing as a name, unchanged, unless it is empty, has a
// space, or is one of the log lines shown. For example, "INFOS" is dropped while "\tTab" is kept
// with its tab.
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

// dispositivoListo skips the first line as a heading. It then returns the serial of the first line
// that is exactly serial, tab, "device". In the fifth case "R58M\tunauthorized" is passed over and
// "emulator-5556" is returned.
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

// True only when the output, with surrounding blanks, "\r" and "\n" removed, is exactly "1". So "
// 1\r\n" passes, while "11\n" and "0\n" do not.
TEST(LecturasMovil, ArranqueDelEmulador) {
    EXPECT_TRUE(arrancado("1"));
    EXPECT_TRUE(arrancado("1\n"));
    EXPECT_TRUE(arrancado(" 1\r\n"));
    EXPECT_FALSE(arrancado(""));
    EXPECT_FALSE(arrancado("0\n"));
    EXPECT_FALSE(arrancado("11\n"));
    EXPECT_FALSE(arrancado("error: device offline\n"));
}

// Gradle's output as the build's runner hands it over: its non-empty lines,
// standard output and standard error interleaved.
TEST(LecturasMovil, FallosDeGradle) {
    // The Java runtime's version lines, which lineaDeJava recognises and fallosGradle must never
    // return as the error.
    const std::string banner =
        "openjdk version \"17.0.13\" 2024-10-15\n"
        "OpenJDK Runtime Environment (build 17.0.13+11-Debian-2deb12u1)\n"
        "OpenJDK 64-Bit Server VM (build 17.0.13+11-Debian-2deb12u1, mixed mode, sharing)\n";
    // Gradle's closing advice block, which every expected text leaves out.
    const std::string pruebaCon = "* Try:\n> Run with --stacktrace option to get the stack trace.\n"
                                  "> Run with --info or --debug option to get more log output.\n";
    // Each case pairs Gradle's whole output with the exact text fallosGradle returns. Compiler
    // error lines ("e:", javac's "error:", "ERROR:") come first, warnings such as "w:" are
    // dropped, and then come the lines of the first "What went wrong" block. Leading spaces before
    // "> " are removed, and the text has no final line feed.
    const struct {
        std::string caso;
        std::string salida;
        std::string texto;
    } casos[] = {
        {"kotlin",
         "Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=UTF-8\n> Task :app:compileDebugKotlin FAILED\n"
         "e: file:///home/ana/p/android/app/src/main/java/es/a/MainActivity.kt:12:5 Unresolved reference 'Texto'.\n"
         "w: file:///home/ana/p/android/app/src/main/java/es/a/MainActivity.kt:3:1 Unused import.\n"
         "FAILURE: Build failed with an exception.\n* What went wrong:\nExecution failed for task ':app:compileDebugKotlin'.\n"
         "> A failure occurred while executing org.jetbrains.kotlin.compilerRunner.GradleCompilerRunnerWithWorkers$GradleKotlinCompilerWorkAction\n"
         "   > Compilation error. See log for more details\n" +
             pruebaCon + "BUILD FAILED in 7s\n",
         "e: file:///home/ana/p/android/app/src/main/java/es/a/MainActivity.kt:12:5 Unresolved reference 'Texto'.\n"
         "Execution failed for task ':app:compileDebugKotlin'.\n"
         "> A failure occurred while executing org.jetbrains.kotlin.compilerRunner.GradleCompilerRunnerWithWorkers$GradleKotlinCompilerWorkAction\n"
         "> Compilation error. See log for more details"},
        // A distribution's old Gradle on a project it cannot read: before,
        // only "FAILURE: Build failed with an exception." reached the user.
        {"un gradle viejo",
         banner + "FAILURE: Build failed with an exception.\n* What went wrong:\n"
                  "Project 'app' not found in root project 'android'.\n" + pruebaCon + "BUILD FAILED in 0s\n",
         "Project 'app' not found in root project 'android'."},
        {"javac",
         "> Task :app:compileDebugJavaWithJavac FAILED\n"
         "/home/ana/p/android/app/src/main/java/es/a/Datos.java:8: error: cannot find symbol\n"
         "        Lista<String> l;\n"
         "/home/ana/p/android/app/src/main/java/es/a/Datos.java:9: error: ';' expected\n"
         "2 errors\nFAILURE: Build failed with an exception.\n* What went wrong:\n"
         "Execution failed for task ':app:compileDebugJavaWithJavac'.\n> Compilation failed; see the compiler error output for details.\n" +
             pruebaCon,
         "/home/ana/p/android/app/src/main/java/es/a/Datos.java:8: error: cannot find symbol\n"
         "/home/ana/p/android/app/src/main/java/es/a/Datos.java:9: error: ';' expected\n"
         "Execution failed for task ':app:compileDebugJavaWithJavac'.\n"
         "> Compilation failed; see the compiler error output for details."},
        // The resource linker's error, which Gradle repeats in its block.
        {"recursos",
         "ERROR: /home/ana/p/android/app/src/main/res/values/themes.xml:3: AAPT: error: resource color/marca not found.\n"
         "FAILURE: Build failed with an exception.\n* What went wrong:\nExecution failed for task ':app:processDebugResources'.\n"
         "> Android resource linking failed\n"
         "ERROR: /home/ana/p/android/app/src/main/res/values/themes.xml:3: AAPT: error: resource color/marca not found.\n" +
             pruebaCon,
         "ERROR: /home/ana/p/android/app/src/main/res/values/themes.xml:3: AAPT: error: resource color/marca not found.\n"
         "Execution failed for task ':app:processDebugResources'.\n> Android resource linking failed"},
        // Several failures: the first block, which ends at its separator.
        {"dos fallos",
         "FAILURE: Build completed with 2 failures.\n1: Task failed with an exception.\n-----------\n* What went wrong:\n"
         "Execution failed for task ':app:mergeDebugResources'.\n> Resource compilation failed.\n" + pruebaCon +
             "==============================================================================\n"
             "2: Task failed with an exception.\n-----------\n* What went wrong:\nExecution failed for task ':app:lint'.\n",
         "Execution failed for task ':app:mergeDebugResources'.\n> Resource compilation failed."},
        // A block says where, then what went wrong.
        {"guion de compilación",
         "FAILURE: Build failed with an exception.\n* Where:\nBuild file '/home/ana/p/android/app/build.gradle.kts' line: 3\n"
         "* What went wrong:\nPlugin [id: 'com.android.application', version: '8.7.3'] was not found in any of the following sources:\n"
         "- Gradle Core Plugins (plugin is not in 'org.gradle' namespace)\n" + pruebaCon,
         "Plugin [id: 'com.android.application', version: '8.7.3'] was not found in any of the following sources:\n"
         "- Gradle Core Plugins (plugin is not in 'org.gradle' namespace)"},
        // Up to six compiler errors, and lines cut to 400 characters.
        {"muchos errores",
         [] {
             // Builds eight "e:" lines plus a ninth, 500-character one. Only the first six are
             // kept, so the ninth never reaches the cut.
             std::string s;
             for (int i = 1; i <= 8; ++i) s += "e: Main.kt:" + std::to_string(i) + " Unresolved reference\n";
             return s + "e: " + std::string(500, 'x') + "\n";
         }(),
         "e: Main.kt:1 Unresolved reference\ne: Main.kt:2 Unresolved reference\ne: Main.kt:3 Unresolved reference\n"
         "e: Main.kt:4 Unresolved reference\ne: Main.kt:5 Unresolved reference\ne: Main.kt:6 Unresolved reference"},
        {"un wrapper que no arranca",
         banner + "Falta el wrapper de Gradle del proyecto (android/gradle/wrapper/gradle-wrapper.jar y "
                  "gradle-wrapper.properties): abre la carpeta android/ una vez en Android Studio.\n",
         "Falta el wrapper de Gradle del proyecto (android/gradle/wrapper/gradle-wrapper.jar y "
         "gradle-wrapper.properties): abre la carpeta android/ una vez en Android Studio."},
        // Only the runtime spoke: never its banner as the error.
        {"solo el banner", banner + "Picked up _JAVA_OPTIONS: -Xmx2g\nNOTE: Picked up JDK_JAVA_OPTIONS: -Da=b\n",
         std::string(textoGradleMudo)},
        {"nada", "", std::string(textoGradleMudo)},
        // Carriage returns and blanks around lines go.
        {"finales de línea", "* What went wrong:\r\n  Could not resolve all files.\r\n* Try:\r\n", "Could not resolve all files."},
    };
    // The cases with no error lines and no block, only runtime lines or nothing at all, return
    // textoGradleMudo.
    for (const auto& caso : casos) EXPECT_EQ(fallosGradle(caso.salida), caso.texto) << caso.caso;

    // A long line of a block is cut on a whole character.
    const std::string acentos = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "ñ";
        return s;
    }();
    // The line "x" plus 300 "ñ" is 601 bytes. Cutting at 400 bytes would split the 200th "ñ"
    // (bytes 399–400), so the cut moves back to 399 bytes: "x" and 199 "ñ", which is substr(0,
    // 398) of the accents.
    EXPECT_EQ(fallosGradle("* What went wrong:\nx" + acentos + "\n"), "x" + acentos.substr(0, 398));
    // Without an error or a block, the last 600 characters of the lines
    // left once the runtime's are gone; characters, not bytes.
    const std::string largo = std::string(700, 'a') + "\nError: algo\n";
    // largo is 713 bytes, and "Error: algo" is not taken as a compiler error. The text is the last
    // 600 characters before the final line feed: 588 "a", "\n" and "Error: algo" (588 + 1 + 11 =
    // 600). The banner lines are removed first.
    EXPECT_EQ(fallosGradle(banner + largo), largo.substr(largo.size() - 601, 600));
    // Ten "x" and 600 "ñ" make 610 characters but 1210 bytes. Keeping the last 600 characters
    // leaves exactly the accents, which shows the count is in characters.
    EXPECT_EQ(fallosGradle(std::string(10, 'x') + acentos + acentos), acentos + acentos);
}

// The runtime's lines are recognised even with leading blanks or a trailing "\r". A line where the
// same words appear later ("e: openjdk version"), bare "OpenJDK" and an empty line are not.
TEST(LecturasMovil, LineasDelPropioJava) {
    for (const std::string linea :
         {"openjdk version \"17.0.13\" 2024-10-15", "java version \"1.8.0_392\"", "OpenJDK 64-Bit Server VM (build 17)",
          "Java(TM) SE Runtime Environment (build 1.8.0)", "Java HotSpot(TM) 64-Bit Server VM", "Picked up JAVA_TOOL_OPTIONS: -Xss4m",
          "  Picked up _JAVA_OPTIONS: -Xmx1g\r", "NOTE: Picked up JDK_JAVA_OPTIONS: -Dx"})
        EXPECT_TRUE(lineaDeJava(linea)) << linea;
    for (const std::string linea : {"e: openjdk version", "> Task :app:picked", "Execution failed", "OpenJDK", ""})
        EXPECT_FALSE(lineaDeJava(linea)) << linea;
}

// falloLanzamiento returns nothing only for a clean launch. A non-zero exit, -1 for a program that
// did not start, or an "aborted" line even with exit 0, all give the prefixed message.
TEST(LecturasMovil, LanzamientoQueNoAbre) {
    EXPECT_EQ(falloLanzamiento(0, "Events injected: 1\n"), std::nullopt);
    EXPECT_EQ(falloLanzamiento(252, "** No activities found to run, monkey aborted.\n"),
              "No se ha podido abrir: ** No activities found to run, monkey aborted.\n");
    // Old devices exit 0 after aborting.
    EXPECT_EQ(falloLanzamiento(0, "** monkey aborted.\n"), "No se ha podido abrir: ** monkey aborted.\n");
    EXPECT_EQ(falloLanzamiento(-1, "no arranca: x\n"), "No se ha podido abrir: no arranca: x\n");
    const std::string larga(400, 'z');
    // A 400-character output keeps only its last 300 characters after the prefix.
    EXPECT_EQ(falloLanzamiento(1, larga), "No se ha podido abrir: " + larga.substr(100));
}

// paquete returns the value of the first "applicationId =" assignment whose quoted value uses only
// the characters shown to pass: letters, digits, dots and underscores. Values with "-", a space,
// an empty value, the call form, applicationIdSuffix and an unclosed quote are all rejected. A
// later valid assignment is still found.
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

// versionJava reads JAVA_VERSION and takes its first number, or the second when the first is 1:
// "1.8.0_392" gives 8 and "17.0.15" gives 17. JAVA_VERSION_DATE alone, an empty value or a
// non-numeric value gives nothing.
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

// servidorAdb takes NUL-separated arguments and a port. It is true only for a "fork-server server"
// whose port matches, taken from "-L tcp:[host:]N" or "-P N", or 5037 when neither is given.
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
