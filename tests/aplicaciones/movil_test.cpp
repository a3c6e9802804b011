// The mobile build object against a stand-in SDK (tests/apoyo/movil): the
// toolchain's detection, the Android build with its emulator, install and
// launch, the screen mirror, and what stopping leaves behind. The real
// Debian adb and JDK serve where they can run here.

#include "aplicaciones/movil.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <variant>

#include "aislado.h"
#include "aplicaciones/adb_propio.h"
#include "esperar_bucle.h"
#include "movil_prueba.h"
#include "plataforma/navegador.h"
#include "proyecto_movil.h"
#include "puertos_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using E = EstadoMovil;
constexpr auto deAndroid = Movil::Plataforma::android;

void ejecutable(const fs::path& fichero) {
    fs::create_directories(fichero.parent_path());
    std::ofstream(fichero) << "#!/bin/sh\nexit 0\n";
    fs::permissions(fichero, fs::perms::owner_all);
}

// A JDK folder as installed under /usr/lib/jvm.
void jdk(const fs::path& carpeta, const std::string& version, bool conJavac = true) {
    ejecutable(carpeta / "bin/java");
    if (conJavac) ejecutable(carpeta / "bin/javac");
    std::ofstream(carpeta / "release") << "JAVA_VERSION=\"" << version << "\"\n";
}

// An SDK folder with the parts named (an empty folder when there are none).
// "adb": platform-tools/adb; "adb-roto": the same as a broken link;
// "plataforma": platforms/android-35; "otra-plataforma": platforms/sources;
// "build-tools": build-tools/35.0.0; "build-tools-fichero": a file there.
fs::path sdkCon(const fs::path& raiz, const std::string& nombre, const std::vector<std::string>& partes) {
    const fs::path sdk = raiz / nombre;
    fs::create_directories(sdk);
    for (const auto& parte : partes) {
        if (parte == "adb") ejecutable(sdk / "platform-tools/adb");
        if (parte == "adb-roto") {
            fs::create_directories(sdk / "platform-tools");
            fs::create_symlink(raiz / "no-existe", sdk / "platform-tools/adb");
        }
        if (parte == "plataforma") fs::create_directories(sdk / "platforms/android-35");
        if (parte == "otra-plataforma") fs::create_directories(sdk / "platforms/sources");
        if (parte == "build-tools") fs::create_directories(sdk / "build-tools/35.0.0");
        if (parte == "build-tools-fichero") {
            fs::create_directories(sdk / "build-tools");
            std::ofstream(sdk / "build-tools/LEEME");
        }
    }
    return sdk;
}

