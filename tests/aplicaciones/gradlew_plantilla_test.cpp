// The Android template's gradlew, run for real: only the project's own
// Gradle wrapper builds. A `gradle` on the PATH (a distribution's, years
// older than the Android plugin needs) is never run; without the wrapper's
// jar or properties, or without Java, it stops with a Spanish sentence.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "aislado.h"
#include "ayuda_clientes.h"
#include "ejecutar_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

void escribir(const fs::path& fichero, const std::string& texto, bool ejecutable = false) {
    fs::create_directories(fichero.parent_path());
    std::ofstream(fichero) << texto;
    if (ejecutable) fs::permissions(fichero, fs::perms::owner_all);
}

// A program that writes its name and arguments, one per line, to `registro`.
std::string grabadora(const std::string& nombre, const fs::path& registro) {
    return "#!/bin/sh\n{ echo " + nombre + "; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" +
           registro.string() + "'\n";
}

TEST(GradlewDeLaPlantilla, SoloElWrapperDelProyectoCompila) {
    const fs::path raiz = prueba::raizAislada() / "gradlew plantilla";
    const fs::path registro = raiz / "registro";
    // The PATH holds a system-like gradle and java, and only the tools the
    // script needs besides them.
    const fs::path bin = raiz / "bin", binSinJava = raiz / "bin-sin-java", javaHome = raiz / "jdk";
    fs::remove_all(raiz);
    for (const auto& carpeta : {bin, binSinJava}) {
        escribir(carpeta / "gradle", grabadora("gradle", registro), true);
        for (const char* herramienta : {"dirname", "grep"}) fs::create_symlink("/usr/bin/" + std::string(herramienta), carpeta / herramienta);
    }
    escribir(bin / "java", grabadora("java-del-path", registro), true);
    escribir(javaHome / "bin/java", grabadora("java-home", registro), true);

    const std::string sinWrapper =
        "Falta el wrapper de Gradle del proyecto (android/gradle/wrapper/gradle-wrapper.jar y gradle-wrapper.properties)";
    const std::string propiedades = "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.11.1-bin.zip\n";
    const std::string llamadaWrapper =
        "-classpath\ngradle/wrapper/gradle-wrapper.jar\norg.gradle.wrapper.GradleWrapperMain\n:app:assembleDebug\n";
    const struct {
        std::string caso;
        bool jar;
        std::string propiedades;  // empty: no file
        std::string javaHome;
        fs::path path;
        int estado;
        std::string errores;  // how standard error begins
        std::string llamadas;
    } casos[] = {
        {"sin wrapper", false, "", javaHome.string(), bin, 1, sinWrapper, ""},
        {"sin propiedades", true, "", javaHome.string(), bin, 1, sinWrapper, ""},
        {"propiedades sin distribución", true, "distributionBase=GRADLE_USER_HOME\n", javaHome.string(), bin, 1, sinWrapper, ""},
        {"con JAVA_HOME", true, propiedades, javaHome.string(), bin, 0, "", "java-home\n" + llamadaWrapper},
        {"con el java del PATH", true, propiedades, "", bin, 0, "", "java-del-path\n" + llamadaWrapper},
        {"JAVA_HOME sin java", true, propiedades, (raiz / "no-es-un-jdk").string(), bin, 1,
         "JAVA_HOME (" + (raiz / "no-es-un-jdk").string() + ") no tiene bin/java", ""},
        {"sin java", true, propiedades, "", binSinJava, 1, "Falta Java: instala un JDK 17 o más nuevo", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const fs::path android = raiz / "proyecto con espacio" / "android";
        fs::remove_all(android);
        fs::remove(registro);
        fs::create_directories(android);
        fs::copy_file(fs::path(SORVENIA_FUENTE) / "resources/apps/plantilla-android/gradlew", android / "gradlew");
        if (caso.jar) escribir(android / "gradle/wrapper/gradle-wrapper.jar", "PK");
        if (!caso.propiedades.empty()) escribir(android / "gradle/wrapper/gradle-wrapper.properties", caso.propiedades);

        // Run from elsewhere, as the editor does: the script finds its folder.
        const auto fin = prueba::ejecutarPrograma(
            "/bin/sh", {(android / "gradlew").string(), ":app:assembleDebug"}, "",
            {{"PATH", caso.path.string()}, {"JAVA_HOME", caso.javaHome}});
        EXPECT_EQ(fin.estado, caso.estado) << fin.errores;
        EXPECT_TRUE(fin.errores.starts_with(caso.errores)) << fin.errores;
        if (caso.estado != 0) EXPECT_TRUE(fin.errores.ends_with(".\n")) << fin.errores;
        EXPECT_EQ(fs::exists(registro) ? prueba::leerFichero(registro) : "", caso.llamadas);
    }
}

}  // namespace
}  // namespace sorvenia
