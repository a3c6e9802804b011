// What the account and store window loads, and where everything else goes.

#include "pantallas/politica_tienda.h"

#include <gtest/gtest.h>

namespace sorvenia {
namespace {

using PoliticaTienda::Destino;
// Account base that decidir and esCompra compare against: a differing port or scheme makes a URI
// foreign, while host case does not, as the uppercase row shows.
constexpr const char* servidor = "https://cuenta.sorvenia.example";

// Reading the rows: account /panel/ paths load, the account root with or without its slash goes to
// the store, /login/ goes there only on a click, other account paths and foreign hosts go to the
// browser, mailto and tel go to the system, and data, empty or unparsable URIs are cancelled.
TEST(PoliticaTienda, CadaNavegacionVaASuSitio) {
    // Each row's three flags reach decidir in this order: principal, clic, propia.
    struct Caso {
        const char* uri;
        bool principal;
        bool clic;
        bool propia;
        Destino destino;
    };
    // Row pairs that differ in one flag: /login/ with and without clic, foreign /pago with
    // principal false, and file: URIs with and without propia.
    const std::vector<Caso> casos = {
        {"https://cuenta.sorvenia.example/panel/", true, false, false, Destino::permitir},
        {"https://cuenta.sorvenia.example/panel/entrar.php?token=x&ir=%2Fpanel%2F", true, false, false,
         Destino::permitir},
        {"https://CUENTA.sorvenia.example/panel/gracias.php", true, true, false, Destino::permitir},
        {"https://cuenta.sorvenia.example/", true, true, false, Destino::tienda},
        {"https://cuenta.sorvenia.example", true, false, false, Destino::tienda},
        {"https://cuenta.sorvenia.example/login/", true, true, false, Destino::tienda},
        {"https://cuenta.sorvenia.example/login/", true, false, false, Destino::permitir},
        {"https://cuenta.sorvenia.example/blog/", true, true, false, Destino::navegador},
        {"https://cuenta.sorvenia.example:8443/panel/", true, true, false, Destino::navegador},
        {"http://cuenta.sorvenia.example/panel/", true, true, false, Destino::navegador},
        {"https://otra.example/panel/", true, true, false, Destino::navegador},
        {"https://otra.example/pago", false, false, false, Destino::permitir},
        {"mailto:ayuda@sorvenia.example", true, true, false, Destino::sistema},
        {"tel:+34600000000", false, true, false, Destino::sistema},
        {"file:///tmp/otra.html", true, false, false, Destino::cancelar},
        {"file:///recursos/editor/tienda/tienda.html", true, false, true, Destino::permitir},
        {"about:blank", true, false, false, Destino::permitir},
        {"data:text/html,hola", true, false, false, Destino::cancelar},
        {"", true, false, false, Destino::cancelar},
        {"no es una dirección", true, false, false, Destino::cancelar},
    };
    // Streaming the URI names the failing row.
    for (const auto& c : casos)
        EXPECT_EQ(PoliticaTienda::decidir(c.uri, c.principal, c.clic, c.propia, servidor), c.destino) << c.uri;
    // Without an account nothing is the account site.
    EXPECT_EQ(PoliticaTienda::decidir("https://cuenta.sorvenia.example/panel/", true, false, false, ""),
              Destino::navegador);
}

// textoBarra drops the scheme, the query and any token in it; file: and empty URIs give empty
// text.
TEST(PoliticaTienda, LaBarraYLaCompra) {
    EXPECT_EQ(PoliticaTienda::textoBarra("https://cuenta.sorvenia.example/panel/x.php?token=secreto"),
              "cuenta.sorvenia.example/panel/x.php");
    EXPECT_EQ(PoliticaTienda::textoBarra("file:///a/tienda.html"), "");
    EXPECT_EQ(PoliticaTienda::textoBarra(""), "");
    // The port stays, unless it is the scheme's own.
    const std::pair<const char*, const char*> puertos[] = {
        {"http://127.0.0.1:8787/panel/comprar.php?x=1", "127.0.0.1:8787/panel/comprar.php"},
        {"https://cuenta.sorvenia.example:8443/panel/", "cuenta.sorvenia.example:8443/panel/"},
        {"http://[::1]:8787/panel/", "[::1]:8787/panel/"},
        {"http://127.0.0.1:80/panel/", "127.0.0.1/panel/"},
        {"https://cuenta.sorvenia.example:443/panel/", "cuenta.sorvenia.example/panel/"},
        {"https://cuenta.sorvenia.example:80/panel/", "cuenta.sorvenia.example:80/panel/"},
    };
    // Only the scheme's default port is dropped: 80 for http, 443 for https, so https on port 80
    // keeps it; IPv6 brackets stay.
    for (const auto& [uri, texto] : puertos) EXPECT_EQ(PoliticaTienda::textoBarra(uri), texto) << uri;
    // Of these three, only the https address gets the lock.
    EXPECT_TRUE(PoliticaTienda::candado("https://cuenta.sorvenia.example/panel/"));
    EXPECT_FALSE(PoliticaTienda::candado("http://127.0.0.1:8787/panel/"));
    EXPECT_FALSE(PoliticaTienda::candado("file:///a/tienda.html"));

    // A purchase needs the server's exact /panel/gracias.php path: any query passes except one
    // with cancelado, and a trailing slash or another host fails.
    EXPECT_TRUE(PoliticaTienda::esCompra("https://cuenta.sorvenia.example/panel/gracias.php", servidor));
    EXPECT_TRUE(PoliticaTienda::esCompra("https://cuenta.sorvenia.example/panel/gracias.php?pedido=7", servidor));
    EXPECT_FALSE(PoliticaTienda::esCompra("https://cuenta.sorvenia.example/panel/gracias.php?cancelado=1", servidor));
    EXPECT_FALSE(PoliticaTienda::esCompra("https://otra.example/panel/gracias.php", servidor));
    EXPECT_FALSE(PoliticaTienda::esCompra("https://cuenta.sorvenia.example/panel/gracias.php/", servidor));

    // An https address may open in the outside browser, while a javascript: one may not.
    EXPECT_TRUE(PoliticaTienda::abrirVentanaEnNavegador("https://otra.example/"));
    EXPECT_FALSE(PoliticaTienda::abrirVentanaEnNavegador("javascript:alert(1)"));
}

TEST(PoliticaTienda, MensajesDeLaPagina) {
    // esRutaPanel needs a path starting with /panel/; relative paths, full URLs and look-alike
    // prefixes such as /panelx/ fail.
    for (const char* bueno : {"/panel/", "/panel/comprar.php?producto=web"})
        EXPECT_TRUE(PoliticaTienda::esRutaPanel(bueno));
    for (const char* malo : {"panel/", "/panelx/", "/login/", "https://otra.example/panel/"})
        EXPECT_FALSE(PoliticaTienda::esRutaPanel(malo)) << malo;
    for (const char* bueno : {"mi-web.es", "a.b.example", "x1.io"})
        EXPECT_TRUE(PoliticaTienda::esDominio(bueno)) << bueno;
    // Each of these breaks one rule: lowercase only, at least one dot, no underscore, no hyphen at
    // either end of a label, a last label of two or more letters, no path, not empty.
    for (const char* malo : {"Mi-web.es", "localhost", "mi_web.es", "-mi.es", "mi-.es", "mi.e", "mi.es/x", ""})
        EXPECT_FALSE(PoliticaTienda::esDominio(malo)) << malo;
}

}  // namespace
}  // namespace sorvenia
