// The whole browser sign-in, end to end: the test build under the test's
// display and bus, with a fresh home, against the local account service.
// The test drives the sign-in page through the test channel, plays the
// browser (opens the link, answers the site's page) and hands the callback
// back as the desktop would: by starting the program a second time with the
// address. Screenshots land in build/capturas/ for a person to look at.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app_e2e.h"
#include "comun/sistema/sockets_tcp.h"
#include "otra_cuenta.h"
#include "patrones.h"
#include "puertos_prueba.h"
#include "sitio_conexion.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;
using prueba::leer;

class ConectarE2E : public prueba::AppE2E {
protected:
    // What the sign-in page shows: {"estado": "reposo" | "espera", "error": text}.
    json pagina() {
        const auto r = orden(
            "return {estado: document.body.dataset.estado || '', "
            "error: document.getElementById('error').hidden ? '' : document.getElementById('error').textContent};");
        return r && r->value("ok", false) ? r->at("valor") : json();
    }

    bool paginaEs(const std::string& estado, const std::string& error) {
        return esperarQue([&] { return pagina() == json({{"estado", estado}, {"error", error}}); });
    }

    // The designs the home screen lists, by name; empty while it shows none.
    std::vector<std::string> disenosEnInicio() {
        const json nombres = valor(
            "return [...document.querySelectorAll('.diseno:not(.esqueleto) .diseno-nombre')].map(n => n.textContent);",
            "inicio");
        return nombres.is_array() ? nombres.get<std::vector<std::string>>() : std::vector<std::string>{};
    }

    void pulsar(const std::string& id) {
        const auto r = orden("document.getElementById('" + id + "').click(); return true;");
        ASSERT_TRUE(r && r->value("ok", false)) << (r ? r->dump() : "sin respuesta");
    }
};

// Set to the local account (as scripts/run.sh leaves it), the application
// runs that service itself when nothing answers at its address, however it
// was opened, lists the account's designs, and stops the service when it
// quits. A port another account holds is never talked to: the service moves
// to a free one, and the record and the preference follow it.
TEST_F(ConectarE2E, LaCuentaLocalArrancaYParaConLaAplicacion) {
    entrarComoCliente();
    guardarDisenoDePrueba("00112233445566aa", "Barbería Ercilla");
    const fs::path carpeta = raiz_ / "home/.local/share/SorveniaTarvel/cuenta-local";
    fs::create_directories(carpeta);
    fs::create_directory_symlink(raiz_ / "cuenta-local", carpeta / "datos");
    const auto anotar = [&](const std::string& url) {
        std::ofstream(carpeta / "servidor") << url << "\n";
        cambiarPreferencias({{"servidor", url}});
    };
    const auto listaLaCuenta = [&] {
        return esperarQue([&] { return disenosEnInicio() == std::vector<std::string>{"Barbería Ercilla"}; }, 60s);
    };
    const auto salir = [&] {
        app_->senal(SIGTERM);
        return app_->esperar(30s).has_value();
    };
    anotar("http://127.0.0.1:" + std::to_string(prueba::puertoLibre()));

    // Another account listens on the recorded port: nothing of ours goes
    // there; the service starts on a free port, which the record and the
    // preference then name.
    if (::getuid() == 0) {
        const std::string url = preferencias().value("servidor", "");
        const int puerto = std::stoi(url.substr(url.rfind(':') + 1));
        prueba::EscuchaAjena ajena(puerto);
        ASSERT_TRUE(ajena.escuchando());
        arrancarAplicacion();
        EXPECT_TRUE(listaLaCuenta()) << valor("return document.body.innerText;", "inicio");
        const std::string nuevo = preferencias().value("servidor", "");
        EXPECT_NE(nuevo, url);
        EXPECT_EQ(leer(carpeta / "servidor").value_or(""), nuevo + "\n");
        ASSERT_TRUE(salir());
        EXPECT_EQ(ajena.recibido(), "") << "a connection reached the other account's listener";
    }

    // Nothing answers at the recorded address: the application starts the
    // service there, lists the account, and stops the service as it quits.
    const std::string url = preferencias().value("servidor", "");
    const int puerto = std::stoi(url.substr(url.rfind(':') + 1));
    ASSERT_TRUE(SocketsTCP::duenosDeEscucha(puerto).empty());
    arrancarAplicacion();
    ASSERT_TRUE(listaLaCuenta()) << valor("return document.body.innerText;", "inicio");
    EXPECT_TRUE(SocketsTCP::escuchaPropia(puerto));
    EXPECT_EQ(preferencias().value("servidor", ""), url);
    EXPECT_TRUE(capturar("ventana", "cuenta-local-propia.png", "inicio"));
    ASSERT_TRUE(salir());
    EXPECT_TRUE(esperarQue([&] { return SocketsTCP::duenosDeEscucha(puerto).empty(); }, 15s));
}

