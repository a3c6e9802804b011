// A page of another origin in the user's browser against the local account
// service: the requests it gets the browser to send, written as Chromium
// writes them (its Host, Origin, Sec-Fetch-* lines and the panel's cookie,
// which the browser adds by itself), change nothing, and what an agent
// wrote runs nowhere near the service's own origin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "navegador_crudo.h"
#include "plataforma/cripto.h"
#include "puertos_prueba.h"
#include "servicio_local_prueba.h"
#include "sitio_conexion.h"

namespace sorvenia::prueba {
namespace {

using nlohmann::json;

class CuentaLocalOrigen : public ::testing::Test {
protected:
    std::string propio() const { return "http://127.0.0.1:" + std::to_string(servicio.puerto()); }
    RespuestaCruda pedir(const std::string& metodo, const std::string& ruta, std::vector<std::string> cabeceras,
                         const std::string& cuerpo = "") {
        return pedirCrudo(servicio.puerto(), metodo, ruta, std::move(cabeceras), cuerpo);
    }

    ServicioLocalPrueba servicio;
    // Another port of 127.0.0.1: the same site as the service, to a browser.
    const std::string otroPuerto = "http://127.0.0.1:" + std::to_string(puertoLibre());
};

// A top-level navigation of the browser's, as Chromium sends it when a page
// of `origen` sets `location` (`sitio`: what Sec-Fetch-Site says of it).
std::vector<std::string> navegacionDesde(const std::string& origen, const std::string& sitio,
                                         const std::string& cookie) {
    return {"Upgrade-Insecure-Requests: 1",
            "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
            "Sec-Fetch-Site: " + sitio,
            "Sec-Fetch-Mode: navigate",
            "Sec-Fetch-Dest: document",
            "Referer: " + origen + "/",
            "Cookie: " + cookie};
}

// A form posted from a page of `origen`, as Chromium sends it.
std::vector<std::string> formularioDesde(const std::string& origen, const std::string& sitio,
                                         const std::string& cookie) {
    return {"Content-Type: application/x-www-form-urlencoded",
            "Origin: " + origen,
            "Sec-Fetch-Site: " + sitio,
            "Sec-Fetch-Mode: navigate",
            "Sec-Fetch-Dest: document",
            "Cookie: " + cookie};
}

// The attack that was seen: after the user opened the panel from the
// application, a page served on 127.0.0.2 navigated the browser to the
// thank-you page with a domain of its choosing, and the browser's cookie
// bought it. Nothing of it, nor a form posted from such a page (with the
// session's real token, even), nor the service's own form without its
// token, buys anything; the service's own page, with its token, does.
TEST_F(CuentaLocalOrigen, UnaPaginaDeOtroOrigenNoCompraConLaCookieDelPanel) {
    const std::string cookie = entrarEnElPanelComoAna(servicio);
    ASSERT_FALSE(cookie.empty());
    const std::string ficha = fichaDelPanel(servicio, cookie);
    const auto antes = dominiosDeAna(servicio);
    const std::string gracias = "/panel/gracias.php?pack_dominio=chromium-ataque.example";
    const std::string compra = "ficha=" + ficha + "&pack_dominio=chromium-ataque.example&decision=pagar";
    const struct {
        const char* que;
        std::string metodo, ruta;
        std::vector<std::string> cabeceras;
        std::string cuerpo;
    } ataques[] = {
        {"a page on 127.0.0.2 navigates to the thank-you page", "GET", gracias,
         navegacionDesde("http://127.0.0.2:8000", "cross-site", cookie), ""},
        {"a page on another port of 127.0.0.1 does", "GET", gracias, navegacionDesde(otroPuerto, "same-site", cookie),
         ""},
        {"a page on 127.0.0.2 posts the form", "POST", "/panel/pagar.php",
         formularioDesde("http://127.0.0.2:8000", "cross-site", cookie), compra},
        {"a page on another port posts it", "POST", "/panel/pagar.php",
         formularioDesde(otroPuerto, "same-site", cookie), compra},
        {"a sandboxed page posts it", "POST", "/panel/pagar.php", formularioDesde("null", "cross-site", cookie),
         compra},
        {"a browser that sends only Origin",
         "POST",
         "/panel/pagar.php",
         {"Content-Type: application/x-www-form-urlencoded", "Origin: " + otroPuerto, "Cookie: " + cookie},
         compra},
        {"the service's own form without the token", "POST", "/panel/pagar.php",
         formularioDesde(propio(), "same-origin", cookie), "pack_dominio=chromium-ataque.example&decision=pagar"},
        {"the service's own form with another token", "POST", "/panel/pagar.php",
         formularioDesde(propio(), "same-origin", cookie),
         "ficha=" + base64url(sha256("otra")) + "&pack_dominio=chromium-ataque.example&decision=pagar"},
        {"the service's own form without the cookie", "POST", "/panel/pagar.php",
         formularioDesde(propio(), "same-origin", "otra=1"), compra},
    };
    for (const auto& ataque : ataques) {
        SCOPED_TRACE(ataque.que);
        const auto r = pedir(ataque.metodo, ataque.ruta, ataque.cabeceras, ataque.cuerpo);
        if (ataque.metodo == "POST") EXPECT_EQ(r.status, 403) << r.cuerpo;
        EXPECT_EQ(dominiosDeAna(servicio), antes) << "a hosting was added";
    }

    // The checkout's own form, from its own page: a 303 to the thank-you
    // page the store window knows, and the hosting, once.
    ASSERT_FALSE(ficha.empty());
    for (int vez = 0; vez < 2; ++vez) {
        const auto r = pedir("POST", "/panel/pagar.php", formularioDesde(propio(), "same-origin", cookie), compra);
        EXPECT_EQ(r.status, 303) << r.cuerpo;
        EXPECT_EQ(r.cabecera("Location"), gracias);
    }
    auto despues = antes;
    despues.push_back("chromium-ataque.example");
    EXPECT_EQ(dominiosDeAna(servicio), despues);
    const auto cancelado = pedir("POST", "/panel/pagar.php", formularioDesde(propio(), "same-origin", cookie),
                                 "ficha=" + ficha + "&pack_dominio=otro.example&decision=cancelar");
    EXPECT_EQ(cancelado.status, 303);
    EXPECT_EQ(cancelado.cabecera("Location"), "/panel/gracias.php?cancelado=1");
    EXPECT_EQ(dominiosDeAna(servicio), despues);
}

// The panel's cookie is not sent by the browser on any other site's
// behalf, and the entry still lands on its page when the application opened
// it from elsewhere (the store window's file:// page, a link in the
// browser): a Strict cookie set by a redirect would not go with the
// redirect's next request, so the entry answers a page of its own that goes
// on from there. The same link twice signs in once; a HEAD spends nothing.
TEST_F(CuentaLocalOrigen, LaEntradaDelPanelFijaUnaCookieEstrictaYSigueDesdeSuPagina) {
    const auto sesion =
        servicio.pedirComoAna("POST", "accion=sesion", json{{"ir", "/panel/comprar.php?producto=web"}}.dump());
    const std::string url = json::parse(sesion.cuerpo).value("url", "");
    ASSERT_TRUE(url.starts_with(servicio.base() + "/panel/entrar.php?token=")) << url;
    const std::string ruta = url.substr(servicio.base().size());
    EXPECT_TRUE(pedir("HEAD", ruta, {}).cabecera("Set-Cookie").empty()) << "a look at its headers does not spend it";
    // A link on another site's page, as Chromium follows it.
    const auto entrada = pedir("GET", ruta,
                               {"Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate", "Sec-Fetch-Dest: document",
                                "Referer: http://127.0.0.2:8000/"});
    EXPECT_EQ(entrada.status, 200) << entrada.cuerpo;
    const std::string galleta = entrada.cabecera("Set-Cookie");
    EXPECT_NE(galleta.find("; Path=/panel/"), std::string::npos) << galleta;
    EXPECT_NE(galleta.find("; HttpOnly"), std::string::npos) << galleta;
    EXPECT_NE(galleta.find("; SameSite=Strict"), std::string::npos) << galleta;
    EXPECT_NE(entrada.cuerpo.find(R"(<meta http-equiv="refresh" content="0; url=/panel/comprar.php?producto=web">)"),
              std::string::npos)
        << entrada.cuerpo;

    const auto otraVez = pedir("GET", ruta, {});
    EXPECT_EQ(otraVez.status, 302);
    EXPECT_EQ(otraVez.cabecera("Location"), "/login/");
    EXPECT_TRUE(otraVez.cabecera("Set-Cookie").empty());
}

// Another page of the browser may not put the service's own pages in a
// frame, where a click meant for it would land on «Permitir» or «Pagar».
// What an agent wrote (a preview, a published site) gets an opaque origin
// of its own wherever it is opened, its files only their stated type: its
// scripts run, and reach nothing of the service's origin (its cookie, its
// pages, its API); its own module scripts and files load from there.
TEST_F(CuentaLocalOrigen, LoDeLosAgentesVaAisladoYLoPropioNoSeEnmarca) {
    const std::string id =
        json::parse(servicio.pedirComoAna("POST", "accion=guardar", json{{"nombre", "x"}, {"doc", 1}}.dump()).cuerpo)
            .at("/diseno/id"_json_pointer);
    const json previa{
        {"id", id},
        {"nombre", "x"},
        {"archivos", {{"index.html", "<script src=app.js></script>"}, {"app.js", "1"}, {"d.json", "{}"}}}};
    const std::string url = json::parse(servicio.pedirComoAna("POST", "accion=previa", previa.dump()).cuerpo)
                                .at("/previa/url"_json_pointer);
    const std::string carpeta = url.substr(servicio.base().size());
    ASSERT_EQ(
        servicio
            .pedirComoAna(
                "POST", "accion=hosting",
                json{{"id", id}, {"servicio", 7}, {"carpeta", "web"}, {"archivos", {{"index.html", "<h1>Sitio</h1>"}}}}
                    .dump())
            .status,
        200);

    for (const std::string& ruta :
         {carpeta, carpeta + "app.js", carpeta + "d.json", carpeta + "no-existe.html", std::string("/sitios/7/web/")}) {
        SCOPED_TRACE(ruta);
        const auto r = pedir("GET", ruta, {"Sec-Fetch-Site: none", "Sec-Fetch-Mode: navigate"});
        const auto politicas = r.todas("Content-Security-Policy");
        ASSERT_EQ(politicas.size(), 1u);
        const std::string& csp = politicas.front();
        EXPECT_TRUE(csp.starts_with("sandbox ")) << csp;
        EXPECT_NE(csp.find(" allow-scripts"), std::string::npos) << csp;
        EXPECT_EQ(csp.find("allow-same-origin"), std::string::npos) << csp;
        EXPECT_EQ(csp.find("allow-top-navigation"), std::string::npos) << csp;
        EXPECT_EQ(r.cabecera("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(r.cabecera("Access-Control-Allow-Origin"), "null") << "its own opaque origin, and no other";
    }

    const std::string secreto = invitacionPara(servicio.base(), base64url(sha256("v")));
    const std::string cookie = entrarEnElPanelComoAna(servicio);
    for (const std::string& ruta : {enlaceDeConexion("", "s", base64url(sha256("v")), secreto),
                                    std::string("/panel/checkout.php?pack=tarvel&pack_dominio=a.example"),
                                    std::string("/"), std::string("/api/v1/tarvel")}) {
        SCOPED_TRACE(ruta);
        const auto r = pedir("GET", ruta, {"Cookie: " + cookie, "Origin: null", "Sec-Fetch-Site: cross-site"});
        EXPECT_EQ(r.todas("Content-Security-Policy"), std::vector<std::string>{"frame-ancestors 'none'"});
        EXPECT_EQ(r.cabecera("X-Frame-Options"), "DENY");
        EXPECT_EQ(r.cabecera("Access-Control-Allow-Origin"), "") << "no other page reads it";
    }
}

// A page that rebound its own name to this computer reaches the port with
// its name as the Host, and would read the answers as its own: every page
// of the site answers only this computer's names at the service's port.
TEST_F(CuentaLocalOrigen, SoloContestaAlNombreDeEsteOrdenador) {
    const std::string puerto = std::to_string(servicio.puerto());
    for (const std::string& ruta : {"/", "/login/", "/panel/", "/conectar-app/?app=tarvel", "/p/0123456789/",
                                    "/sitios/7/", "/fotos/1.svg?q=a", "/miniaturas/00", "/descargas/a.json"}) {
        SCOPED_TRACE(ruta);
        const auto ajeno = pedir("GET", ruta, {"Host: ataque.example:" + puerto});
        EXPECT_EQ(ajeno.status, 403);
        EXPECT_EQ(ajeno.codigo(), "host_no_admitido") << ajeno.cuerpo;
        for (const std::string& host : {"127.0.0.1:" + puerto, "localhost:" + puerto, "[::1]:" + puerto})
            EXPECT_NE(pedir("GET", ruta, {"Host: " + host}).codigo(), "host_no_admitido") << host;
        EXPECT_EQ(pedir("GET", ruta, {"Host: 127.0.0.1"}).codigo(), "host_no_admitido") << "another port's";
    }
}

}  // namespace
}  // namespace sorvenia::prueba
