// The local account service's sign-in page grants a sign-in only to the link
// the application opened: one that carries a one-time secret the service
// handed out to the application for that link's challenge. Anyone else who
// reaches the page (a program that only knows its address, a page in the
// user's browser) sees no customer and gets no code, hence no key.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "cliente_tcp.h"
#include "invitaciones.h"
#include "patrones.h"
#include "plataforma/cripto.h"
#include "plataforma/http.h"
#include "servicio_local_prueba.h"
#include "sitio_conexion.h"

namespace sorvenia::prueba {
namespace {

using nlohmann::json;

// The status and body of a raw answer.
std::pair<int, std::string> leerRespuesta(const std::string& crudo) {
    const auto m = buscar(crudo, "^HTTP/1\\.1 ([0-9]{3})");
    const auto fin = crudo.find("\r\n\r\n");
    return {m ? std::stoi((*m)[1]) : 0, fin == std::string::npos ? "" : crudo.substr(fin + 4)};
}

class CuentaLocalConexion : public ::testing::Test {
protected:
    std::string reto(const std::string& verificador) { return base64url(sha256(verificador)); }

    // The sign-in page's form as a client posts it, without the page.
    RespuestaHTTP enviarFormulario(const std::string& campos) {
        PeticionHTTP p;
        p.metodo = "POST";
        p.url = servicio.base() + "/conectar-app/";
        p.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"}};
        p.cuerpo = campos;
        p.tiempoLimite = 10;
        auto r = pedir(p);
        if (!r) throw std::runtime_error(r.fallo().mensaje);
        return *r;
    }

    RespuestaHTTP canjear(const std::string& codigo, const std::string& verificador) {
        PeticionHTTP p;
        p.metodo = "POST";
        p.url = servicio.base() + "/api/v1/tarvel?accion=canjear";
        p.cabeceras = {{"Content-Type", "application/json"}};
        p.cuerpo = json{{"code", codigo}, {"verificador", verificador}}.dump();
        p.tiempoLimite = 10;
        auto r = pedir(p);
        if (!r) throw std::runtime_error(r.fallo().mensaje);
        return *r;
    }

    // The request for a secret, raw: the Host and type given.
    std::pair<int, std::string> pedirInvitacion(const std::string& host, const std::string& tipo,
                                                const std::string& cuerpo, const std::string& metodo = "POST") {
        std::vector<std::string> cabeceras{"Host: " + host, "Connection: close"};
        if (!tipo.empty()) cabeceras.push_back("Content-Type: " + tipo);
        return leerRespuesta(
            preguntar(servicio.puerto(), peticionHTTP(metodo, "/api/v1/tarvel?accion=invitacion", cuerpo, cabeceras)));
    }

    json claves() const {
        const auto cuentas = json::parse(std::ifstream(servicio.datos() / "cuentas.json"));
        return cuentas.at("clientes").at(0).at("claves");
    }

    static bool listaClientes(const std::string& html) {
        return html.find("Ana Pérez") != std::string::npos || html.find("Otro Cliente") != std::string::npos ||
               html.find("name=\"cliente\"") != std::string::npos;
    }

