// The browser sign-in as the account object runs it: the link, and every
// kind of callback the desktop may hand back, against the local account
// service.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "cache_propia.h"
#include "comun/sistema/sockets_tcp.h"
#include "cuenta_prueba.h"
#include "invitaciones.h"
#include "otra_cuenta.h"
#include "patrones.h"
#include "plataforma/ajustes.h"
#include "plataforma/carpetas.h"
#include "plataforma/http.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/navegador.h"
#include "puertos_prueba.h"
#include "sitio_conexion.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CuentaNavegador : public prueba::CuentaPrueba {
protected:
    static void SetUpTestSuite() { prueba::usarCachePropia(); }
    void SetUp() override {
        CuentaPrueba::SetUp();
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();
        fs::remove(archivoEnlace());
        anteriorAbridor_ = Navegador::usarAbridor([this](const std::string& uri) {
            abiertos.push_back(uri);
            return abrirFunciona;
        });
        cuenta = crear();
    }
    void TearDown() override {
        Navegador::usarAbridor(anteriorAbridor_);
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();
        CuentaPrueba::TearDown();
    }

    static fs::path archivoEnlace() { return Carpetas::canalPruebas() / "enlace-conectar.txt"; }

    std::string error() const { return cuenta->error().value_or("(ninguno)"); }

    // Starts an attempt and waits until its link is named (the address is
    // checked first, off the main thread) or the attempt has ended.
    void conectar() {
        cuenta->conectar();
        ASSERT_TRUE(bombearHasta([&] { return cuenta->enlaceConexion() || !cuenta->conectando(); }));
    }

    // The site's answer for the customer "Ana Pérez", through the page the
    // link opens: the callback address.
    std::string autorizar(const std::string& enlace, const std::string& decision = "permitir") {
        const auto d = prueba::decidirEnElSitio(enlace, decision, "1");
        EXPECT_EQ(d.pagina, 200) << enlace;
        EXPECT_EQ(d.status, 302) << enlace;
        return d.destino;
    }

    std::shared_ptr<Cuenta> cuenta;
    std::vector<std::string> abiertos;
    bool abrirFunciona = true;

private:
    Navegador::Abridor anteriorAbridor_;
};

TEST_F(CuentaNavegador, ElEnlaceVaAlCanalEnLaCompilacionDePrueba) {
    conectar();
    EXPECT_TRUE(cuenta->conectando());
    EXPECT_FALSE(cuenta->error());
    ASSERT_TRUE(cuenta->enlaceConexion());
    const std::string enlace = *cuenta->enlaceConexion();
    EXPECT_TRUE(abiertos.empty()) << "no browser in the test build";
    std::ifstream archivo(archivoEnlace());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>()), enlace);
    EXPECT_TRUE(prueba::coincideEntero(enlace, prueba::literal(servicio.base()) +
                                                   "/conectar-app/\\?app=tarvel&state=[A-Za-z0-9_-]{32}"
                                                   "&challenge=[A-Za-z0-9_-]{43}&equipo=[^&]+"
                                                   "&invitacion=[A-Za-z0-9_-]{43}"))
        << enlace;
}