// Only a folder a build can use is an SDK: adb alone (a distribution's adb
// package in /usr/lib/android-sdk) is named with what it lacks.
TEST(MovilDeteccion, ElSdkEsElPrimerCandidatoCompleto) {
    const fs::path raiz = prueba::carpetaNueva("sdks");
    const fs::path soloAdb = sdkCon(raiz, "solo-adb", {"adb"});
    const fs::path sinBuildTools = sdkCon(raiz, "sin-build-tools", {"adb", "plataforma"});
    const fs::path sinPlataforma = sdkCon(raiz, "sin-plataforma", {"adb", "otra-plataforma", "build-tools"});
    const fs::path sinAdb = sdkCon(raiz, "sin-adb", {"plataforma", "build-tools"});
    const fs::path buildToolsFichero = sdkCon(raiz, "build-tools-fichero", {"adb", "plataforma", "build-tools-fichero"});
    const fs::path vacia = sdkCon(raiz, "vacia", {});
    const fs::path completo = sdkCon(raiz, "completo", {"adb", "plataforma", "build-tools"});
    const fs::path otro = sdkCon(raiz, "otro", {"adb", "plataforma", "build-tools"});
    // Any kind of entry counts as adb, a broken link too.
    const fs::path adbRoto = sdkCon(raiz, "adb-roto", {"adb-roto", "plataforma", "build-tools"});
    const auto falta = [](const std::string& que, const fs::path& sdk) { return que + " en " + sdk.string() + "."; };
    const struct {
        std::vector<fs::path> candidatos;
        std::optional<fs::path> sdk;
        std::optional<std::string> falta;
    } casos[] = {
        {{soloAdb}, std::nullopt, falta("Faltan la plataforma de Android y las build-tools", soloAdb)},
        {{sinBuildTools}, std::nullopt, falta("Faltan las build-tools", sinBuildTools)},
        {{sinPlataforma}, std::nullopt, falta("Falta la plataforma de Android", sinPlataforma)},
        {{sinAdb}, std::nullopt, falta("Falta adb (platform-tools)", sinAdb)},
        {{buildToolsFichero}, std::nullopt, falta("Faltan las build-tools", buildToolsFichero)},
        // The first folder holding anything of an SDK is the one named.
        {{raiz / "falta", vacia, sinBuildTools, soloAdb}, std::nullopt, falta("Faltan las build-tools", sinBuildTools)},
        {{vacia, raiz / "falta"}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
        // A complete one is taken wherever it comes.
        {{soloAdb, completo, otro}, completo, std::nullopt},
        {{raiz / "falta", otro, completo}, otro, std::nullopt},
        {{adbRoto, completo}, adbRoto, std::nullopt},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(Movil::elegirSdk(caso.candidatos), caso.sdk);
        if (!caso.sdk) EXPECT_EQ(Movil::faltaSdk(caso.candidatos), caso.falta);
    }
}

TEST(MovilDeteccion, LaCasaDeJava) {
    const fs::path raiz = prueba::carpetaNueva("java");
    const fs::path studio = raiz / "android-studio/jbr", propio = raiz / "java-home", jvm = raiz / "jvm";
    ejecutable(studio / "bin/java");
    ejecutable(propio / "bin/java");
    jdk(jvm / "java-11-openjdk-amd64", "11.0.22");
    jdk(jvm / "temurin-25-jdk-amd64", "25.0.3");
    jdk(jvm / "java-21-openjdk-amd64", "21.0.5");
    jdk(jvm / "jre-17", "17.0.9", false);  // a runtime without the compiler
    fs::create_directory_symlink(jvm / "java-21-openjdk-amd64", jvm / "java-1.21.0-openjdk-amd64");
    const fs::path vacia = raiz / "vacia";
    fs::create_directories(vacia);
    const struct {
        std::vector<fs::path> javas;
        fs::path jvm;
        std::optional<fs::path> elegida;
    } casos[] = {
        // Android Studio's runtime, then the user's JAVA_HOME, in that order.
        {{studio, propio}, jvm, studio},
        {{raiz / "falta/jbr", propio}, jvm, propio},
        // Else the installed JDK of the lowest version from 17 up, named by
        // its real folder rather than a link to it.
        {{raiz / "falta/jbr"}, jvm, fs::canonical(jvm / "java-21-openjdk-amd64")},
        {{}, vacia, std::nullopt},
        {{}, raiz / "no-existe", std::nullopt},
    };
    for (const auto& caso : casos) {
        Movil::Lugares lugares;
        lugares.javas = caso.javas;
        lugares.jvm = caso.jvm;
        EXPECT_EQ(Movil::elegirJava(lugares), caso.elegida);
    }
}

TEST(MovilDeteccion, ElJdkRealDeDebian) {
    if (!fs::exists("/usr/lib/jvm/java-17-openjdk-amd64/bin/javac")) GTEST_SKIP() << "openjdk-17-jdk is not installed";
    Movil::Lugares lugares;
    lugares.jvm = "/usr/lib/jvm";
    const auto elegida = Movil::elegirJava(lugares);
    ASSERT_TRUE(elegida);
    EXPECT_TRUE(fs::exists(*elegida / "bin/java"));
    EXPECT_EQ(*elegida, fs::canonical("/usr/lib/jvm/java-17-openjdk-amd64"));
}

TEST(MovilDeteccion, NadaEncontrado) {
    Movil::Lugares lugares;
    lugares.sdks = {prueba::carpetaNueva("nada") / "sdk"};
    lugares.jvm = prueba::carpetaNueva("nada-jvm");
    const auto e = prueba::esperarTarea(Movil::entorno(lugares));
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, EntornoMovil{});

    // Debian's adb package: a folder with adb alone is named with what it
    // lacks, and none of its tools runs.
    const prueba::SdkPrueba debian(prueba::carpetaNueva("solo-adb"));
    fs::remove_all(debian.ruta() / "platforms");
    fs::remove_all(debian.ruta() / "build-tools");
    debian.fijar("dispositivo", "emulator-5554\tdevice\n");
    lugares.sdks = {debian.ruta()};
    const auto soloAdb = prueba::esperarTarea(Movil::entorno(lugares));
    ASSERT_TRUE(soloAdb);
    EXPECT_EQ(soloAdb->sdk, std::nullopt);
    EXPECT_EQ(soloAdb->sdkFalta,
              "Faltan la plataforma de Android y las build-tools en " + debian.ruta().string() + ".");
    EXPECT_EQ(soloAdb->dispositivoAndroid, std::nullopt);
    EXPECT_TRUE(debian.llamadas().empty());
}

