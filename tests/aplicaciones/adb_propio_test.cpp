// The device bridge's server must be this user's: no adb command reaches a
// server another account runs on the bridge's port, and every server our
// commands started is gone after quitting, whenever it started and even
// when its `adb kill-server` hangs. Against the stand-in SDK
// (tests/apoyo/movil) with its stand-in server, and the real Debian adb
// where it is installed.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "aislado.h"
#include "aplicaciones/adb_propio.h"
#include "aplicaciones/adb_propio_procesos.h"
#include "aplicaciones/movil.h"
#include "ayuda_clientes.h"
#include "comun/sistema/sockets_tcp.h"
#include "ejecutar_prueba.h"
#include "esperar_bucle.h"
#include "movil_prueba.h"
#include "plataforma/proceso.h"
#include "proyecto_movil.h"
#include "puertos_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

const fs::path adbDebian = "/usr/lib/android-sdk/platform-tools/adb";
constexpr uid_t otraCuenta = 65534;

// Running, not a zombie left for its parent.
bool vivo(pid_t pid) {
    const std::string estado = prueba::leerFichero("/proc/" + std::to_string(pid) + "/stat");
    const auto cierre = estado.rfind(')');
    return cierre != std::string::npos && cierre + 2 < estado.size() && estado[cierre + 2] != 'Z';
}

// The bridge's port for the test: a free one, through the variable adb and
// the application read; gone with the test.
struct PuertoAdb {
    const std::uint16_t puerto = prueba::puertoLibre();
    PuertoAdb() { ::setenv("ANDROID_ADB_SERVER_PORT", std::to_string(puerto).c_str(), 1); }
    ~PuertoAdb() { ::unsetenv("ANDROID_ADB_SERVER_PORT"); }
    PuertoAdb(const PuertoAdb&) = delete;
    PuertoAdb& operator=(const PuertoAdb&) = delete;
};

// An SDK a build could use around Debian's real adb (its package leaves
// adb alone, which is no SDK): a link to it, a platform and build-tools.
fs::path sdkConAdbDebian(const fs::path& raiz) {
    const fs::path sdk = raiz / "sdk-debian";
    fs::create_directories(sdk / "platform-tools");
    fs::create_directories(sdk / "platforms/android-35");
    fs::create_directories(sdk / "build-tools/35.0.0");
    if (!fs::exists(fs::symlink_status(sdk / "platform-tools/adb"))) fs::create_symlink(adbDebian, sdk / "platform-tools/adb");
    return sdk;
}

Movil::Lugares lugaresCon(const fs::path& sdk, const fs::path& raiz) {
    Movil::Lugares l;
    l.sdks = {sdk};
    l.jvm = raiz / "sin-jvm";
    return l;
}

// The stand-in server run as another account on `direccion`:`puerto`,
// recording connections in `registro`. Null when that address cannot be
// listened on here (no IPv6 loopback).
std::shared_ptr<Proceso> servidorDeOtraCuenta(const std::string& direccion, int puerto, const fs::path& registro) {
    auto proceso = Proceso::lanzar(Lanzamiento{SERVIDOR_ADB_FALSO,
                                               {"-L", "tcp:" + std::to_string(puerto), "fork-server", "server",
                                                "--direccion", direccion, "--registro", registro.string(), "--uid",
                                                std::to_string(otraCuenta)},
                                               std::nullopt,
                                               std::nullopt,
                                               -1,
                                               -1,
                                               -1,
                                               false});
    if (!proceso) return nullptr;
    const auto escuchaAjeno = [puerto] {
        for (const bool v6 : {false, true}) {
            const auto duenos = SocketsTCP::duenosDeEscucha(puerto, v6);
            if (std::find(duenos.begin(), duenos.end(), otraCuenta) != duenos.end()) return true;
        }
        return false;
    };
    if (!prueba::esperarHasta([&] { return escuchaAjeno() || !(*proceso)->enMarcha(); }) || !escuchaAjeno()) {
        (*proceso)->senalar(SIGKILL);
        (void)(*proceso)->esperar(10);
        return nullptr;
    }
    return *proceso;
}

// Kills a stand-in server left running by a test that failed half-way.
struct Recoger {
    std::shared_ptr<Proceso> proceso;
    fs::path ficheroPid;
    ~Recoger() {
        if (proceso) {
            proceso->senalar(SIGKILL);
            (void)proceso->esperar(10);
        }
        if (const std::string pid = prueba::leerFichero(ficheroPid); !pid.empty() && vivo(std::stoi(pid)))
            ::kill(std::stoi(pid), SIGKILL);
    }
};

