#pragma once
// Movil: the native apps of one mobile app project. It finds what the
// computer offers for them (entorno), opens the Android project in Android
// Studio, builds the Android app with the project's Gradle wrapper, installs
// and launches it on a running device or on the first emulator (started and
// waited for when none runs), and mirrors the device's screen into the page.
// iPhone builds need Xcode, which only exists on a Mac: they are never
// attempted here.
//
// Every command has a time limit. A Movil stops everything it started when
// it is closed or destroyed (its build's commands, its mirror, a device
// bridge server one of its commands started); an emulator keeps running.
// No adb command runs while another account's server listens on the
// bridge's port (see adb_propio.h): the panel and the build say so instead.
// What the page's mobile panel should show is told as typed states
// (estado_movil.h); the window side makes the page's messages of them.
// Main thread only, except the static detection, which shares nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aplicaciones/en_vivo.h"
#include "aplicaciones/entorno_movil.h"
#include "aplicaciones/estado_movil.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Movil : public std::enable_shared_from_this<Movil> {
    struct Llave {};

public:
    using Plataforma = PlataformaMovil;
    using Entorno = EntornoMovil;
    using Enviar = std::function<void(const EstadoMovil&)>;

    // Where the detection looks, in order of preference.
    struct Lugares {
        std::vector<std::filesystem::path> sdks;     // the first complete SDK wins (see elegirSdk)
        std::vector<std::filesystem::path> javas;    // Java homes tried in order (Android Studio's, JAVA_HOME)
        std::filesystem::path jvm;                   // installed JDKs, the lowest version from 17 up
        std::vector<std::filesystem::path> studios;  // Android Studio's launchers (studio.sh), in order
        std::vector<std::string> ordenesStudio;      // launcher names looked for on the login-shell PATH
    };
    // This user's: see docs/DECISIONES.md for the order.
    static Lugares lugares();
    // Replaces the places looked at (nullopt: back to this user's), so a
    // test can tell "no SDK" apart from an SDK the machine has installed.
    static void usarLugares(std::optional<Lugares> lugares);

    // Sentences the build and the panel tell (EstadoMovil::Aviso), and
    // Android Studio's download page.
    static constexpr std::string_view textoSoloMac =
        "Las apps de iPhone solo se pueden compilar en un Mac con Xcode; aquí puedes compilar y probar la de Android.";
    static constexpr std::string_view textoYaCompila = "Ya se está compilando la app: espera a que termine.";
    static constexpr std::string_view paginaStudio = "https://developer.android.com/studio";
    // Why the mirror has no picture, and what to do about it.
    static constexpr std::string_view textoEspejoSinDispositivo =
        "No hay ningún emulador ni teléfono Android listo. Arranca un emulador (en Android Studio › Device Manager, "
        "o con «Compilar y abrir», que arranca el primero) o conecta un teléfono por USB con la depuración USB "
        "activada; si ya está conectado, desbloquéalo y acepta el aviso de depuración.";
    // `falta`: what the SDK folder found lacks (faltaSdk), when there is one.
    static std::string textoEspejoSinSdk(const std::optional<std::string>& falta);
    static std::string textoEspejoSinCaptura(std::string_view serial);

    static std::shared_ptr<Movil> crear(std::filesystem::path carpeta);
    Movil(Llave, std::filesystem::path carpeta);
    ~Movil();
    Movil(const Movil&) = delete;
    Movil& operator=(const Movil&) = delete;

    const std::filesystem::path& carpeta() const { return carpeta_; }
    void fijarEnviar(Enviar enviar) { enviar_ = std::move(enviar); }
    bool compilando() const { return compilando_; }
    bool espejoEnMarcha() const { return espejo_.valida() && !espejo_.terminada(); }

    // The whole toolchain, looked for again at each call. Never fails: what
    // is missing stays empty.
    static Tarea<Entorno> entorno();
    static Tarea<Entorno> entorno(Lugares lugares);
    // The serial of the first ready device the SDK's adb lists; the
    // sentence of a refused device bridge (another account's server).
    static Tarea<Resultado<std::optional<std::string>>> dispositivoAndroid(std::filesystem::path sdk);
    // The first SDK folder a build can use: platform-tools/adb, a platform
    // (platforms/android-*) and build-tools (build-tools/*). A folder with
    // adb alone (the adb package of a Linux distribution) is no SDK.
    static std::optional<std::filesystem::path> elegirSdk(const std::vector<std::filesystem::path>& candidatos);
    // What the first folder holding some of those parts lacks, as the
    // sentence the panel shows ("Faltan la plataforma de Android y las
    // build-tools en /usr/lib/android-sdk."); nothing when no folder holds
    // any of them.
    static std::optional<std::string> faltaSdk(const std::vector<std::filesystem::path>& candidatos);
    // The first Java home holding bin/java, else the installed JDK (bin/java
    // and bin/javac, a release file) of the lowest version from 17 up.
    static std::optional<std::filesystem::path> elegirJava(const Lugares& lugares);
    // Android Studio's launcher: a studio.sh, then one on the login-shell
    // PATH, then its desktop entry ("escritorio:" and the entry's id).
    static std::optional<std::string> buscarStudio(const Lugares& lugares);
    // The application id of the module build script app/build.gradle.kts in
    // the Android project folder `android`.
    static std::optional<std::string> paqueteAndroid(const std::filesystem::path& android);
    // A picture (PNG, JPEG) as a JPEG `ancho` pixels wide with the same
    // aspect ratio, quality 78; nothing when it is not a readable picture.
    static std::optional<std::string> reducir(std::string_view imagen, int ancho);

    // The page's "compilar": builds, installs and launches on `plataforma`,
    // telling each step (Compilando, Entorno as the build found it, Linea,
    // Dispositivo once an emulator it started has booted, Compilado) and
    // starting the mirror on success. A second build while one runs is
    // refused with an Aviso; iPhone builds get the Aviso that they need a
    // Mac.
    void compilar(Plataforma plataforma);
    // The same, awaited.
    Tarea<void> compilarYAbrir(Plataforma plataforma);
    // Opens android/ in Android Studio, else its download page in the
    // browser; when nothing could be opened, an Aviso with the address.
    Tarea<void> abrirAndroidStudio();
    // The screen mirror: a Pantalla for each new picture of the device
    // until stopped, and an Espejo whenever the device listed changes (its
    // serial or none; `desconectado` when the device shown has gone) or the
    // reason why no picture can come does. That reason says what to do, once
    // per reason: no usable SDK, no ready device, the device bridge refused
    // (its sentence), or a device whose screen cannot be read time after
    // time; it is told as none once that is over. It keeps looking meanwhile
    // (for an SDK too), so what the user fixes shows without starting it
    // again. Starting again replaces the running one.
    void empezarEspejo(Plataforma plataforma);
    void pararEspejo();
    // Stops the build, the mirror and every command they run. Idempotent.
    void cerrar();
    // Closes every Movil still alive (the application is quitting).
    static void cerrarTodos();

private:
    Tarea<std::pair<bool, std::string>> compilarAndroid(std::function<void(std::string)> progreso);
    static Tarea<void> bucleEspejo(std::weak_ptr<Movil> debil, std::shared_ptr<ParadaEnVivo> parada);
    void enviar(const EstadoMovil& estado) const {
        if (enviar_) enviar_(estado);
    }

    const std::filesystem::path carpeta_;
    Enviar enviar_;
    bool compilando_ = false;
    bool cerrado_ = false;
    std::shared_ptr<ParadaEnVivo> paradaCompilacion_;
    TareaLanzada compilacion_;
    std::shared_ptr<ParadaEnVivo> paradaEspejo_;
    TareaLanzada espejo_;
};

}  // namespace sorvenia