TEST_F(CuentaNavegador, LlamadasQueNoValen) {
    // Nothing pending yet.
    cuenta->recibir("sorvenia-tarvel://conectar?state=x&code=y");
    EXPECT_EQ(error(), "Ese enlace de conexión ya no vale: pulsa «Conectar» otra vez.");

    conectar();
    const std::string state = prueba::itemDeUrl(*cuenta->enlaceConexion(), "state");
    const struct {
        std::string url;
        std::string error;
    } casos[] = {
        {"Sorvenia-Tarvel://conectar?state=" + state + "&code=y", "(ninguno)"},  // another scheme: ignored
        {"sorvenia-tarvel://conectar", "(ninguno)"},                              // no query: ignored
        {"sorvenia-tarvel://conectar?state=%zz", "(ninguno)"},                    // unparsable: ignored
        {"sorvenia-tarvel://conectar?state=otro&code=y", "La respuesta no corresponde a esta conexión."},
        {"sorvenia-tarvel://conectar?code=y", "La respuesta no corresponde a esta conexión."},
        {"sorvenia-tarvel://conectar?state&state=" + state + "&code=y", "La respuesta no corresponde a esta conexión."},
    };
    for (const auto& caso : casos) {
        conectar();  // clears the error; a new attempt
        const std::string actual = prueba::itemDeUrl(*cuenta->enlaceConexion(), "state");
        cuenta->recibir(prueba::sustituir(caso.url, prueba::literal(state), actual));
        EXPECT_EQ(error(), caso.error) << caso.url;
        EXPECT_TRUE(cuenta->conectando()) << caso.url << ": the attempt goes on";
        EXPECT_TRUE(cuenta->enlaceConexion()) << caso.url;
    }
    EXPECT_TRUE(servicio.registroDe("canjear").empty());
}

TEST_F(CuentaNavegador, NegativaYFaltaDeCodigo) {
    conectar();
    const std::string negativa = autorizar(*cuenta->enlaceConexion(), "denegar");
    ASSERT_NE(negativa.find("error=denegado"), std::string::npos);
    cuenta->recibir(negativa + "&code=aunasi");
    EXPECT_EQ(error(), "Has cancelado la conexión.");
    EXPECT_FALSE(cuenta->conectando());
    EXPECT_FALSE(cuenta->enlaceConexion());
    // The attempt is over: the same callback again is stale.
    cuenta->recibir(negativa);
    EXPECT_EQ(error(), "Ese enlace de conexión ya no vale: pulsa «Conectar» otra vez.");

    conectar();
    cuenta->recibir("sorvenia-tarvel://conectar?state=" + prueba::itemDeUrl(*cuenta->enlaceConexion(), "state"));
    EXPECT_EQ(error(), "Falta el código de conexión.");
    EXPECT_FALSE(cuenta->conectando());
    EXPECT_TRUE(servicio.registroDe("canjear").empty());
}

TEST_F(CuentaNavegador, ConexionCompletaConElCodigoYElVerificador) {
    conectar();
    const std::string primero = *cuenta->enlaceConexion();
    conectar();  // a second attempt replaces the first
    const std::string segundo = *cuenta->enlaceConexion();
    ASSERT_NE(prueba::itemDeUrl(primero, "state"), prueba::itemDeUrl(segundo, "state"));

    cuenta->recibir(autorizar(primero));
    EXPECT_EQ(error(),
              "Ese enlace de conexión es de un intento anterior: termina la conexión en la última página que hemos "
              "abierto en tu navegador.");
    EXPECT_TRUE(cuenta->conectando()) << "the attempt goes on";

    // Another "error" value does not stop the redeem; the site checks the
    // verifier against the challenge of the link.
    cuenta->recibir(autorizar(segundo) + "&error=otra-cosa");
    EXPECT_FALSE(cuenta->enlaceConexion());
    EXPECT_TRUE(cuenta->conectando()) << "until the redeem ends";
    ASSERT_TRUE(bombearHasta([&] { return !cuenta->conectando(); }, std::chrono::seconds(15)));
    ASSERT_TRUE(cuenta->cliente()) << error();
    EXPECT_EQ(cuenta->cliente()->nombre, "Ana Pérez");
    EXPECT_TRUE(claveGuardada());
    EXPECT_EQ(servicio.registroDe("canjear").size(), 1U);
}