TEST(AdbAjeno, NingunaOrdenLlegaAlServidorDeOtraCuenta) {
    if (::getuid() != 0) GTEST_SKIP() << "another account needs root";
    // Every address a client of 127.0.0.1 or localhost may reach.
    for (const std::string direccion : {"127.0.0.1", "0.0.0.0", "::", "::1"}) {
        SCOPED_TRACE(direccion);
        const PuertoAdb puerto;
        prueba::ProyectoMovil p("ajeno");
        p.sdk.fijar("dispositivo", "R58\tdevice\n");
        p.sdk.fijar("avds", "Pixel_8\n");
        p.sdk.fijar("pantalla.png", prueba::pngPrueba(200, 400, 0xff0000));
        const fs::path conexiones = p.carpeta / "conexiones";
        const auto ajeno = servidorDeOtraCuenta(direccion, puerto.puerto, conexiones);
        const Recoger recoger{ajeno, {}};
        if (!ajeno) {
            EXPECT_NE(direccion, "127.0.0.1") << "the stand-in server did not listen";
            continue;
        }
        const std::string frase = AdbPropio::textoAjeno(puerto.puerto);

        // The panel's device row says why, and lists no device.
        const auto entorno = prueba::esperarTarea(Movil::entorno(lugaresCon(p.sdk.ruta(), p.carpeta)));
        ASSERT_TRUE(entorno);
        EXPECT_EQ(entorno->adb, frase);
        EXPECT_EQ(entorno->dispositivoAndroid, std::nullopt);
        // The build says so, installs nothing and starts no emulator.
        ASSERT_TRUE(prueba::esperarTarea(
            [](std::shared_ptr<Movil> m) -> Tarea<bool> {
                co_await m->compilarYAbrir(Movil::Plataforma::android);
                co_return true;
            }(p.movil),
            std::chrono::seconds(40)));
        EXPECT_EQ(p.de<EstadoMovil::Compilado>(),
                  (std::vector<EstadoMovil::Compilado>{{Movil::Plataforma::android, false, frase}}));
        // The mirror's card says so, once, and shows nothing.
        p.movil->empezarEspejo(Movil::Plataforma::android);
        ASSERT_TRUE(prueba::esperarHasta([&] { return !p.motivos().empty(); })) << "the mirror said nothing";
        prueba::dejarCorrer(std::chrono::milliseconds(2000));
        p.movil->pararEspejo();
        EXPECT_EQ(p.de<EstadoMovil::Espejo>(),
                  (std::vector<EstadoMovil::Espejo>{{std::nullopt, EstadoMovil::SinPantalla{frase}}}));
        EXPECT_TRUE(p.de<EstadoMovil::Pantalla>().empty());
        // The real client is not run either.
        if (fs::exists(adbDebian)) {
            const auto real = prueba::esperarTarea(
                Movil::entorno(lugaresCon(sdkConAdbDebian(p.carpeta), p.carpeta)), std::chrono::seconds(30));
            ASSERT_TRUE(real);
            EXPECT_EQ(real->adb, frase);
        }

        EXPECT_TRUE(p.sdk.llamadasDe("adb").empty());
        for (const auto& l : p.sdk.llamadasDe("emulator")) EXPECT_EQ(l.at(1), "-list-avds");
        EXPECT_EQ(prueba::leerFichero(conexiones), "");

        // Once that server is gone the same look reaches the device: the
        // refusal was about the other account's server alone.
        ajeno->senalar(SIGKILL);
        ASSERT_TRUE(ajeno->esperar(10));
        const auto libre = prueba::esperarTarea(Movil::entorno(lugaresCon(p.sdk.ruta(), p.carpeta)));
        ASSERT_TRUE(libre);
        EXPECT_EQ(libre->dispositivoAndroid, "R58");
        EXPECT_EQ(libre->adb, std::nullopt);
    }
}

// A server of another account that appears while Gradle builds: the
// emulator is not started to register with it.
TEST(AdbAjeno, ElQueApareceDuranteLaCompilacionNoVeElEmulador) {
    if (::getuid() != 0) GTEST_SKIP() << "another account needs root";
    const PuertoAdb puerto;
    prueba::ProyectoMovil p("ajeno-tarde");
    p.sdk.fijar("avds", "Pixel_8\n");
    p.sdk.fijar("gradle-espera", "");
    auto compilacion = lanzar(p.movil->compilarYAbrir(Movil::Plataforma::android));
    ASSERT_TRUE(prueba::esperarHasta([&] { return !p.sdk.llamadasDe("gradlew").empty(); })) << "Gradle did not start";
    const auto ajeno = servidorDeOtraCuenta("127.0.0.1", puerto.puerto, p.carpeta / "conexiones");
    const Recoger recoger{ajeno, {}};
    ASSERT_TRUE(ajeno) << "the stand-in server did not listen";
    p.sdk.quitar("gradle-espera");
    ASSERT_TRUE(prueba::esperarHasta([&] { return compilacion.terminada(); }, std::chrono::seconds(40)))
        << "the build did not end";
    EXPECT_EQ(p.de<EstadoMovil::Compilado>().at(0).texto, AdbPropio::textoAjeno(puerto.puerto));
    for (const auto& l : p.sdk.llamadasDe("emulator")) EXPECT_EQ(l.at(1), "-list-avds");
}

