// The system keyring at start-up, in the test build driven through its test
// channel, against a real gnome-keyring daemon of the test's own on a session
// bus of its own, whose password prompts go to a stand-in user
// (contestador_llavero) that keeps each prompt open until the test has seen
// the screen behind it, and then answers or refuses. A customer signed in
// earlier whose keyring is locked: the window appears while the key is read
// and says why the keyring asks; a refused unlock keeps the customer (named
// on screen and in the preferences) and offers to try again, which with the
// password signs them in. A first keyring: signing in says why the system
// asks for a new password, and the key lands in the keyring created with it.
// A daemon restarted under the running application is reached again.
// Screenshots in build/capturas/.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app_e2e.h"
#include "espera.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

constexpr const char* clave = "clave-de-pruebas-e2e";

class LlaveroE2E : public prueba::AppE2E {
protected:
    void SetUp() override {
        AppE2E::SetUp();
        fs::create_directories(raiz_ / "runtime-llavero");
        ::chmod((raiz_ / "runtime-llavero").c_str(), 0700);
        bus_ = std::make_unique<prueba::Proceso>("/usr/bin/dbus-daemon",
                                                 std::vector<std::string>{"--session", "--nofork", "--print-address=1"},
                                                 prueba::entornoCon({}), (raiz_ / "bus.txt").string());
        ASSERT_TRUE(esperarQue([&] {
            direccion_ = prueba::leer(raiz_ / "bus.txt").value_or("");
            return direccion_.find('\n') != std::string::npos;
        })) << "dbus-daemon no ha arrancado";
        direccion_.erase(direccion_.find('\n'));
        // The application, the daemon and the stand-ins all meet on this bus.
        cambiarEntorno({{"DBUS_SESSION_BUS_ADDRESS", direccion_},
                        {"XDG_RUNTIME_DIR", (raiz_ / "runtime-llavero").string()},
                        {"GNOME_KEYRING_CONTROL", ""}});
    }
    void TearDown() override {
        app_.reset();
        llavero_.reset();
        contestador_.reset();
        bus_.reset();
        AppE2E::TearDown();
    }