TEST_F(ConectarE2E, ConectaConElNavegadorYCambiaDePantalla) {
    arrancarCuentaLocal();
    arrancarAplicacion();
    ASSERT_TRUE(paginaEs("reposo", "")) << pagina();
    EXPECT_TRUE(capturar("conectar", "conectar.png"));
    EXPECT_TRUE(capturar("ventana", "ventana-conectar.png"));

    pulsar("conectar");
    ASSERT_TRUE(paginaEs("espera", ""));
    const std::string primero = enlaceConectar();
    EXPECT_TRUE(primero.starts_with(servidor_ + "/conectar-app/?app=tarvel&state=")) << primero;
    EXPECT_TRUE(prueba::coincideEntero(
        primero,
        ".*\\?app=tarvel&state=[A-Za-z0-9_-]{32}&challenge=[A-Za-z0-9_-]{43}&equipo=[^&]+&invitacion=[A-Za-z0-9_-]{43}"))
        << primero;
    EXPECT_TRUE(capturar("conectar", "conectar-espera.png"));
    EXPECT_TRUE(capturar("ventana", "ventana-espera.png"));

    // Not ours, or broken: ignored. Another sign-in's state: refused, and the
    // attempt goes on.
    entregar("sorvenia-tarvel://conectar?state=%ZZ&code=x");
    entregar("otro-esquema://conectar?state=" + prueba::itemDeUrl(primero, "state") + "&code=x");
    EXPECT_TRUE(paginaEs("espera", ""));
    entregar("sorvenia-tarvel://conectar?state=otro&code=x");
    EXPECT_TRUE(paginaEs("espera", "La respuesta no corresponde a esta conexión."));

    // The user says no on the site.
    const std::string negativa = decidirEnElNavegador(primero, "denegar");
    EXPECT_NE(negativa.find("error=denegado"), std::string::npos) << negativa;
    entregar(negativa);
    ASSERT_TRUE(paginaEs("reposo", "Has cancelado la conexión."));
    EXPECT_FALSE(claveGuardada());

    // Started again with an order while nobody is signed in, the program
    // does what a first start does then: the sign-in page stays, and the
    // order is not kept for after the sign-in.
    const auto otraVez = arrancarOtraVez({"--nuevo", "movil"});
    EXPECT_EQ(otraVez.estado, 0) << otraVez.errores;
    EXPECT_TRUE(paginaEs("reposo", "Has cancelado la conexión."));

    // Again, and yes: the key goes to the keychain, the customer to the
    // preferences, and the window leaves the sign-in page.
    pulsar("conectar");
    ASSERT_TRUE(paginaEs("espera", ""));
    const std::string segundo = enlaceConectar();
    EXPECT_NE(prueba::itemDeUrl(segundo, "state"), prueba::itemDeUrl(primero, "state"));
    const std::string vuelta = decidirEnElNavegador(segundo, "permitir");
    ASSERT_NE(vuelta.find("code="), std::string::npos) << vuelta;
    entregar(vuelta);

    ASSERT_TRUE(esperarQue([&] { return claveGuardada().has_value(); }))
        << "no hay clave en el llavero; la página: " << pagina() << "; registro: "
        << leer(raiz_ / "cuenta-local/registro.jsonl").value_or("");
    const auto cuentas = json::parse(*leer(raiz_ / "cuenta-local/cuentas.json"));
    const auto claves = cuentas.at("clientes").at(0).at("claves");
    EXPECT_NE(std::find(claves.begin(), claves.end(), *claveGuardada()), claves.end()) << claves;
    ASSERT_TRUE(esperarQue([&] { return preferencias().contains("cliente@127.0.0.1"); })) << preferencias();

    std::optional<json> ultima;
    ASSERT_TRUE(esperarQue([&] {
        ultima = orden("return 1;");
        return ultima && ultima->value("error", "") == "no hay web «conectar» visible";
    })) << (ultima ? ultima->dump() : "sin respuesta");
    // The first sign-in opens the welcome design in the editor: photographed
    // once its page has loaded, not while the window is between two pages.
    std::optional<json> editor;
    ASSERT_TRUE(esperarQue([&] {
        editor = orden("return document.readyState;", "editor");
        return editor && editor->value("valor", json()) == "complete";
    })) << (editor ? editor->dump() : "sin respuesta");
    EXPECT_TRUE(capturar("ventana", "ventana-conectado.png", "editor"));
    const auto nombre = [&] { return valor("return document.getElementById('nombre').textContent;", "editor"); };
    EXPECT_TRUE(esperarQue([&] { return nombre() == "Bienvenido a Sorvenia Code"; })) << nombre();

    // The same callback again finds nothing pending: the customer stays
    // signed in with the same key.
    const auto clave = claveGuardada();
    entregar(vuelta);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(claveGuardada(), clave);
    EXPECT_TRUE(preferencias().contains("cliente@127.0.0.1"));
}