TEST(MovilDeteccion, LoQueOfreceElSdk) {
    const fs::path raiz = prueba::carpetaNueva("entorno");
    const prueba::SdkPrueba sdk(raiz);
    sdk.fijar("avds", "Pixel_8\nTablet\n");
    const fs::path java = raiz / "jbr";
    ejecutable(java / "bin/java");
    ejecutable(raiz / "studio/bin/studio.sh");
    Movil::Lugares lugares;
    lugares.sdks = {raiz / "falta", sdk.ruta()};
    lugares.javas = {java};
    lugares.jvm = raiz / "jvm";
    lugares.studios = {raiz / "studio/bin/studio.sh"};

    // No device running, then one booting ("offline"), then a ready one.
    for (const auto& [dispositivo, esperado] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"", std::nullopt},
             {"emulator-5554\toffline\n", std::nullopt},
             {"emulator-5554\tdevice\n", "emulator-5554"}}) {
        sdk.fijar("dispositivo", dispositivo);
        const auto e = prueba::esperarTarea(Movil::entorno(lugares));
        ASSERT_TRUE(e);
        const EntornoMovil hallado{.sdk = sdk.ruta(),
                                   .jdk = java,
                                   .avds = {"Pixel_8", "Tablet"},
                                   .dispositivoAndroid = esperado,
                                   .studio = true};
        EXPECT_EQ(*e, hallado) << dispositivo;
    }
    // Only the SDK's own tools ran, each with its one argument.
    const auto llamadas = sdk.llamadas();
    ASSERT_EQ(llamadas.size(), 6u);
    EXPECT_EQ(llamadas[0], (std::vector<std::string>{"emulator", "-list-avds"}));
    EXPECT_EQ(llamadas[1], (std::vector<std::string>{"adb", "devices"}));
}

// The real device bridge with no device: no serial, and the server the
// detection started for it is stopped once nothing needs it.
TEST(MovilDeteccion, ElAdbRealSinDispositivos) {
    const fs::path debian = "/usr/lib/android-sdk";
    if (!fs::exists(debian / "platform-tools/adb")) GTEST_SKIP() << "adb is not installed";
    const auto puerto = prueba::puertoLibre();
    ::setenv("ANDROID_ADB_SERVER_PORT", std::to_string(puerto).c_str(), 1);
    auto uso = std::make_unique<AdbPropio::Uso>();  // as a build or a mirror holds it
    const auto serial = prueba::esperarTarea(Movil::dispositivoAndroid(debian), std::chrono::seconds(30));
    ASSERT_TRUE(serial);
    ASSERT_TRUE(*serial) << serial->fallo().mensaje;
    EXPECT_EQ(**serial, std::nullopt);
    // The listing started the server on that port: ours, so it is stopped
    // once nothing needs it.
    EXPECT_TRUE(prueba::escucha(puerto));
    uso.reset();
    EXPECT_TRUE(prueba::esperarHasta([&] { return !prueba::escucha(puerto); }, std::chrono::seconds(15)));
    ::unsetenv("ANDROID_ADB_SERVER_PORT");
}

// A JPEG's width and height as a JPEG decoder reads them.
std::optional<std::pair<int, int>> medidasJpeg(std::string_view jpeg) {
    GdkPixbufLoader* cargador = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    std::optional<std::pair<int, int>> medidas;
    if (gdk_pixbuf_loader_write(cargador, reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr) &&
        gdk_pixbuf_loader_close(cargador, nullptr)) {
        if (GdkPixbuf* imagen = gdk_pixbuf_loader_get_pixbuf(cargador))
            medidas = std::pair{gdk_pixbuf_get_width(imagen), gdk_pixbuf_get_height(imagen)};
    } else {
        gdk_pixbuf_loader_close(cargador, nullptr);
    }
    g_object_unref(cargador);
    return medidas;
}

