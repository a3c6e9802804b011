// A mobile project's object: its life, and what the computer offers for it
// (the detection the page's panel, the agent's brief and the build start
// from).

#include "aplicaciones/movil.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <tuple>

#include "aplicaciones/adb_propio.h"
#include "aplicaciones/lecturas_movil.h"
#include "ias/deteccion.h"
#include "plataforma/aplicaciones_escritorio.h"
#include "plataforma/texto_utf8.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

// A detection command that takes longer than this (a device bridge whose
// server does not come up, an emulator program that hangs) is stopped.
constexpr double limiteDeteccion = 20.0;

fs::path casa() {
    const char* valor = std::getenv("HOME");
    return valor != nullptr && *valor != '\0' ? fs::path(valor) : fs::path("/");
}

bool existe(const fs::path& ruta) {
    std::error_code error;
    return fs::exists(fs::symlink_status(ruta, error)) || fs::exists(ruta, error);
}

// The Movil objects alive, for quitting.
struct Vivos {
    std::mutex mutex;
    std::vector<std::weak_ptr<Movil>> lista;
};
Vivos& vivos() {
    static Vivos v;
    return v;
}

// The installed Android Studio folders, where its launcher and bundled Java
// runtime live.
std::vector<fs::path> carpetasStudio(const fs::path& casa) {
    return {casa / "android-studio",
            "/opt/android-studio",
            "/usr/local/android-studio",
            casa / ".local/share/JetBrains/Toolbox/apps/android-studio",
            "/snap/android-studio/current/android-studio"};
}

bool esEntradaStudio(const std::string& id) {
    return id == "android-studio.desktop" || id == "android-studio_android-studio.desktop" ||
           id == "com.google.AndroidStudio.desktop" || id.starts_with("jetbrains-studio");
}

// The places a test set in place of this user's.
std::optional<Movil::Lugares>& lugaresFijados() {
    static std::optional<Movil::Lugares> lugares;
    return lugares;
}

}  // namespace

void Movil::usarLugares(std::optional<Lugares> lugares) { lugaresFijados() = std::move(lugares); }

Movil::Lugares Movil::lugares() {
    if (lugaresFijados()) return *lugaresFijados();
    Lugares l;
    const fs::path casa = sorvenia::casa();
    for (const char* variable : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
        if (const char* valor = std::getenv(variable); valor != nullptr && *valor != '\0') l.sdks.emplace_back(valor);
    }
    l.sdks.push_back(casa / "Android/Sdk");
    l.sdks.emplace_back("/usr/lib/android-sdk");
    l.sdks.emplace_back("/opt/android-sdk");
    for (const auto& carpeta : carpetasStudio(casa)) {
        l.javas.push_back(carpeta / "jbr");
        l.studios.push_back(carpeta / "bin/studio.sh");
    }
    if (const char* valor = std::getenv("JAVA_HOME"); valor != nullptr && *valor != '\0') l.javas.emplace_back(valor);
    l.jvm = "/usr/lib/jvm";
    l.ordenesStudio = {"android-studio", "studio.sh"};
    return l;
}

std::shared_ptr<Movil> Movil::crear(fs::path carpeta) {
    auto movil = std::make_shared<Movil>(Llave{}, std::move(carpeta));
    const std::lock_guard bloqueo(vivos().mutex);
    std::erase_if(vivos().lista, [](const std::weak_ptr<Movil>& m) { return m.expired(); });
    vivos().lista.push_back(movil);
    return movil;
}

Movil::Movil(Llave, fs::path carpeta) : carpeta_(std::move(carpeta)) {}

Movil::~Movil() { cerrar(); }

void Movil::cerrar() {
    if (cerrado_) return;
    cerrado_ = true;
    enviar_ = nullptr;
    pararEspejo();
    compilacion_.cancelar();
    if (paradaCompilacion_) paradaCompilacion_->parar();
}

