// What decides whether a page's message is accepted and which handler gets
// it, and how calls into a page are wrapped: no display needed.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plataforma/gui/llamada_js.h"
#include "plataforma/gui/origen_permitido.h"
#include "plataforma/gui/pagina_nativa.h"
#include "plataforma/gui/relevo_mensajes.h"
#include "plataforma/navegador.h"

namespace sorvenia {
namespace {

using nlohmann::json;

struct CasoOrigen {
    const char* uri;
    bool admitida;
};

// Runs every case against one origin and tags each failure with its URI, so a failing row is
// named.
void comprobar(const OrigenPermitido& origen, const std::vector<CasoOrigen>& casos) {
    for (const auto& caso : casos) EXPECT_EQ(origen.admite(caso.uri), caso.admitida) << caso.uri;
}

// Only files strictly below the folder pass: the folder itself and its trailing-slash form fail,
// and so do siblings that share its prefix (editor2, editor-falso), so the match is by whole path
// components. A literal or percent-encoded ".." is refused. Only an empty host or localhost
// passes, and only the file scheme.
TEST(OrigenPermitido, AdmiteSoloArchivosDentroDeLaCarpeta) {
    const std::vector<CasoOrigen> casos = {
        {"file:///srv/app/editor/index.html", true},
        {"file:///srv/app/editor/sub/carpeta/x.html", true},
        {"file:///srv/app/editor/index.html?x=1#y", true},
        {"file://localhost/srv/app/editor/index.html", true},
        {"file:///srv/app/editor", false},
        {"file:///srv/app/editor/", false},
        {"file:///srv/app/editor2/index.html", false},
        {"file:///srv/app/editor-falso/index.html", false},
        {"file:///srv/app/index.html", false},
        {"file:///srv/app/editor/../fuera.html", false},
        {"file:///srv/app/editor/%2E%2E/fuera.html", false},
        {"file://otra-maquina/srv/app/editor/index.html", false},
        {"http://srv/app/editor/index.html", false},
        {"data:text/html,<p>hola</p>", false},
        {"about:blank", false},
        {"", false},
    };
    comprobar(OrigenPermitido::carpeta("/srv/app/editor"), casos);
    // The same folder written with a trailing separator or a detour.
    comprobar(OrigenPermitido::carpeta("/srv/app/editor/"), casos);
    // This passes only if the given folder is normalized before matching, since its text contains
    // x/..
    comprobar(OrigenPermitido::carpeta("/srv/app/x/../editor"), casos);
}

// The folder is given decoded while the URIs carry escapes (%C3%A1 is UTF-8 for á, %20 a space),
// so the URI path must be decoded before comparing; the unaccented "paginas" shows that accents
// are not folded.
TEST(OrigenPermitido, DescodificaLasRutasDeLasUris) {
    comprobar(OrigenPermitido::carpeta("/home/ana/páginas de prueba"),
              {
                  {"file:///home/ana/p%C3%A1ginas%20de%20prueba/index.html", true},
                  {"file:///home/ana/p%C3%A1ginas%20de%20prueba-falso/index.html", false},
                  {"file:///home/ana/paginas%20de%20prueba/index.html", false},
              });
}

// For an exact-URI origin the fragment is dropped before comparing but the query is not, so "?x"
// fails.
TEST(OrigenPermitido, UnaUriExactaSinImportarElFragmento) {
    comprobar(OrigenPermitido::uri("file:///srv/app/base.html"),
              {
                  {"file:///srv/app/base.html", true},
                  {"file:///srv/app/base.html#arriba", true},
                  {"file:///srv/app/base.html?x", false},
                  {"file:///srv/app/otra.html", false},
                  {"file:///srv/app/", false},
              });
    // Neither an empty URI nor the default admits anything.
    for (const auto& origen : {OrigenPermitido::uri(""), OrigenPermitido{}, OrigenPermitido::carpeta("")})
        comprobar(origen, {{"", false}, {"about:blank", false}, {"file:///index.html", false}});
}

// leerRelevo needs an envelope with a string "uri" and a "mensaje" whose text parses to a JSON
// object; anything else, including truncated JSON, gives nullopt rather than throwing.
TEST(RelevoMensajes, SoloAceptaObjetosEnUnSobreCompleto) {
    // The message is normally passed as text, so it lands in the envelope as a JSON string that
    // leerRelevo must parse a second time.
    const auto sobre = [](const json& uri, const json& mensaje) {
        return json{{"uri", uri}, {"mensaje", mensaje}}.dump();
    };

    const auto bueno = leerRelevo(sobre("file:///a/b.html", R"({"tipo":"listo","n":[1,2]})"));
    ASSERT_TRUE(bueno.has_value());
    EXPECT_EQ(bueno->uri, "file:///a/b.html");
    EXPECT_EQ(bueno->cuerpo, json({{"tipo", "listo"}, {"n", {1, 2}}}));

    const std::vector<std::string> malos = {
        sobre("file:///a/b.html", "[1, 2]"),
        sobre("file:///a/b.html", "\"listo\""),
        sobre("file:///a/b.html", "42"),
        sobre("file:///a/b.html", "null"),
        sobre("file:///a/b.html", "{\"tipo\": "),
        sobre("file:///a/b.html", json{{"tipo", "listo"}}),  // an object, not its text
        sobre(nullptr, "{}"),
        json{{"mensaje", "{}"}}.dump(),
        json{{"uri", "file:///a/b.html"}}.dump(),
        "{\"tipo\":\"listo\"}",
        "no es JSON",
        "",
    };
    for (const auto& texto : malos) EXPECT_FALSE(leerRelevo(texto).has_value()) << texto;
}

// Arguments must be a JSON object (or null) whose keys are ASCII identifiers: a letter, _ or $
// first, then letters, digits, _ or $. Any other key fails with code "argumentos".
TEST(LlamadaJs, LosArgumentosDebenSerIdentificadoresDeUnObjeto) {
    for (const char* nombre : {"a", "_x", "$y", "a1", "camelCase"})
        EXPECT_TRUE(envolverLlamada("return 1;", {{nombre, 1}}).ok()) << nombre;
    for (const char* nombre : {"", "1a", "a-b", "a b", "ñ", "a;b", "a)"}) {
        const auto r = envolverLlamada("return 1;", {{nombre, 1}});
        ASSERT_FALSE(r.ok()) << nombre;
        EXPECT_EQ(r.fallo().codigo, "argumentos");
    }
    EXPECT_TRUE(envolverLlamada("return 1;", nullptr).ok());
    // Valid JSON that is not an object, such as an array, number or string, is refused.
    for (const json& argumentos : {json::array({1}), json(3), json("a")})
        EXPECT_FALSE(envolverLlamada("return 1;", argumentos).ok()) << argumentos;
}

// A null pointer reads as JSON null rather than as a failure; only malformed text fails.
TEST(LlamadaJs, LeeElResultado) {
    EXPECT_EQ(*leerResultadoLlamada(R"({"a":[1,null]})"), json({{"a", {1, nullptr}}}));
    EXPECT_EQ(*leerResultadoLlamada(nullptr), json(nullptr));
    EXPECT_FALSE(leerResultadoLlamada("{roto").ok());
}

// A page model whose handlers write down what reached them.
class PaginaApuntada : public PaginaNativa {
public:
    // The name "prueba" becomes the window.prueba object that textoLlamada addresses.
    PaginaApuntada() : PaginaNativa({.nombre = "prueba", .archivo = "prueba/prueba.html"}) {
        manejar("listo", &PaginaApuntada::listo);
        // value() falls back to "?" when "texto" is missing or is not a string.
        manejar("decir", [this](const Json& m) { apuntes.push_back("decir:" + m.value("texto", std::string("?"))); });
        // Registered twice: the second one stands.
        manejar("repetido", [this](const Json&) { apuntes.push_back("primero"); });
        // A second registration for the same type replaces the first.
        manejar("repetido", [this](const Json&) { apuntes.push_back("segundo"); });
    }
    std::vector<std::string> apuntes;

private:
    void listo(const Json&) { apuntes.push_back("listo"); }
};

// recibir dispatches only an object whose "tipo" is a string equal, with case and spaces, to a
// registered type; "manejar" shows that method names are not reachable as types.
TEST(PaginaNativa, CadaTipoVaASuManejadorYLoDemasSeIgnora) {
    const struct {
        json mensaje;
        std::vector<std::string> apuntes;
    } casos[] = {
        {{{"tipo", "listo"}}, {"listo"}},
        {{{"tipo", "decir"}, {"texto", "hola"}}, {"decir:hola"}},
        {{{"tipo", "repetido"}}, {"segundo"}},
        // Not an object, no "tipo", a "tipo" that is not text, an unknown one.
        {json::array({"listo"}), {}},
        {"listo", {}},
        {nullptr, {}},
        {json::object(), {}},
        {{{"tipo", nullptr}}, {}},
        {{{"tipo", 1}}, {}},
        {{{"tipo", json::array({"listo"})}}, {}},
        {{{"tipo", "Listo"}}, {}},
        {{{"tipo", "listo "}}, {}},
        {{{"tipo", ""}}, {}},
        {{{"tipo", "manejar"}}, {}},
    };
    for (const auto& caso : casos) {
        // A fresh page for each case keeps notes from accumulating.
        PaginaApuntada pagina;
        pagina.recibir(caso.mensaje);
        EXPECT_EQ(pagina.apuntes, caso.apuntes) << caso.mensaje.dump();
    }
}

TEST(PaginaNativa, LlamaAlObjetoDeSuPaginaYSinVistaNoHaceNada) {
    PaginaApuntada pagina;
    // The guard on window.prueba means a page lacking its object gets no script error; the
    // arguments are serialized compactly.
    EXPECT_EQ(pagina.textoLlamada("datos", {{"a", 1}}), R"(window.prueba && window.prueba.datos({"a":1}))");
    EXPECT_EQ(pagina.web(), nullptr);
    pagina.js("datos", {{"a", 1}});  // no view: nothing to call, nothing breaks
}

// Records what would have gone to the browser, for the life of the test.
class AbridorApuntado {
public:
    // usarAbridor installs the new opener and returns the previous one, which the destructor puts
    // back. Copies are deleted so the restore cannot run twice.
    AbridorApuntado()
        : anterior_(Navegador::usarAbridor([this](const std::string& uri) {
              // Reporting success makes abrirEnlace's result depend only on the link check.
              abiertos.push_back(uri);
              return true;
          })) {}
    ~AbridorApuntado() { Navegador::usarAbridor(anterior_); }
    AbridorApuntado(const AbridorApuntado&) = delete;
    AbridorApuntado& operator=(const AbridorApuntado&) = delete;
    std::vector<std::string> abiertos;

private:
    Navegador::Abridor anterior_;
};

// Every page's link goes through the one check before any browser sees it.
TEST(PaginaNativa, SoloAbreEnlacesWeb) {
    // Only http or https in any letter case passes; other schemes, a direction mark, a newline or
    // an empty link are refused before the opener is called.
    const struct {
        std::string url;
        bool abre;
    } casos[] = {
        {"https://platform.openai.com/api-keys", true},
        {"HTTP://127.0.0.1:8080/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:ana@ana.example", false},
        {"https://platform.openai.com/\xe2\x80\xaegpj.exe", false},
        {"https://ejemplo.es/\nSegunda", false},
        {"", false},
    };
    for (const auto& caso : casos) {
        // Declared before the page, so the page is destroyed first and the original opener is
        // restored last.
        AbridorApuntado abridor;
        PaginaApuntada pagina;
        const std::string url = caso.url;
        EXPECT_EQ(pagina.abrirEnlace(url), caso.abre) << url;
        EXPECT_EQ(abridor.abiertos, caso.abre ? std::vector<std::string>{url} : std::vector<std::string>{}) << url;
    }
}

// A typed address or number stays the user part of its scheme, whatever it holds.
TEST(PaginaNativa, ContactosCodificados) {
    using Contacto = PaginaNativa::Contacto;
    // The typed text is percent-encoded into the user part, so @, :, / and ? cannot form a host or
    // query, while = and + stay as they are. Empty text opens nothing.
    const struct {
        Contacto tipo;
        std::string texto;
        std::optional<std::string> abre;
    } casos[] = {
        {Contacto::correo, "ana@ana.example", "mailto:ana%40ana.example"},
        {Contacto::correo, "https://malo.example/?a=b", "mailto:https%3A%2F%2Fmalo.example%2F%3Fa=b"},
        {Contacto::correo, "a@b.example?cc=c@d.example", "mailto:a%40b.example%3Fcc=c%40d.example"},
        {Contacto::telefono, "+34600112233", "tel:+34600112233"},
        {Contacto::telefono, "", std::nullopt},
        {Contacto::correo, "", std::nullopt},
    };
    for (const auto& caso : casos) {
        AbridorApuntado abridor;
        PaginaApuntada pagina;
        // The result is whether anything was handed to the opener.
        EXPECT_EQ(pagina.abrirContacto(caso.tipo, caso.texto), caso.abre.has_value()) << caso.texto;
        EXPECT_EQ(abridor.abiertos, caso.abre ? std::vector<std::string>{*caso.abre} : std::vector<std::string>{})
            << caso.texto;
    }
}

}  // namespace
}  // namespace sorvenia