TEST(MovilCompilar, ConUnDispositivoEnMarcha) {
    prueba::ProyectoMovil p("en-marcha");
    p.sdk.fijar("dispositivo", "R58M123\tdevice\n");
    p.sdk.fijar("pantalla.png", prueba::pngPrueba(1080, 2400, 0x3366cc));
    ASSERT_TRUE(p.compilar());
    ASSERT_FALSE(p.estados->empty());
    EXPECT_EQ(p.estados->front(), E{E::Compilando{deAndroid}});
    EXPECT_EQ(p.de<E::Compilado>(), (std::vector<E::Compilado>{{deAndroid, true, "Abierta en el emulador."}}));
    // Gradle's lines and the install's reached the page.
    EXPECT_TRUE(prueba::esperarHasta([&] { return p.lineas().size() >= 5; }));
    const auto lineas = p.lineas();
    EXPECT_NE(std::find(lineas.begin(), lineas.end(), "BUILD SUCCESSFUL in 3s"), lineas.end());
    EXPECT_NE(std::find(lineas.begin(), lineas.end(), "Success"), lineas.end());
    EXPECT_FALSE(p.movil->compilando());

    const auto gradle = p.sdk.llamadasDe("gradlew");
    ASSERT_EQ(gradle.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(gradle[0].begin() + 1, gradle[0].begin() + 5),
              (std::vector<std::string>{":app:assembleDebug", "--console=plain", "-q", "--no-daemon"}));
    EXPECT_EQ(gradle[0][5], "pwd=" + (p.carpeta / "android").string());
    EXPECT_EQ(gradle[0][6], "ANDROID_HOME=" + p.sdk.ruta().string());
    std::ifstream propiedades(p.carpeta / "android/local.properties");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(propiedades), {}), "sdk.dir=" + p.sdk.ruta().string() + "\n");
    // A running device is used at once: no emulator started.
    const auto adb = p.sdk.llamadasDe("adb");
    const std::string apk = (p.carpeta / "android/app/build/outputs/apk/debug/app-debug.apk").string();
    EXPECT_NE(std::find(adb.begin(), adb.end(), std::vector<std::string>{"adb", "-s", "R58M123", "install", "-r", apk}),
              adb.end());
    EXPECT_NE(std::find(adb.begin(), adb.end(),
                        std::vector<std::string>{"adb", "-s", "R58M123", "shell", "monkey", "-p", "es.sorvenia.prueba",
                                                 "-c", "android.intent.category.LAUNCHER", "1"}),
              adb.end());
    for (const auto& l : p.sdk.llamadasDe("emulator")) EXPECT_EQ(l[1], "-list-avds");

    // The mirror started: a 420-pixel-wide JPEG of the device's screen.
    ASSERT_TRUE(prueba::esperarHasta([&] { return !p.de<E::Pantalla>().empty(); }));
    const auto marco = p.de<E::Pantalla>().front();
    EXPECT_EQ(marco.plataforma, deAndroid);
    EXPECT_EQ(medidasJpeg(marco.jpeg), (std::pair{420, 933}));
}

TEST(MovilCompilar, ArrancaElPrimerEmuladorYEsperaASuArranque) {
    prueba::ProyectoMovil p("emulador");
    p.sdk.fijar("avds", "Pixel_8\nTablet\n");
    ASSERT_TRUE(p.compilar());
    EXPECT_EQ(p.de<E::Compilado>().at(0).texto, "Abierta en el emulador.");
    const auto emulador = p.sdk.llamadasDe("emulator");
    ASSERT_EQ(emulador.size(), 2u);
    EXPECT_EQ(emulador[1], (std::vector<std::string>{"emulator", "-avd", "Pixel_8", "-no-snapshot-save", "-no-boot-anim"}));
    const auto lineas = p.lineas();
    EXPECT_NE(std::find(lineas.begin(), lineas.end(), "Arrancando el emulador Pixel_8…"), lineas.end());
    // The panel's device row follows: no device when the build began, the
    // emulator it started once booted, before the build's end.
    const auto entorno = p.de<E::Entorno>();
    ASSERT_EQ(entorno.size(), 1u);
    EXPECT_EQ(entorno[0].entorno.dispositivoAndroid, std::nullopt);
    const auto fin = std::find_if(p.estados->begin(), p.estados->end(),
                                  [](const E& e) { return std::holds_alternative<E::Compilado>(e.valor); });
    std::vector<E> dispositivos;
    for (auto e = p.estados->begin(); e != fin; ++e)
        if (std::holds_alternative<E::Dispositivo>(e->valor) || std::holds_alternative<E::Espejo>(e->valor))
            dispositivos.push_back(*e);
    EXPECT_EQ(dispositivos, std::vector<E>{E{E::Dispositivo{"emulator-5554"}}});
    // It waited for the boot flag before installing on the new emulator.
    const auto adb = p.sdk.llamadasDe("adb");
    const auto instalar = std::find_if(adb.begin(), adb.end(), [](const auto& l) { return l.size() > 3 && l[3] == "install"; });
    ASSERT_NE(instalar, adb.end());
    EXPECT_EQ((*instalar)[2], "emulator-5554");
    EXPECT_NE(std::find(adb.begin(), instalar,
                        std::vector<std::string>{"adb", "-s", "emulator-5554", "shell", "getprop", "sys.boot_completed"}),
              instalar);
}