// A link that died on the site's side leaves nobody stuck. The service
// restarts while the browser shows its page: it no longer knows the link,
// the browser's page says what to do, and the application, still waiting,
// notices and offers a new link. Then «Permitir» pressed twice while the
// browser is slow to hand the first answer over: the second press meets the
// same page, and «Abrir el navegador otra vez» opens a new link, not the
// spent one. The first press's late answer is told for what it is; the new
// link signs in.
TEST_F(ConectarE2E, UnEnlaceMuertoOfreceUnoNuevo) {
    arrancarCuentaLocal();
    arrancarAplicacion();
    ASSERT_TRUE(paginaEs("reposo", "")) << pagina();
    pulsar("conectar");
    ASSERT_TRUE(paginaEs("espera", ""));
    const std::string primero = enlaceConectar();
    ASSERT_FALSE(primero.empty());

    reiniciarCuentaLocal();
    const auto olvidado = prueba::decidirEnElSitio(primero, "permitir");
    EXPECT_EQ(olvidado.pagina, 400);
    EXPECT_EQ(olvidado.parrafos, prueba::textoEnlaceNoValido);
    EXPECT_EQ(olvidado.status, 0) << "no form, nothing posted";
    ASSERT_TRUE(esperarQue([&] { return pagina() == json({{"estado", "caducado"}, {"error", ""}}); })) << pagina();
    EXPECT_EQ(valor("return document.getElementById('reabrir').textContent;", "conectar"), "Abrir un enlace nuevo");
    EXPECT_TRUE(capturar("conectar", "conectar-caducado.png"));
    EXPECT_TRUE(capturar("ventana", "ventana-caducado.png"));

    pulsar("reabrir");
    ASSERT_TRUE(paginaEs("espera", ""));
    const std::string segundo = enlaceConectar();
    EXPECT_NE(prueba::itemDeUrl(segundo, "invitacion"), prueba::itemDeUrl(primero, "invitacion"));
    const std::string tardia = decidirEnElNavegador(segundo, "permitir");
    ASSERT_NE(tardia.find("code="), std::string::npos) << tardia;
    const auto otraVez = prueba::decidirEnElSitio(segundo, "permitir");
    EXPECT_EQ(otraVez.pagina, 400);
    EXPECT_EQ(otraVez.parrafos, prueba::textoEnlaceNoValido);

    pulsar("reabrir");
    ASSERT_TRUE(paginaEs("espera", ""));
    const std::string tercero = enlaceConectar();
    EXPECT_NE(tercero, segundo) << "a new link, not the spent one";
    entregar(tardia);
    EXPECT_TRUE(paginaEs("espera",
                         "Ese enlace de conexión es de un intento anterior: termina la conexión en la última página "
                         "que hemos abierto en tu navegador."));
    entregar(decidirEnElNavegador(tercero, "permitir"));
    ASSERT_TRUE(esperarQue([&] { return claveGuardada().has_value(); })) << pagina();
    ASSERT_TRUE(esperarQue([&] { return preferencias().contains("cliente@127.0.0.1"); })) << preferencias();
}

