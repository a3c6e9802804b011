// Building a mobile project's Android app with its own Gradle wrapper,
// installing it on a ready device (the first emulator started and waited for
// when none runs) and launching it; the page hears every step.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "aplicaciones/adb_propio.h"
#include "aplicaciones/lecturas_movil.h"
#include "aplicaciones/movil.h"
#include "plataforma/bandera_mientras.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/path_terminal.h"
#include "plataforma/proceso.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

// A first build downloads Gradle and the project's libraries: it may take
// long, never forever.
constexpr double limiteGradle = 30 * 60.0;
constexpr double limiteInstalar = 5 * 60.0;
constexpr double limiteAdb = 60.0;
// The emulator's boot wait: this many attempts this far apart.
constexpr int intentosArranque = 90;
constexpr double pausaArranque = 2.0;

// Why a build cannot start without an SDK it can use, and what to install.
std::string sinSdk(const std::optional<std::string>& falta) {
    if (falta)
        return "No se puede compilar porque el SDK de Android está incompleto. " + *falta +
               " Instala lo que falta desde Android Studio (Tools › SDK Manager), o indica en ANDROID_HOME la carpeta "
               "de un SDK completo.";
    return "No se puede compilar porque no hay ningún SDK de Android en este ordenador. Instala Android Studio "
           "(developer.android.com/studio), que trae el SDK y el emulador, o indica en ANDROID_HOME dónde está el "
           "tuyo.";
}

// Only the project's own Gradle wrapper builds: it runs the Gradle version
// the project names, while a Gradle installed on the computer may be years
// older than the Android plugin needs. Its jar and its properties (which
// name that version) must both be there; the sentence when they are not.
std::optional<std::string> faltaWrapper(const fs::path& android) {
    std::string faltan;
    for (const char* parte : {"gradle/wrapper/gradle-wrapper.jar", "gradle/wrapper/gradle-wrapper.properties"}) {
        std::error_code error;
        if (fs::is_regular_file(android / parte, error)) continue;
        faltan += (faltan.empty() ? "android/" : " y android/") + std::string(parte);
    }
    if (faltan.empty()) return std::nullopt;
    return "No se puede compilar porque falta el wrapper de Gradle del proyecto (" + faltan +
           "). Abre la carpeta android/ una vez en Android Studio, que lo crea al sincronizar, y vuelve a pulsar "
           "«Compilar y abrir».";
}

}  // namespace

void Movil::compilar(Plataforma plataforma) {
    if (cerrado_) return;
    if (plataforma != Plataforma::android) {
        enviar({EstadoMovil::Aviso{std::string(textoSoloMac)}});
        return;
    }
    // A build launched but not yet started counts as running too.
    if (compilando_ || (compilacion_.valida() && !compilacion_.terminada())) {
        enviar({EstadoMovil::Aviso{std::string(textoYaCompila)}});
        return;
    }
    compilacion_ = lanzar(compilarYAbrir(plataforma));
}

Tarea<void> Movil::compilarYAbrir(Plataforma plataforma) {
    const auto yo = shared_from_this();
    if (plataforma != Plataforma::android) {
        enviar({EstadoMovil::Aviso{std::string(textoSoloMac)}});
        co_return;
    }
    if (compilando_ || cerrado_) {
        if (!cerrado_) enviar({EstadoMovil::Aviso{std::string(textoYaCompila)}});
        co_return;
    }
    // Cleared however the build ends, a cancellation included.
    const BanderaMientras reserva(compilando_);
    // A new build starts with a clean stop: nothing of an earlier one runs.
    paradaCompilacion_ = std::make_shared<ParadaEnVivo>();
    enviar({EstadoMovil::Compilando{plataforma}});
    const std::weak_ptr<Movil> debil = yo;
    auto progreso = [debil](std::string linea) {
        lanzar([](std::weak_ptr<Movil> d, std::string l) -> Tarea<void> {
            if (const auto m = d.lock()) m->enviar({EstadoMovil::Linea{std::move(l)}});
            co_return;
        }(debil, std::move(linea)));
    };
    const auto [ok, texto] = co_await compilarAndroid(progreso);
    enviar({EstadoMovil::Compilado{plataforma, ok, texto}});
    if (ok && !cerrado_) empezarEspejo(plataforma);
}