TEST(MovilCompilar, LosFallosDeCadaPaso) {
    const struct {
        std::string caso;
        std::vector<std::string> estados;
        std::string applicationId;
        std::string texto;
    } casos[] = {
        {"gradle",
         {"gradle-falla"},
         "es.a",
         // The compiler's errors and what Gradle says went wrong, never the
         // Java runtime's notice printed before them.
         "e: file:///proyecto/android/app/src/main/java/com/ejemplo/MainActivity.kt:12:5 Unresolved reference: Texto\n"
         "e: file:///proyecto/android/app/src/main/java/com/ejemplo/MainActivity.kt:20:9 Unresolved reference: Boton\n"
         "Execution failed for task ':app:compileDebugKotlin'."},
        {"sin-avd", {}, "es.a", "No hay ningún emulador creado: en Android Studio › Device Manager crea uno (un Pixel)."},
        {"instalar",
         {"instalar-falla"},
         "es.a",
         "No se ha podido instalar: Performing Streamed Install\nadb: failed to install "},
        {"sin-id", {}, "", "Instalada, pero no encuentro su applicationId."},
        // The launch's failure is not reported as an app opened.
        {"monkey", {"monkey-falla"}, "es.a", "No se ha podido abrir:   bash arg: -p\n** No activities found to run, monkey aborted.\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        prueba::ProyectoMovil p("fallo-" + caso.caso, caso.applicationId);
        if (caso.caso != "sin-avd") p.sdk.fijar("dispositivo", "R58\tdevice\n");
        for (const auto& e : caso.estados) p.sdk.fijar(e, "");
        ASSERT_TRUE(p.compilar());
        const auto fin = p.de<E::Compilado>();
        ASSERT_EQ(fin.size(), 1u);
        EXPECT_FALSE(fin[0].ok);
        if (caso.caso == "gradle") EXPECT_EQ(fin[0].texto, caso.texto);
        else EXPECT_TRUE(fin[0].texto.starts_with(caso.texto)) << fin[0].texto;
        EXPECT_FALSE(p.movil->espejoEnMarcha());
        // A failed build installs nothing: adb only listed the devices.
        if (caso.caso == "gradle")
            EXPECT_EQ(p.sdk.llamadasDe("adb"), (std::vector<std::vector<std::string>>{{"adb", "devices"}}));
    }
}

// What keeps a build from starting is said in a sentence, and nothing of
// the project's runs: no SDK a build can use, no project, no wrapper of its
// own (a gradle installed on the computer never stands in for it).
TEST(MovilCompilar, LoQueImpideEmpezar) {
    prueba::ProyectoMovil p("sin-empezar");
    p.sdk.fijar("dispositivo", "R58\tdevice\n");
    const fs::path android = p.carpeta / "android";
    const std::string sinWrapper = "No se puede compilar porque falta el wrapper de Gradle del proyecto (";
    const std::string abrelo =
        "). Abre la carpeta android/ una vez en Android Studio, que lo crea al sincronizar, y vuelve a pulsar «Compilar y abrir».";
    const struct {
        std::string caso;
        std::vector<fs::path> quitar;  // inside the project or the SDK
        std::string texto;
    } casos[] = {
        {"sin jar", {android / "gradle/wrapper/gradle-wrapper.jar"},
         sinWrapper + "android/gradle/wrapper/gradle-wrapper.jar" + abrelo},
        {"sin wrapper", {android / "gradle/wrapper"},
         sinWrapper + "android/gradle/wrapper/gradle-wrapper.jar y android/gradle/wrapper/gradle-wrapper.properties" + abrelo},
        {"sin gradlew", {android / "gradlew"}, "Todavía no hay proyecto de Android (android/gradlew)."},
        {"sdk incompleto", {p.sdk.ruta() / "platforms", p.sdk.ruta() / "build-tools"},
         "No se puede compilar porque el SDK de Android está incompleto. Faltan la plataforma de Android y las build-tools en " +
             p.sdk.ruta().string() +
             ". Instala lo que falta desde Android Studio (Tools › SDK Manager), o indica en ANDROID_HOME la carpeta de un "
             "SDK completo."},
        {"sin sdk", {p.sdk.ruta()},
         "No se puede compilar porque no hay ningún SDK de Android en este ordenador. Instala Android Studio "
         "(developer.android.com/studio), que trae el SDK y el emulador, o indica en ANDROID_HOME dónde está el tuyo."},
    };
    // Only the stand-in's folder is looked at: a machine's own SDK would be
    // found after it.
    Movil::Lugares soloElSuyo;
    soloElSuyo.sdks = {p.sdk.ruta()};
    Movil::usarLugares(soloElSuyo);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        for (const auto& ruta : caso.quitar) fs::remove_all(ruta);
        p.estados->clear();
        ASSERT_TRUE(p.compilar());
        const auto fin = p.de<E::Compilado>();
        ASSERT_EQ(fin.size(), 1u);
        EXPECT_FALSE(fin[0].ok);
        EXPECT_EQ(fin[0].texto, caso.texto);
        // The panel's rows were told what this build found.
        const auto entorno = p.de<E::Entorno>();
        ASSERT_EQ(entorno.size(), 1u);
        EXPECT_EQ(entorno[0].entorno.sdk.has_value(), fs::exists(p.sdk.ruta() / "platforms"));
        if (fs::exists(p.sdk.ruta())) EXPECT_TRUE(p.sdk.llamadasDe("gradlew").empty());
    }
    Movil::usarLugares(std::nullopt);
}