// The real client: a server already running is the user's and is left
// alone at quit; one our command started after the user's died is ours,
// and quitting stops it, though a mirror held the bridge all along.
TEST(AdbPropio, SoloSeParanLosServidoresQueArrancamos) {
    if (!fs::exists(adbDebian)) GTEST_SKIP() << "adb is not installed";
    const PuertoAdb puerto;
    const fs::path raiz = prueba::carpetaNueva("real");
    const auto lugares = lugaresCon(sdkConAdbDebian(raiz), raiz);
    const std::map<std::string, std::string> variables = {{"ANDROID_ADB_SERVER_PORT", std::to_string(puerto.puerto)}};
    const auto aMano = [&](const std::string& orden) {
        const auto salida = prueba::ejecutarPrograma(adbDebian, {orden}, "", variables, std::chrono::seconds(30));
        EXPECT_EQ(salida.estado, 0) << orden << ": " << salida.errores;
    };
    const auto mirar = [&] { ASSERT_TRUE(prueba::esperarTarea(Movil::entorno(lugares), std::chrono::seconds(30))); };
    const AdbPropio::Uso mirror;  // as a running mirror holds it

    aMano("start-server");
    ASSERT_TRUE(prueba::escucha(puerto.puerto));
    mirar();
    aMano("kill-server");
    ASSERT_TRUE(prueba::esperarHasta([&] { return !prueba::escucha(puerto.puerto); })) << "the user's server did not end";
    mirar();  // starts a server of ours
    ASSERT_TRUE(prueba::escucha(puerto.puerto));
    Movil::cerrarTodos();
    EXPECT_TRUE(prueba::esperarHasta([&] { return !prueba::escucha(puerto.puerto); }))
        << "the server our look started outlived quitting";

    aMano("start-server");
    mirar();
    Movil::cerrarTodos();
    EXPECT_TRUE(prueba::escucha(puerto.puerto)) << "quitting stopped the user's own server";
    aMano("kill-server");
}

// The stand-in SDK whose adb starts the stand-in server on a port of the
// test's own; the server is killed with the test, however it ends.
struct SdkConServidor {
    const PuertoAdb puerto;
    const fs::path raiz;
    const prueba::SdkPrueba sdk;
    const Recoger recoger;
    explicit SdkConServidor(const std::string& nombre)
        : raiz(prueba::carpetaNueva(nombre)), sdk(raiz), recoger{nullptr, sdk.ruta() / "estado/servidor.pid"} {
        sdk.fijar("servidor", SERVIDOR_ADB_FALSO);
    }
    fs::path pid() const { return sdk.ruta() / "estado/servidor.pid"; }
    Movil::Lugares lugares() const { return lugaresCon(sdk.ruta(), raiz); }
};

// A server of ours whose `adb kill-server` hangs is ended by its process.
TEST(AdbPropio, UnKillServerColgadoNoDejaVivoElServidor) {
    const SdkConServidor p("colgado");
    p.sdk.fijar("cuelga-kill-server", "");
    const AdbPropio::Uso espejo;  // held as a running mirror holds it: only quitting stops the server
    ASSERT_TRUE(prueba::esperarTarea(Movil::entorno(p.lugares())));
    ASSERT_TRUE(prueba::escucha(p.puerto.puerto));
    const pid_t servidor = std::stoi(prueba::leerFichero(p.pid()));

    AdbPropio::alSalir(0.5, 2.0);
    EXPECT_TRUE(prueba::esperarHasta([&] { return !vivo(servidor); })) << "the server outlived its hung kill-server";
    EXPECT_FALSE(prueba::escucha(p.puerto.puerto));
    const auto adb = p.sdk.llamadasDe("adb");
    EXPECT_NE(std::find(adb.begin(), adb.end(), std::vector<std::string>{"adb", "kill-server"}), adb.end());
}

// A look still in flight at quit (its server still starting) leaves no
// server behind.
TEST(AdbPropio, UnaMiradaEnCursoAlSalirNoDejaServidor) {
    const SdkConServidor p("en-curso");
    p.sdk.fijar("servidor-retraso", "1.5");
    p.sdk.fijar("cuelga-devices", "");
    const AdbPropio::Uso espejo;
    auto mirada = lanzar(Movil::entorno(p.lugares()));
    const fs::path pid = p.pid();
    ASSERT_TRUE(prueba::esperarHasta([&] { return fs::exists(pid) && fs::file_size(pid) > 0; }))
        << "the look did not start its server";
    const pid_t servidor = std::stoi(prueba::leerFichero(pid));

    AdbPropio::alSalir(0.2, 2.0);
    EXPECT_TRUE(prueba::esperarHasta([&] { return !vivo(servidor); })) << "the starting server outlived quitting";
    EXPECT_TRUE(prueba::esperarHasta([&] { return mirada.terminada(); })) << "the look did not end";
    EXPECT_FALSE(prueba::escucha(p.puerto.puerto));
}

}  // namespace
}  // namespace sorvenia