// The link's secret comes from the local service: a service older than the
// application, which knows no such request, gets the link as before; any
// other failure to get one ends the attempt with its reason, and no link is
// named.
TEST_F(CuentaNavegador, SinSecretoDelServicio) {
    const auto fallo = [](const char* codigo, const char* mensaje) {
        return json{{"error", {{"code", codigo}, {"message", mensaje}}}}.dump();
    };
    const struct {
        std::string que;
        json interruptor;
        std::string error;  // "(ninguno)": the link is named
    } casos[] = {
        {"an older service",
         {{"status", 400}, {"cuerpo", fallo("accion_desconocida", "No conozco la acción «invitacion».")}},
         "(ninguno)"},
        {"a refusal",
         {{"status", 400}, {"cuerpo", fallo("cuerpo_invalido", "La petición no trae los datos esperados.")}},
         "La petición no trae los datos esperados."},
        {"a failure", {{"status", 500}}, "Fallo forzado de «invitacion»."},
        {"an answer without one", {{"cuerpo", "{}"}}, "El servidor ha devuelto algo que no se entiende."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        servicio.interruptores({{"invitacion", caso.interruptor}});
        fs::remove(archivoEnlace());
        conectar();
        EXPECT_EQ(error(), caso.error);
        const bool nombrado = caso.error == "(ninguno)";
        EXPECT_EQ(cuenta->conectando(), nombrado);
        ASSERT_EQ(cuenta->enlaceConexion().has_value(), nombrado);
        EXPECT_EQ(fs::exists(archivoEnlace()), nombrado);
        if (nombrado)
            EXPECT_EQ(cuenta->enlaceConexion()->find("invitacion"), std::string::npos) << "the link as before";
    }
    EXPECT_EQ(servicio.registroDe("invitacion").size(), std::size(casos)) << "one request each";
    EXPECT_TRUE(servicio.registroDe("invitacion").front()["cabeceras"].value("Authorization", "").empty())
        << "asked without a key";
}

// Which account addresses name this computer, and so get a secret in the
// link: read from the address alone, nothing is sent.
TEST_F(CuentaNavegador, QueDireccionesSonDeEsteOrdenador) {
    const std::pair<std::string, bool> casos[] = {
        {"http://127.0.0.1:8787", true}, {"http://localhost:8787/", true},           {"http://[::1]:8787", true},
        {"http://127.0.0.2:8787", true}, {"https://cuenta.sorvenia.example", false}, {"http://192.0.2.1:8787", false},
        {"no es una dirección", false},
    };
    for (const auto& [servidor, local] : casos) {
        preferencias.fijar(Ajustes::servidor, servidor);
        EXPECT_EQ(cuenta->enEsteOrdenador(), local) << servidor;
    }
}

TEST_F(CuentaNavegador, SinAzarNoHayConexion) {
    const auto sinAzar = cuenta;
    sinAzar->usarAzar([](std::size_t) -> Resultado<std::vector<std::uint8_t>> { return Fallo{"Sin azar.", "azar"}; });
    sinAzar->conectar();
    EXPECT_EQ(sinAzar->error(), "No se ha podido iniciar la conexión.");
    EXPECT_FALSE(sinAzar->conectando());
    EXPECT_FALSE(sinAzar->enlaceConexion());
    EXPECT_FALSE(fs::exists(archivoEnlace()));
    sinAzar->recibir("sorvenia-tarvel://c?state=&code=x");
    EXPECT_EQ(sinAzar->error(), "Ese enlace de conexión ya no vale: pulsa «Conectar» otra vez.");
}

// Without a browser the attempt stays under way: the link, opened by hand in
// a browser elsewhere, still signs the customer in.
TEST_F(CuentaNavegador, SinNavegadorElEnlaceAbiertoAManoConecta) {
    fijarIdAplicacion("es.sorvenia.tarvel");
    abrirFunciona = false;
    conectar();
    EXPECT_EQ(error(), "No se ha podido abrir el navegador.");
    EXPECT_TRUE(cuenta->conectando());
    EXPECT_TRUE(cuenta->sinNavegador());
    ASSERT_EQ(abiertos.size(), 1U);
    ASSERT_TRUE(cuenta->enlaceConexion());
    EXPECT_EQ(abiertos[0], *cuenta->enlaceConexion());
    EXPECT_FALSE(fs::exists(archivoEnlace()));

    cuenta->recibir(autorizar(*cuenta->enlaceConexion()));
    ASSERT_TRUE(bombearHasta([&] { return !cuenta->conectando(); }, std::chrono::seconds(15)));
    ASSERT_TRUE(cuenta->cliente()) << error();
    EXPECT_FALSE(cuenta->sinNavegador());
    EXPECT_FALSE(cuenta->error());
}

TEST_F(CuentaNavegador, NavegadorQueNoAbreYCancelar) {
    fijarIdAplicacion("es.sorvenia.tarvel");
    abrirFunciona = false;
    conectar();
    EXPECT_TRUE(cuenta->sinNavegador());
    cuenta->reabrirNavegador();
    EXPECT_TRUE(cuenta->sinNavegador()) << "still no browser";
    EXPECT_EQ(error(), "No se ha podido abrir el navegador.");

    // A browser that opens now: the message goes, the attempt goes on.
    abrirFunciona = true;
    cuenta->reabrirNavegador();
    EXPECT_FALSE(cuenta->sinNavegador());
    EXPECT_FALSE(cuenta->error());
    EXPECT_TRUE(cuenta->conectando());
    ASSERT_EQ(abiertos.size(), 3U);
    EXPECT_EQ(abiertos[2], abiertos[0]);

    conectar();
    EXPECT_FALSE(cuenta->error());
    EXPECT_TRUE(cuenta->conectando());
    ASSERT_EQ(abiertos.size(), 4U);

    cuenta->recibir("sorvenia-tarvel://c?state=otro");
    cuenta->cancelarConexion();
    EXPECT_FALSE(cuenta->conectando());
    EXPECT_FALSE(cuenta->enlaceConexion());
    EXPECT_EQ(error(), "La respuesta no corresponde a esta conexión.") << "cancelling keeps the message";
    cuenta->reabrirNavegador();
    EXPECT_EQ(abiertos.size(), 4U) << "no link, nothing opened";
}

// A browser that opened the link may have spent it already: «Permitir»
// pressed, its way back to the application not offered yet, «Permitir»
// pressed again on the same page. Opening the browser again opens a new
// attempt's link, with a new secret, which signs in; the old link's late
// callback is told for what it is, and redeems nothing.
TEST_F(CuentaNavegador, AbrirElNavegadorOtraVezAbreUnEnlaceNuevo) {
    fijarIdAplicacion("es.sorvenia.tarvel");
    conectar();
    ASSERT_EQ(abiertos.size(), 1U);
    const std::string primero = abiertos[0];
    const std::string tardia = autorizar(primero);
    EXPECT_EQ(prueba::decidirEnElSitio(primero, "permitir").pagina, 400) << "spent by the first press";

    cuenta->reabrirNavegador();
    ASSERT_TRUE(bombearHasta([&] { return abiertos.size() == 2; }));
    const std::string segundo = abiertos[1];
    EXPECT_EQ(cuenta->enlaceConexion(), segundo);
    EXPECT_TRUE(cuenta->conectando());
    for (const char* item : {"state", "challenge", "invitacion"})
        EXPECT_NE(prueba::itemDeUrl(segundo, item), prueba::itemDeUrl(primero, item)) << item;
    EXPECT_EQ(servicio.registroDe("invitacion").size(), 2U) << "a new secret was asked for";
    EXPECT_EQ(prueba::obtener(primero).status, 400) << "the old link stays dead";

    cuenta->recibir(tardia);
    EXPECT_EQ(error(),
              "Ese enlace de conexión es de un intento anterior: termina la conexión en la última página que hemos "
              "abierto en tu navegador.");
    EXPECT_TRUE(cuenta->conectando());
    EXPECT_TRUE(servicio.registroDe("canjear").empty());

    cuenta->recibir(autorizar(segundo));
    ASSERT_TRUE(bombearHasta([&] { return !cuenta->conectando(); }, std::chrono::seconds(15)));
    ASSERT_TRUE(cuenta->cliente()) << error();
    EXPECT_FALSE(cuenta->error());
    EXPECT_EQ(servicio.registroDe("canjear").size(), 1U);
}

// While the attempt waits, the service is asked about its link: a live
// link, and a service that answers otherwise for a while, leave it be. A
// link the service forgot (as a restarted one forgets them all: here
// dropped for newer secrets), or an address the account moved away from
// (the service back on another port), is dead: the attempt waits on, no
// error shown, and the next press opens a new link that the service knows.
TEST_F(CuentaNavegador, UnEnlaceQueElServicioOlvidaSeDaPorMuerto) {
    const auto preguntas = [&] { return servicio.respondidas("conectar"); };
    conectar();
    ASSERT_TRUE(cuenta->enlaceConexion());
    const auto antes = preguntas();
    ASSERT_TRUE(bombearHasta([&] { return preguntas() >= antes + 2; }, std::chrono::seconds(15)));
    EXPECT_FALSE(cuenta->enlaceCaducado()) << "a live link";
    // Once the next answer is the switch's (the one under way may not be).
    servicio.interruptores({{"conectar", {{"status", 503}}}});
    const auto cortado = preguntas();
    ASSERT_TRUE(bombearHasta([&] { return preguntas() >= cortado + 3; }, std::chrono::seconds(15)));
    EXPECT_FALSE(cuenta->enlaceCaducado()) << "an answer that says nothing of the link";
    servicio.interruptores(json::object());
    cuenta->cancelarConexion();

    prueba::ServicioLocalPrueba otro;
    const struct {
        std::string que;
        std::function<void(const std::string& enlace)> matar;
    } casos[] = {
        {"forgotten",
         [&](const std::string& enlace) {
             for (std::size_t i = 0; i < cuenta_local::Invitaciones::maximo; ++i)
                 prueba::invitacionPara(servicio.base(), prueba::itemDeUrl(enlace, "challenge"));
         }},
        {"the address moved", [&](const std::string&) { preferencias.fijar(Ajustes::servidor, otro.base()); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        preferencias.fijar(Ajustes::servidor, servicio.base());
        conectar();
        ASSERT_TRUE(cuenta->enlaceConexion());
        const std::string enlace = *cuenta->enlaceConexion();
        caso.matar(enlace);
        ASSERT_TRUE(bombearHasta([&] { return cuenta->enlaceCaducado(); }, std::chrono::seconds(15)));
        EXPECT_TRUE(cuenta->conectando());
        EXPECT_FALSE(cuenta->error());
        EXPECT_FALSE(cuenta->sinNavegador());

        fs::remove(archivoEnlace());
        cuenta->reabrirNavegador();
        ASSERT_TRUE(bombearHasta([&] { return cuenta->enlaceConexion() && !cuenta->enlaceCaducado(); }));
        const std::string nuevo = *cuenta->enlaceConexion();
        EXPECT_NE(nuevo, enlace);
        EXPECT_TRUE(fs::exists(archivoEnlace())) << "handed to the harness as the first was";
        EXPECT_EQ(prueba::obtener(nuevo).status, 200) << nuevo;
        cuenta->cancelarConexion();
    }
}

// A program of another account listening at the account's address on this
// computer (the service there ended): the sign-in names no address to the
// browser, the listener gets not even a connection, and the user reads why.
TEST_F(CuentaNavegador, NoNombraUnaDireccionQueEscuchaOtraCuenta) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can act as another account";
    prueba::EscuchaAjena ajena(prueba::puertoLibre());
    ASSERT_TRUE(ajena.escuchando());
    preferencias.fijar(Ajustes::servidor, "http://127.0.0.1:" + std::to_string(ajena.puerto()));
    conectar();
    EXPECT_FALSE(cuenta->conectando());
    EXPECT_FALSE(cuenta->enlaceConexion());
    EXPECT_EQ(error(),
              "En la dirección de la cuenta de este ordenador escucha un programa de otro usuario. Vuelve a "
              "intentarlo en unos segundos.");
    EXPECT_FALSE(fs::exists(archivoEnlace()));
    EXPECT_EQ(ajena.recibido(), "");
}

}  // namespace
}  // namespace sorvenia