TEST(MovilCompilar, UnaSegundaCompilacionYElIPhoneSeRechazanConUnaFrase) {
    prueba::ProyectoMovil p("dos");
    p.sdk.fijar("dispositivo", "R58\tdevice\n");
    fs::path gradlew = p.carpeta / "android/gradlew";
    // A wrapper that takes its time.
    {
        std::ofstream(gradlew) << "#!/bin/sh\necho $$ > \"$ANDROID_HOME/gradle.pid\"\necho empieza\nsleep 30\n";
    }
    p.movil->compilar(Movil::Plataforma::android);
    // The wrapper's shell makes the file before it writes the number in it.
    pid_t pid = 0;
    ASSERT_TRUE(prueba::esperarHasta([&] {
        std::ifstream(p.sdk.ruta() / "gradle.pid") >> pid;
        return pid > 0;
    })) << "the wrapper never wrote its pid";
    EXPECT_TRUE(p.movil->compilando());
    p.movil->compilar(Movil::Plataforma::android);
    p.movil->compilar(Movil::Plataforma::ios);
    const auto avisos = p.de<E::Aviso>();
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0].texto, Movil::textoYaCompila);
    EXPECT_EQ(avisos[1].texto, Movil::textoSoloMac);
    EXPECT_EQ(p.de<E::Compilando>().size(), 1u);

    // Closing stops the build's command.
    p.movil->cerrar();
    EXPECT_TRUE(prueba::esperarHasta([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(prueba::esperarHasta([&] { return !p.movil->compilando(); }));
}

// Android Studio opens on the project's android/ folder (one argument);
// without it, its download page opens; when not even the browser opens,
// the page gets the address to copy.
TEST(MovilAndroidStudio, AbreElProyectoOLaPaginaDeDescarga) {
    const fs::path proyecto = prueba::carpetaNueva("studio");
    auto movil = Movil::crear(proyecto);
    auto estados = std::make_shared<std::vector<E>>();
    movil->fijarEnviar([estados](const E& e) { estados->push_back(e); });
    std::vector<std::string> abiertas;
    bool navegadorAbre = true;
    const auto anterior = Navegador::usarAbridor([&](const std::string& uri) {
        abiertas.push_back(uri);
        return navegadorAbre;
    });
    const auto abrir = [&] {
        return prueba::esperarTarea(
                   [](std::shared_ptr<Movil> m) -> Tarea<bool> {
                       co_await m->abrirAndroidStudio();
                       co_return true;
                   }(movil))
            .has_value();
    };

    // Not installed: the download page; the browser failing too: the link.
    ASSERT_TRUE(abrir());
    EXPECT_EQ(abiertas, std::vector<std::string>{std::string(Movil::paginaStudio)});
    EXPECT_TRUE(estados->empty());
    navegadorAbre = false;
    ASSERT_TRUE(abrir());
    ASSERT_EQ(estados->size(), 1u);
    const auto* aviso = std::get_if<E::Aviso>(&estados->front().valor);
    ASSERT_TRUE(aviso);
    EXPECT_EQ(aviso->enlace, Movil::paginaStudio);

    // Installed in the home folder: started on android/, which need not
    // exist, as its one argument (the folder's name holds a space).
    const fs::path lanzador = fs::path(std::getenv("HOME")) / "android-studio/bin/studio.sh";
    const fs::path registro = proyecto / "studio.txt";
    fs::create_directories(lanzador.parent_path());
    std::ofstream(lanzador) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << registro.string() << "'\n";
    fs::permissions(lanzador, fs::perms::owner_all);
    abiertas.clear();
    ASSERT_TRUE(abrir());
    ASSERT_TRUE(prueba::esperarHasta([&] { return fs::exists(registro) && fs::file_size(registro) > 0; }));
    std::ifstream leido(registro);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(leido), {}), "1\n" + (proyecto / "android").string() + "\n");
    EXPECT_TRUE(abiertas.empty());
    Navegador::usarAbridor(anterior);
}

// A runtime folder of the test's own, where the mirror keeps its
// screenshots: other tests' mirrors run beside it.
fs::path runtimePropio(const std::string& nombre) {
    const fs::path runtime = prueba::carpetaNueva("runtime-" + nombre);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return runtime;
}

// The mirror of `p` started on device R58, whose screen is red.
void espejoRojo(prueba::ProyectoMovil& p) {
    p.sdk.fijar("dispositivo", "R58\tdevice\n");
    p.sdk.fijar("pantalla.png", prueba::pngPrueba(200, 400, 0xff0000));
    p.movil->empezarEspejo(Movil::Plataforma::android);
}