    std::vector<std::string> entornoBus(const std::map<std::string, std::string>& mas = {}) const {
        std::map<std::string, std::string> cambios = {{"DBUS_SESSION_BUS_ADDRESS", direccion_},
                                                      {"XDG_RUNTIME_DIR", (raiz_ / "runtime-llavero").string()},
                                                      {"XDG_DATA_HOME", (raiz_ / "data").string()},
                                                      {"GNOME_KEYRING_CONTROL", ""},
                                                      {"DISPLAY", ""}};
        cambios.insert(mas.begin(), mas.end());
        return prueba::entornoCon(cambios);
    }
    // Whether the keyring daemon owns its name on the bus.
    bool llaveroEnElBus() {
        const fs::path salida = raiz_ / "dueno.txt";
        prueba::Proceso gdbus(
            "/usr/bin/gdbus",
            {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"},
            entornoBus(), salida.string());
        gdbus.esperar(10s);
        return prueba::leer(salida).value_or("").find("true") != std::string::npos;
    }
    // The keyring daemon; `desbloqueado` makes (or opens) the "login"
    // keyring with the password "prueba", as a login that unlocks it would.
    void arrancarLlavero(bool desbloqueado, const std::string& contestador = {}) {
        std::map<std::string, std::string> mas;
        if (!contestador.empty()) mas["GNOME_KEYRING_TEST_PROMPTER"] = contestador;
        const std::string orden =
            desbloqueado ? "printf prueba | exec gnome-keyring-daemon --foreground --unlock --components=secrets"
                         : "exec gnome-keyring-daemon --foreground --components=secrets";
        llavero_ = std::make_unique<prueba::Proceso>("/bin/sh", std::vector<std::string>{"-c", orden}, entornoBus(mas),
                                                     "/dev/null", "/dev/null");
        ASSERT_TRUE(esperarQue([&] { return llaveroEnElBus(); }, 20s)) << "el llavero no ha arrancado";
    }
    void pararLlavero() {
        llavero_.reset();
        ASSERT_TRUE(esperarQue([&] { return !llaveroEnElBus(); }, 20s));
    }
    // The stand-in user, answering the prompts in order; its bus name.
    std::string arrancarContestador(const std::vector<std::string>& respuestas) {
        std::vector<std::string> argumentos = {"--retener"};
        argumentos.insert(argumentos.end(), respuestas.begin(), respuestas.end());
        contestador_ = std::make_unique<prueba::Proceso>(CONTESTADOR_LLAVERO, argumentos, entornoBus(),
                                                         (raiz_ / "contestador.txt").string());
        std::string nombre;
        EXPECT_TRUE(esperarQue([&] {
            nombre = prueba::leer(raiz_ / "contestador.txt").value_or("");
            return nombre.find('\n') != std::string::npos;
        }));
        return nombre.substr(0, nombre.find('\n'));
    }
    std::string contestado() { return prueba::leer(raiz_ / "contestador.txt").value_or(""); }
    // Waits until the stand-in user has the `n`th prompt open.
    [[nodiscard]] bool preguntaAbierta(int n) {
        return esperarQue([&] {
            const std::string dicho = contestado();
            int abiertas = 0;
            for (auto i = dicho.find("preguntando\n"); i != std::string::npos; i = dicho.find("preguntando\n", i + 1))
                ++abiertas;
            return abiertas >= n;
        });
    }
    // The stand-in user answers the prompt it holds open.
    void contestar() { contestador_->senal(SIGUSR1); }
    // What secretos_programa prints for one operation on this bus's keyring.
    std::string secretos(const std::vector<std::string>& argumentos) {
        const fs::path salida = raiz_ / "secretos.txt";
        prueba::Proceso p(SECRETOS_PROGRAMA, argumentos, entornoBus(), salida.string());
        p.esperar(60s);
        return prueba::leer(salida).value_or("");
    }
    std::string estadoPagina() {
        const json v = valor("return document.body.dataset.estado || '';", "conectar");
        return v.is_string() ? v.get<std::string>() : "";
    }
    // The page's state and the error it shows, for a failure's message.
    std::string situacion() {
        const json v = valor(
            "return (document.body.dataset.estado || '') + ' «' + document.getElementById('error').textContent + '»';",
            "conectar");
        return v.is_string() ? v.get<std::string>() : "(página sin contestar)";
    }

    // A customer signed in earlier, whose key is in a "login" keyring that
    // the next login leaves locked; its prompts get `respuestas`. Then the
    // application starts.
    void arrancarConLlaveroBloqueado(const std::vector<std::string>& respuestas) {
        entrarComoCliente();
        arrancarCuentaLocal();
        cambiarPreferencias({{"bienvenidaCreada", true}});
        arrancarLlavero(true);
        ASSERT_EQ(secretos({"guardar", prueba::idPruebas, prueba::cuentaClave, clave}), "ok\n");
        pararLlavero();
        arrancarLlavero(false, arrancarContestador(respuestas));
        arrancarAplicacion();
    }

    std::unique_ptr<prueba::Proceso> bus_, llavero_, contestador_;
    std::string direccion_;
};

TEST_F(LlaveroE2E, UnLlaveroCerradoSeExplicaYSePuedeReintentar) {
    ASSERT_NO_FATAL_FAILURE(arrancarConLlaveroBloqueado({"--negar", "prueba"}));
    // The window is there while the keyring waits for its password, and
    // says why it is asked for.
    ASSERT_TRUE(esperarQue([&] { return estadoPagina() == "llavero-leyendo"; }, 30s)) << estadoPagina();
    ASSERT_TRUE(preguntaAbierta(1)) << "the keyring did not ask for its password: " << contestado();
    EXPECT_TRUE(capturar("conectar", "llavero-leyendo.png", "conectar"));
    contestar();

    // Refused: the customer did not sign out, the screen and the
    // preferences agree, and trying again is offered.
    ASSERT_TRUE(esperarQue([&] { return estadoPagina() == "llavero-cerrado"; }, 30s)) << estadoPagina();
    const json cerrado = valor(
        "return {sesion: document.getElementById('llavero-sesion').textContent,"
        " motivo: document.getElementById('llavero-motivo').textContent,"
        " reintentar: !document.getElementById('reintentar').hidden,"
        " conectar: document.getElementById('conectar-otra-vez').textContent};",
        "conectar");
    // What happened and what to do, in Spanish: never libsecret's «Cannot
    // get secret of a locked object».
    EXPECT_EQ(cerrado, json({{"sesion", "Tu sesión de Cliente de prueba sigue guardada en este ordenador."},
                             {"motivo",
                              "Has cancelado el desbloqueo del llavero. Pulsa «Reintentar» y escribe la contraseña "
                              "del llavero."},
                             {"reintentar", true},
                             {"conectar", "Conectar de nuevo con el navegador"}}));
    EXPECT_TRUE(preferencias().contains("cliente@127.0.0.1")) << preferencias().dump();
    EXPECT_TRUE(capturar("conectar", "llavero-cerrado.png", "conectar"));

    // Again, and this time the password: signed in, on the home screen.
    valor("document.getElementById('reintentar').click(); return 1;", "conectar");
    ASSERT_TRUE(preguntaAbierta(2)) << "trying again did not ask for the password: " << contestado();
    contestar();
    ASSERT_TRUE(esperarQue([&] { return valor("return Boolean(window.inicio);", "inicio") == json(true); }, 40s))
        << situacion();
    EXPECT_TRUE(esperarQue([&] { return contestado().find("contestado") != std::string::npos; })) << contestado();
}

// The keyring daemon restarted while the application runs (a crash, an
// update): the application reaches the new one without being restarted.
// Here its unlock was refused, the daemon then comes back unlocked, and
// «Reintentar» reads the key from it. (The test's name is short: its
// folder's path ends up in a socket address, which has room for 107 bytes.)
TEST_F(LlaveroE2E, UnLlaveroReiniciadoSeVuelveAUsar) {
    ASSERT_NO_FATAL_FAILURE(arrancarConLlaveroBloqueado({"--negar"}));
    ASSERT_TRUE(preguntaAbierta(1)) << "the keyring did not ask for its password: " << contestado();
    contestar();
    ASSERT_TRUE(esperarQue([&] { return estadoPagina() == "llavero-cerrado"; }, 60s)) << estadoPagina();

    // Another daemon, with the same keyring opened by the login.
    pararLlavero();
    arrancarLlavero(true);
    valor("document.getElementById('reintentar').click(); return 1;", "conectar");
    ASSERT_TRUE(esperarQue([&] { return valor("return Boolean(window.inicio);", "inicio") == json(true); }, 40s))
        << estadoPagina() << " " << valor("return document.getElementById('llavero-motivo').textContent;", "conectar");
}

// No keyring yet (a new account on this computer): signing in makes the
// system ask for a new keyring's password, and the window says why while it
// waits; the key then lives in the keyring made with it.
TEST_F(LlaveroE2E, UnLlaveroNuevoAlConectarSeExplica) {
    arrancarCuentaLocal();
    cambiarPreferencias({{"bienvenidaCreada", true}});
    arrancarLlavero(false, arrancarContestador({"nueva"}));
    arrancarAplicacion();
    ASSERT_TRUE(esperarQue([&] { return estadoPagina() == "reposo"; }, 30s)) << estadoPagina();
    valor("document.getElementById('conectar').click(); return 1;", "conectar");
    const std::string vuelta = decidirEnElNavegador(enlaceConectar());
    ASSERT_NE(vuelta.find("code="), std::string::npos) << vuelta;
    entregar(vuelta);

    const auto guardando = [&] {
        return valor(
                   "return document.body.dataset.estado === 'espera' && "
                   "!document.getElementById('guardando').hidden;",
                   "conectar") == json(true);
    };
    ASSERT_TRUE(esperarQue(guardando, 30s)) << situacion();
    ASSERT_TRUE(preguntaAbierta(1)) << "the system did not ask for a new keyring's password: " << contestado();
    EXPECT_TRUE(capturar("conectar", "llavero-nuevo.png", "conectar"));
    contestar();

    ASSERT_TRUE(esperarQue([&] { return valor("return Boolean(window.inicio);", "inicio") == json(true); }, 40s))
        << situacion() << " " << contestado();
    EXPECT_TRUE(esperarQue([&] { return contestado().find("contestado") != std::string::npos; })) << contestado();
    EXPECT_TRUE(secretos({"leer", prueba::idPruebas, prueba::cuentaClave}).starts_with("ok ")) << "in the new keyring";
}

}  // namespace
}  // namespace sorvenia