TEST_F(ConectarE2E, UnArranqueEnFrioPorUnEnlaceViejo) {
    arrancarCuentaLocal();
    arrancarAplicacion({"sorvenia-tarvel://conectar?state=viejo&code=antiguo"});
    EXPECT_TRUE(paginaEs("reposo", "Ese enlace de conexión ya no vale: pulsa «Conectar» otra vez."));
    EXPECT_FALSE(claveGuardada());
}

// A redeem the site refuses, or one that never answers: the page says why,
// nothing is stored, and the user can try again.
TEST_F(ConectarE2E, UnCanjeQueFallaNoGuardaNadaYSePuedeReintentar) {
    const struct {
        std::vector<std::string> opciones;
        std::string mensaje;
    } casos[] = {
        {{"--fallar", "canjear=500"}, "Fallo forzado de «canjear»."},  // the site's own message
        {{"--colgar", "canjear=40"}, "El servidor ha tardado demasiado en contestar."},  // 30 s time-out
    };
    for (const auto& caso : casos) {
        arrancarCuentaLocal(caso.opciones);
        arrancarAplicacion();
        ASSERT_TRUE(paginaEs("reposo", ""));
        pulsar("conectar");
        entregar(decidirEnElNavegador(enlaceConectar(), "permitir"));
        EXPECT_TRUE(esperarQue([&] { return pagina() == json({{"estado", "reposo"}, {"error", caso.mensaje}}); }, 45s))
            << pagina();
        EXPECT_FALSE(claveGuardada());
        EXPECT_FALSE(preferencias().contains("cliente@127.0.0.1"));
        pulsar("conectar");
        EXPECT_TRUE(paginaEs("espera", ""));
        app_.reset();
        cuentaLocal_.reset();
    }
}

}  // namespace
}  // namespace sorvenia

namespace sorvenia {
namespace {

// With its window on screen the application is reachable by outside AI
// clients: the hub's server answers through the bridge it installed.
TEST_F(ConectarE2E, ElCentroArrancaEInstalaElPuente) {
    arrancarAplicacion();
    const fs::path conexion = raiz_ / "home/.local/share/SorveniaTarvel/mcp.json";
    const fs::path puente = raiz_ / "home/.sorvenia-tarvel/bin/tarvel";
    ASSERT_TRUE(esperarQue([&] { return fs::exists(conexion) && fs::exists(puente); })) << "sin conexión o sin puente";
    EXPECT_EQ(fs::status(conexion).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(puente).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(leer(puente), leer(fs::path(APLICACION_PRUEBAS).parent_path() / "tarvel-mcp"));

    const fs::path entrada = raiz_ / "entrada.jsonl", salida = raiz_ / "salida.jsonl";
    std::ofstream(entrada) << R"({"jsonrpc":"2.0","id":1,"method":"initialize"})" "\n";
    const std::string orden = puente.string() + " < " + entrada.string() + " > " + salida.string();
    prueba::Proceso bridge("/bin/sh", {"-c", orden}, entorno_);
    ASSERT_EQ(bridge.esperar(20s), std::optional<int>(0));
    const json respuesta = json::parse(leer(salida).value_or("{}"), nullptr, false);
    ASSERT_FALSE(respuesta.is_discarded());
    const std::string instrucciones = respuesta["result"].value("instructions", "");
    EXPECT_EQ(instrucciones.rfind("MODO AGENTE", 0), 0u) << instrucciones.substr(0, 80);
}

}  // namespace
}  // namespace sorvenia