TEST(MovilEspejo, UnMarcoPorCambioYNadaTrasPararlo) {
    const fs::path runtime = runtimePropio("espejo");
    prueba::ProyectoMovil p("espejo");
    espejoRojo(p);
    ASSERT_TRUE(prueba::esperarHasta([&] { return p.de<E::Pantalla>().size() == 1; }));
    // The screenshot lives in a private folder of its own.
    fs::path carpeta;
    for (const auto& c : p.sdk.llamadasDe("adb"))
        if (c.size() > 3 && c[3] == "exec-out") EXPECT_EQ(c, (std::vector<std::string>{"adb", "-s", "R58", "exec-out", "screencap", "-p"}));
    const fs::path base = runtime;
    for (const auto& e : fs::directory_iterator(base))
        if (e.path().filename().string().starts_with("sorvenia-code-pantalla-")) carpeta = e.path();
    ASSERT_FALSE(carpeta.empty());
    struct stat datos {};
    ASSERT_EQ(::stat(carpeta.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 0777, 0700u);
    for (const auto& e : fs::directory_iterator(carpeta)) {
        ASSERT_EQ(::stat(e.path().c_str(), &datos), 0);
        EXPECT_EQ(datos.st_mode & 0777, 0600u);
    }
    // An unchanged screen sends nothing more; a new picture does.
    prueba::dejarCorrer(std::chrono::milliseconds(2000));
    EXPECT_EQ(p.de<E::Pantalla>().size(), 1u);
    p.sdk.fijar("pantalla.png", prueba::pngPrueba(200, 400, 0x00ff00));
    ASSERT_TRUE(prueba::esperarHasta([&] { return p.de<E::Pantalla>().size() == 2; }));
    // Started again: the first run ends and takes its folder with it, an
    // iPhone request leaves the running one alone.
    p.movil->empezarEspejo(Movil::Plataforma::android);
    EXPECT_TRUE(prueba::esperarHasta([&] { return !fs::exists(carpeta); }));
    p.movil->empezarEspejo(Movil::Plataforma::ios);
    EXPECT_TRUE(p.movil->espejoEnMarcha());
    EXPECT_EQ(p.de<E::Aviso>().size(), 1u);
    ASSERT_TRUE(prueba::esperarHasta([&] {
        for (const auto& e : fs::directory_iterator(base))
            if (e.path().filename().string().starts_with("sorvenia-code-pantalla-")) carpeta = e.path();
        return fs::exists(carpeta);
    }));
    // Stopped: its folder goes and no frame follows.
    p.movil->pararEspejo();
    EXPECT_TRUE(prueba::esperarHasta([&] { return !fs::exists(carpeta); }));
    p.sdk.fijar("pantalla.png", prueba::pngPrueba(200, 400, 0x0000ff));
    prueba::dejarCorrer(std::chrono::milliseconds(1500));
    EXPECT_EQ(p.de<E::Pantalla>().size(), 2u);
}

// The mirror follows the device: a device that goes is said to be gone (the
// page drops its last frame), and one that comes back shows its screen again,
// the same screen included.
TEST(MovilEspejo, ElDispositivoQueSeVaYVuelve) {
    runtimePropio("desconexion");
    prueba::ProyectoMovil p("desconexion");
    espejoRojo(p);
    const auto ido = [](const E::Espejo& e) { return e.dispositivo && e.dispositivo->desconectado; };
    ASSERT_TRUE(prueba::esperarHasta([&] { return p.de<E::Pantalla>().size() == 1; })) << "no first frame";
    p.sdk.quitar("dispositivo");
    ASSERT_TRUE(prueba::esperarHasta([&] { return std::ranges::any_of(p.de<E::Espejo>(), ido); }))
        << "the device's going was not told";
    p.sdk.fijar("dispositivo", "R58\tdevice\n");
    ASSERT_TRUE(prueba::esperarHasta([&] { return p.de<E::Pantalla>().size() == 2; })) << "no frame after coming back";
    p.movil->pararEspejo();

    std::vector<E::Espejo> dispositivos;
    for (const auto& e : p.de<E::Espejo>())
        if (e.dispositivo) dispositivos.push_back(e);
    EXPECT_EQ(dispositivos, (std::vector<E::Espejo>{{E::Dispositivo{"R58"}, std::nullopt},
                                                    {E::Dispositivo{std::nullopt, true},
                                                     E::SinPantalla{std::string(Movil::textoEspejoSinDispositivo)}},
                                                    {E::Dispositivo{"R58"}, E::SinPantalla{std::nullopt}}}));
    // Told in the order it happened: frame, gone, back, frame.
    std::vector<std::string> orden;
    for (const auto& e : *p.estados) {
        const auto* espejo = std::get_if<E::Espejo>(&e.valor);
        orden.push_back(std::holds_alternative<E::Pantalla>(e.valor) ? "pantalla"
                        : espejo && ido(*espejo)                     ? "ido"
                                                                     : "dispositivo");
    }
    EXPECT_EQ(orden, (std::vector<std::string>{"dispositivo", "pantalla", "ido", "dispositivo", "pantalla"}));
}

// While no picture can come the mirror says why and what to do, once per
// reason, and keeps looking: no SDK folder, one that lacks parts, an SDK
// with no device, a device whose screen cannot be read. Each fixed in turn
// while it runs, until the screen shows.
TEST(MovilEspejo, SinImagenDiceElMotivoHastaQueLlega) {
    runtimePropio("sin-imagen");
    prueba::ProyectoMovil p("sin-imagen");
    const fs::path vacia = prueba::carpetaNueva("sin-sdk");
    const fs::path soloAdb = sdkCon(prueba::carpetaNueva("solo-adb"), "sdk", {"adb"});
    struct Restaurar {
        ~Restaurar() { Movil::usarLugares(std::nullopt); }
    } restaurar;
    Movil::Lugares lugares;
    lugares.sdks = {vacia};
    Movil::usarLugares(lugares);
    const auto hasta = [&](std::size_t n) { return prueba::esperarHasta([&] { return p.motivos().size() >= n; }); };

    p.movil->empezarEspejo(Movil::Plataforma::android);
    ASSERT_TRUE(hasta(1)) << "nothing said without an SDK";
    lugares.sdks = {soloAdb};
    Movil::usarLugares(lugares);
    ASSERT_TRUE(hasta(2)) << "nothing said of the SDK that lacks parts";
    // The stand-in SDK (ANDROID_HOME), with no device.
    Movil::usarLugares(std::nullopt);
    ASSERT_TRUE(hasta(3)) << "nothing said without a device";
    // A device whose screen cannot be taken (the stand-in has no picture).
    p.sdk.fijar("dispositivo", "R58\tdevice\n");
    ASSERT_TRUE(hasta(5)) << "nothing said of the screen that cannot be read";
    EXPECT_TRUE(p.de<E::Pantalla>().empty());
    p.sdk.fijar("pantalla.png", prueba::pngPrueba(200, 400, 0xff0000));
    ASSERT_TRUE(prueba::esperarHasta([&] { return p.de<E::Pantalla>().size() == 1; }))
        << "no frame once it could be read";
    ASSERT_TRUE(hasta(6));
    prueba::dejarCorrer(std::chrono::milliseconds(1500));
    p.movil->pararEspejo();

    EXPECT_EQ(p.motivos(), (std::vector<std::optional<std::string>>{
                               Movil::textoEspejoSinSdk(std::nullopt),
                               Movil::textoEspejoSinSdk(Movil::faltaSdk({soloAdb})),
                               std::string(Movil::textoEspejoSinDispositivo),
                               std::nullopt,
                               Movil::textoEspejoSinCaptura("R58"),
                               std::nullopt,
                           }));
    EXPECT_NE(Movil::textoEspejoSinSdk(Movil::faltaSdk({soloAdb})).find("Faltan la plataforma de Android"),
              std::string::npos);
    // The frame came after the reason that it ends.
    std::vector<std::string> orden;
    for (const auto& e : *p.estados) {
        const auto* espejo = std::get_if<E::Espejo>(&e.valor);
        if (std::holds_alternative<E::Pantalla>(e.valor)) orden.push_back("pantalla");
        else if (espejo && espejo->sinPantalla && espejo->sinPantalla->motivo) orden.push_back("motivo");
    }
    EXPECT_EQ(orden, (std::vector<std::string>{"motivo", "motivo", "motivo", "motivo", "pantalla"}));
}

TEST(MovilEspejo, ReducirA420DeAncho) {
    const struct {
        int ancho, alto, anchoFinal, altoFinal;
    } casos[] = {{1170, 2532, 420, 908}, {200, 400, 420, 840}, {1080, 2, 420, 1}};
    for (const auto& c : casos) {
        const auto jpeg = Movil::reducir(prueba::pngPrueba(c.ancho, c.alto, 0x808080), 420);
        ASSERT_TRUE(jpeg) << c.ancho << "x" << c.alto;
        EXPECT_EQ(medidasJpeg(*jpeg), (std::pair{c.anchoFinal, c.altoFinal})) << c.ancho << "x" << c.alto;
    }
    EXPECT_EQ(Movil::reducir("no es una imagen", 420), std::nullopt);
    EXPECT_EQ(Movil::reducir("", 420), std::nullopt);
}

}  // namespace
}  // namespace sorvenia