Tarea<std::pair<bool, std::string>> Movil::compilarAndroid(std::function<void(std::string)> progreso) {
    const AdbPropio::Uso uso;
    const auto parada = paradaCompilacion_;
    const Entorno e = co_await entorno();
    // The panel's rows follow what this build found.
    enviar({EstadoMovil::Entorno{e}});
    if (!e.sdk) co_return std::pair{false, sinSdk(e.sdkFalta)};
    // Another account's device bridge would receive the app: nothing is
    // built for it, and no emulator is started to register with it.
    if (e.adb) co_return std::pair{false, *e.adb};
    const fs::path android = carpeta_ / "android";
    const fs::path gradlew = android / "gradlew";
    std::error_code error;
    if (!fs::exists(gradlew, error))
        co_return std::pair{false, std::string("Todavía no hay proyecto de Android (android/gradlew).")};
    if (auto falta = faltaWrapper(android)) co_return std::pair{false, std::move(*falta)};
    (void)escribirPrivado(android / "local.properties", "sdk.dir=" + e.sdk->string() + "\n");
    fs::permissions(gradlew, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, error);

    // Gradle and the emulator get the application's environment with the
    // login shell's PATH, the SDK and, when known, the Java home.
    sorvenia::Entorno variables = entornoPropio();
    variables["PATH"] = pathDeTerminal();
    variables["ANDROID_HOME"] = e.sdk->string();
    if (e.jdk) variables["JAVA_HOME"] = e.jdk->string();

    // No daemon: a Gradle daemon would outlive the build and the editor.
    const auto gradle = co_await enVivo(gradlew.string(), {":app:assembleDebug", "--console=plain", "-q", "--no-daemon"},
                                        android, variables, progreso, LimitesEnVivo{limiteGradle, parada, true});
    if (gradle.agotado)
        co_return std::pair{false, std::string("La compilación ha tardado más de 30 minutos y la he parado.")};
    if (gradle.estado != 0) co_return std::pair{false, LecturasMovil::fallosGradle(gradle.salida)};

    const fs::path adb = *e.sdk / "platform-tools/adb";
    std::optional<std::string> serial = e.dispositivoAndroid;
    if (!serial) {
        if (e.avds.empty())
            co_return std::pair{
                false, std::string("No hay ningún emulador creado: en Android Studio › Device Manager crea uno (un Pixel).")};
        // The build took minutes: the port is looked at again before the
        // emulator registers with whatever listens there.
        if (auto libre = co_await AdbPropio::comprobarPuerto(adb); !libre)
            co_return std::pair{false, libre.fallo().mensaje};
        // The emulator runs on its own and is left running after the build
        // and after the application (booting one takes minutes; its window
        // is the user's to close); its output is not read.
        const std::string& avd = e.avds.front();
        (void)Proceso::lanzar(Lanzamiento{.programa = (*e.sdk / "emulator/emulator").string(),
                                          .argumentos = {"-avd", avd, "-no-snapshot-save", "-no-boot-anim"},
                                          .entorno = variables,
                                          .sobrevivirALaAplicacion = true});
        progreso("Arrancando el emulador " + avd + "…");
        for (int intento = 0; intento < intentosArranque && !serial && !cerrado_; ++intento) {
            co_await dormir(pausaArranque);
            const auto listo = co_await dispositivoAndroid(*e.sdk);
            if (!listo) co_return std::pair{false, listo.fallo().mensaje};
            if (!*listo) continue;
            const auto flag = co_await AdbPropio::ejecutar(adb, {"-s", **listo, "shell", "getprop", "sys.boot_completed"},
                                                           LimitesEnVivo{limiteAdb, parada, true});
            if (!flag) co_return std::pair{false, flag.fallo().mensaje};
            if (LecturasMovil::arrancado(flag->salida)) serial = *listo;
        }
        if (!serial)
            co_return std::pair{false,
                                std::string("El emulador no ha terminado de arrancar. Prueba otra vez en un momento.")};
        // The panel's device row shows the emulator this build started.
        enviar({EstadoMovil::Dispositivo{*serial}});
    }

    const fs::path apk = android / "app/build/outputs/apk/debug/app-debug.apk";
    const auto instalar = co_await AdbPropio::ejecutar(adb, {"-s", *serial, "install", "-r", apk.string()},
                                                       LimitesEnVivo{limiteInstalar, parada, true}, progreso);
    if (!instalar) co_return std::pair{false, instalar.fallo().mensaje};
    if (instalar->estado != 0)
        co_return std::pair{false, "No se ha podido instalar: " + LecturasMovil::ultimos(instalar->salida, 300)};
    const auto paquete = paqueteAndroid(android);
    if (!paquete) co_return std::pair{false, std::string("Instalada, pero no encuentro su applicationId.")};
    // The id and serial travel as arguments of their own, never through a
    // shell line.
    const auto abrir = co_await AdbPropio::ejecutar(
        adb, {"-s", *serial, "shell", "monkey", "-p", *paquete, "-c", "android.intent.category.LAUNCHER", "1"},
        LimitesEnVivo{limiteAdb, parada, true});
    if (!abrir) co_return std::pair{false, abrir.fallo().mensaje};
    if (auto fallo = LecturasMovil::falloLanzamiento(abrir->estado, abrir->salida))
        co_return std::pair{false, std::move(*fallo)};
    co_return std::pair{true, std::string("Abierta en el emulador.")};
}

}  // namespace sorvenia