void Movil::cerrarTodos() {
    std::vector<std::weak_ptr<Movil>> lista;
    {
        const std::lock_guard bloqueo(vivos().mutex);
        lista.swap(vivos().lista);
    }
    for (const auto& debil : lista) {
        if (const auto movil = debil.lock()) movil->cerrar();
    }
    AdbPropio::alSalir();
}

std::optional<fs::path> Movil::elegirJava(const Lugares& lugares) {
    for (const auto& candidato : lugares.javas) {
        if (existe(candidato / "bin/java")) return candidato;
    }
    // Installed JDKs: the lowest version from 17 up, the one the Android
    // Gradle plugin is made for (the newest may be too new for Gradle).
    std::vector<std::tuple<int, std::string, fs::path>> jdks;
    std::error_code error;
    for (const auto& entrada : fs::directory_iterator(lugares.jvm, error)) {
        // Debian lists one JDK under two names (a link "java-1.17.0-…" to
        // "java-17-…"): the real folder is the one named.
        std::error_code sinEnlace;
        const fs::path carpeta = fs::canonical(entrada.path(), sinEnlace);
        if (sinEnlace || !existe(carpeta / "bin/java") || !existe(carpeta / "bin/javac")) continue;
        const auto release = leerTextoUtf8(carpeta / "release");
        const auto version = release ? LecturasMovil::versionJava(*release) : std::nullopt;
        if (!version || *version < 17) continue;
        jdks.emplace_back(*version, carpeta.filename().string(), carpeta);
    }
    if (jdks.empty()) return std::nullopt;
    std::sort(jdks.begin(), jdks.end());
    return std::get<2>(jdks.front());
}

std::optional<std::string> Movil::buscarStudio(const Lugares& lugares) {
    for (const auto& lanzador : lugares.studios) {
        if (::access(lanzador.c_str(), X_OK) == 0) return lanzador.string();
    }
    for (const auto& orden : lugares.ordenesStudio) {
        if (auto ruta = IAsLocales::buscar(orden)) return ruta;
    }
    if (auto id = AplicacionesEscritorio::buscar(esEntradaStudio)) return "escritorio:" + *id;
    return std::nullopt;
}

std::optional<std::string> Movil::paqueteAndroid(const fs::path& android) {
    const auto guion = leerTextoUtf8(android / "app/build.gradle.kts");
    if (!guion) return std::nullopt;
    return LecturasMovil::paquete(*guion);
}

Tarea<Resultado<std::optional<std::string>>> Movil::dispositivoAndroid(fs::path sdk) {
    const AdbPropio::Uso uso;
    const auto fin =
        co_await AdbPropio::ejecutar(sdk / "platform-tools/adb", {"devices"}, LimitesEnVivo{limiteDeteccion, nullptr, true});
    if (!fin) co_return fin.fallo();
    co_return LecturasMovil::dispositivoListo(fin->salida);
}

Tarea<Movil::Entorno> Movil::entorno() { co_return co_await entorno(lugares()); }

Tarea<Movil::Entorno> Movil::entorno(Lugares lugares) {
    // Xcode and the iPhone simulator exist only on a Mac: they stay empty
    // and no Xcode tool is ever run here.
    Entorno e;
    std::tie(e.sdk, e.sdkFalta, e.jdk, e.studio) = co_await enSegundoPlano([&lugares] {
        auto sdk = elegirSdk(lugares.sdks);
        auto falta = sdk ? std::nullopt : faltaSdk(lugares.sdks);
        return std::make_tuple(std::move(sdk), std::move(falta), elegirJava(lugares), buscarStudio(lugares).has_value());
    });
    if (!e.sdk) co_return e;
    const auto lista = co_await enVivo((*e.sdk / "emulator/emulator").string(), {"-list-avds"}, std::nullopt,
                                       std::nullopt, {}, LimitesEnVivo{limiteDeteccion, nullptr, true});
    e.avds = LecturasMovil::avds(lista.salida);
    auto dispositivo = co_await dispositivoAndroid(*e.sdk);
    if (dispositivo)
        e.dispositivoAndroid = std::move(*dispositivo);
    else
        e.adb = dispositivo.fallo().mensaje;
    co_return e;
}

}  // namespace sorvenia