    ServicioLocalPrueba servicio;
};

// The probe that was seen: the page opened with a challenge of the
// prober's own, the form posted with customer 1 and "permitir", the code
// redeemed with the prober's verifier. With no secret, and with one made
// up, nothing of it works: no customer listed, no code, no key.
TEST_F(CuentaLocalConexion, SinElSecretoDeLaAplicacionNadieSeConecta) {
    const std::string verificador = std::string(43, 'v');
    const std::string suyo = reto(verificador);
    for (const std::string& invitacion : {std::string(), "&invitacion=" + base64url(sha256("inventada"))}) {
        SCOPED_TRACE(invitacion.empty() ? "no secret" : "a made-up secret");
        const auto pagina =
            obtener(servicio.base() + "/conectar-app/?app=tarvel&state=x&challenge=" + suyo + invitacion);
        EXPECT_EQ(pagina.status, 400);
        EXPECT_FALSE(listaClientes(pagina.cuerpo)) << pagina.cuerpo;
        EXPECT_NE(pagina.cuerpo.find("Este enlace de conexión no es válido."), std::string::npos) << pagina.cuerpo;

        const auto decision =
            enviarFormulario("state=x&challenge=" + suyo + invitacion + "&cliente=1&decision=permitir");
        EXPECT_EQ(decision.status, 400);
        const std::string destino = decision.cabecera("Location").value_or("");
        EXPECT_EQ(destino.find("code="), std::string::npos) << destino;

        const auto canje = canjear(itemDeUrl(destino, "code"), verificador);
        EXPECT_EQ(canje.status, 400) << canje.cuerpo;
        EXPECT_EQ(canje.cuerpo.find("\"clave\""), std::string::npos) << canje.cuerpo;
    }
    EXPECT_EQ(claves(), json({"clave-ana"})) << "no key was handed out";
}

// A secret opens the page of its own challenge only, as often as the
// browser loads it; the form spends it, whatever the decision, and a spent
// or dropped one opens nothing. A secret presented with another challenge
// is refused, and spent too.
TEST_F(CuentaLocalConexion, UnSecretoValeUnaVezYParaSuReto) {
    const std::string a = reto("verificador-a"), b = reto("verificador-b");

    const std::string secreto = invitacionPara(servicio.base(), a);
    ASSERT_EQ(secreto.size(), 43u) << "32 random bytes, unpadded base64url";
    EXPECT_TRUE(coincideEntero(secreto, "[A-Za-z0-9_-]+"));
    EXPECT_NE(invitacionPara(servicio.base(), a), secreto);
    const std::string enlace = enlaceDeConexion(servicio.base(), "s", a, secreto);
    for (int vez = 0; vez < 2; ++vez) {
        const auto pagina = obtener(enlace);
        EXPECT_EQ(pagina.status, 200) << "load " << vez;
        EXPECT_TRUE(listaClientes(pagina.cuerpo));
    }
    const auto primera = decidirEnElSitio(enlace, "permitir");
    EXPECT_EQ(primera.status, 302);
    EXPECT_TRUE(primera.destino.starts_with("sorvenia-tarvel://conectar?state=s&code=")) << primera.destino;
    const auto otraVez = decidirEnElSitio(enlace, "permitir");
    EXPECT_EQ(otraVez.pagina, 400) << "spent: the page lists nobody";
    EXPECT_EQ(otraVez.status, 0);
    EXPECT_EQ(
        enviarFormulario("state=s&challenge=" + a + "&invitacion=" + secreto + "&cliente=1&decision=permitir").status,
        400)
        << "spent: the form grants nothing";

    // "Cancelar" spends it too.
    const std::string cancelado = enlaceDeConexion(servicio.base(), "s", a, invitacionPara(servicio.base(), a));
    EXPECT_EQ(decidirEnElSitio(cancelado, "denegar").destino, "sorvenia-tarvel://conectar?state=s&error=denegado");
    EXPECT_EQ(decidirEnElSitio(cancelado, "permitir").pagina, 400);

    // Bound to its challenge.
    const std::string deA = invitacionPara(servicio.base(), a);
    const auto ajena = obtener(enlaceDeConexion(servicio.base(), "s", b, deA));
    EXPECT_EQ(ajena.status, 400);
    EXPECT_FALSE(listaClientes(ajena.cuerpo));
    const auto conB =
        enviarFormulario("state=s&challenge=" + b + "&invitacion=" + deA + "&cliente=1&decision=permitir");
    EXPECT_EQ(conB.status, 400);
    EXPECT_FALSE(conB.cabecera("Location"));
    EXPECT_EQ(obtener(enlaceDeConexion(servicio.base(), "s", a, deA)).status, 400) << "spent by the wrong challenge";

    // A few at most: a new one drops the oldest.
    std::vector<std::string> secretos;
    for (std::size_t i = 0; i <= cuenta_local::Invitaciones::maximo; ++i)
        secretos.push_back(invitacionPara(servicio.base(), a));
    EXPECT_EQ(obtener(enlaceDeConexion(servicio.base(), "s", a, secretos.front())).status, 400);
    for (std::size_t i = 1; i < secretos.size(); ++i)
        EXPECT_EQ(obtener(enlaceDeConexion(servicio.base(), "s", a, secretos[i])).status, 200) << i;
    EXPECT_EQ(claves(), json({"clave-ana"})) << "nobody redeemed a code";
}

// A link the service does not know, however it died (spent by a decision,
// the form posted again, dropped for newer secrets, handed out by the
// service before it restarted), opens the same page: the site's own, saying
// what to do, with the safety headers the sign-in page has, naming nobody.
TEST_F(CuentaLocalConexion, UnEnlaceQueYaNoValeDiceQueHacer) {
    const std::string a = reto("verificador-a");
    const auto vivo = obtener(enlaceDeConexion(servicio.base(), "s", a, invitacionPara(servicio.base(), a)));
    ASSERT_EQ(vivo.status, 200);
    const std::string gastado = invitacionPara(servicio.base(), a);
    ASSERT_EQ(decidirEnElSitio(enlaceDeConexion(servicio.base(), "s", a, gastado), "permitir").status, 302);
    const std::string olvidado = invitacionPara(servicio.base(), a);
    for (std::size_t i = 0; i < cuenta_local::Invitaciones::maximo; ++i) invitacionPara(servicio.base(), a);
    std::string anterior;
    {
        ServicioLocalPrueba antes;  // the service before it restarted: its secrets die with it
        anterior = invitacionPara(antes.base(), a);
        ASSERT_FALSE(anterior.empty());
    }
    const auto formulario = [&](const std::string& secreto) {
        return enviarFormulario("state=s&challenge=" + a + "&invitacion=" + secreto + "&cliente=1&decision=permitir");
    };
    const struct {
        std::string que;
        RespuestaHTTP pagina;
    } casos[] = {
        {"spent", obtener(enlaceDeConexion(servicio.base(), "s", a, gastado))},
        {"posted again", formulario(gastado)},
        {"dropped for newer ones", obtener(enlaceDeConexion(servicio.base(), "s", a, olvidado))},
        {"from before a restart", obtener(enlaceDeConexion(servicio.base(), "s", a, anterior))},
        {"posted from before a restart", formulario(anterior)},
    };
    const char* seguridad[] = {"Content-Type",
                               "Content-Security-Policy",
                               "X-Frame-Options",
                               "X-Content-Type-Options",
                               "Referrer-Policy",
                               "Cache-Control",
                               "Cross-Origin-Opener-Policy",
                               "Cross-Origin-Resource-Policy"};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        EXPECT_EQ(caso.pagina.status, 400);
        EXPECT_EQ(parrafosDe(caso.pagina.cuerpo), textoEnlaceNoValido) << caso.pagina.cuerpo;
        EXPECT_TRUE(
            caso.pagina.cuerpo.starts_with("<!doctype html><html lang=\"es\"><meta charset=\"utf-8\">"
                                           "<title>Conectar Sorvenia Code</title>\n"
                                           "<h1>Conectar Sorvenia Code</h1>\n"))
            << "the frame of the site's pages: " << caso.pagina.cuerpo;
        EXPECT_FALSE(listaClientes(caso.pagina.cuerpo));
        EXPECT_FALSE(caso.pagina.cabecera("Location"));
        for (const char* cabecera : seguridad)
            EXPECT_EQ(caso.pagina.cabecera(cabecera), vivo.cabecera(cabecera)) << cabecera;
    }
    EXPECT_EQ(claves(), json({"clave-ana"})) << "no key was handed out";
}

// A secret lives 10 minutes from when it was handed out.
TEST(Invitaciones, CaducanALosDiezMinutos) {
    cuenta_local::Invitaciones invitaciones;
    const std::string reto(43, 'r');
    const std::int64_t t = 1'000'000;
    const std::string secreto = invitaciones.emitir(reto, t);
    EXPECT_TRUE(invitaciones.vale(secreto, reto, t + 600));
    EXPECT_FALSE(invitaciones.vale(secreto, reto, t + 601));
    EXPECT_FALSE(invitaciones.gastar(secreto, reto, t + 601));
    const std::string otro = invitaciones.emitir(reto, t);
    EXPECT_FALSE(invitaciones.gastar(otro, reto, t + 6000)) << "expired: not spent into a sign-in";
    const std::string vivo = invitaciones.emitir(reto, t);
    EXPECT_TRUE(invitaciones.gastar(vivo, reto, t + 599));
    EXPECT_FALSE(invitaciones.vale("", reto, t)) << "no secret is none";
}

// The request for a secret is what the application sends and a page in the
// user's browser cannot: a JSON body (another origin's page would need a
// preflight, never granted) to this computer's address at the service's
// port (a page that rebound its own name to this computer sends its name).
TEST_F(CuentaLocalConexion, UnNavegadorNoConsigueElSecreto) {
    const std::string puerto = std::to_string(servicio.puerto());
    const std::string cuerpo = json{{"reto", reto("v")}}.dump();
    const struct {
        std::string que, host, tipo, cuerpo, metodo;
        int status;
    } casos[] = {
        {"a page's plain text", "127.0.0.1:" + puerto, "text/plain", cuerpo, "POST", 415},
        {"a page's form", "127.0.0.1:" + puerto, "application/x-www-form-urlencoded", cuerpo, "POST", 415},
        {"no type", "127.0.0.1:" + puerto, "", cuerpo, "POST", 415},
        {"a rebound name", "sitio.example:" + puerto, "application/json", cuerpo, "POST", 403},
        {"another port", "127.0.0.1:1", "application/json", cuerpo, "POST", 403},
        {"no port", "127.0.0.1", "application/json", cuerpo, "POST", 403},
        {"a GET", "127.0.0.1:" + puerto, "application/json", "", "GET", 405},
        {"no challenge", "127.0.0.1:" + puerto, "application/json", R"({"reto": "corto"})", "POST", 400},
        {"the application", "127.0.0.1:" + puerto, "application/json", cuerpo, "POST", 200},
        {"by name", "localhost:" + puerto, "application/json; charset=utf-8", cuerpo, "POST", 200},
        {"over IPv6", "[::1]:" + puerto, "Application/JSON", cuerpo, "POST", 200},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        const auto [status, respuesta] = pedirInvitacion(caso.host, caso.tipo, caso.cuerpo, caso.metodo);
        EXPECT_EQ(status, caso.status) << respuesta;
        const json j = json::parse(respuesta, nullptr, false);
        EXPECT_EQ(j.is_object() && j.contains("invitacion"), caso.status == 200) << respuesta;
        if (caso.status != 200) {
            const std::string mensaje = j.is_object() ? j.value("/error/message"_json_pointer, std::string()) : "";
            EXPECT_TRUE(!mensaje.empty() && mensaje.back() == '.') << "a finished sentence: " << respuesta;
        }
    }
}

}  // namespace
}  // namespace sorvenia::prueba
