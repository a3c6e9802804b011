// The user's own connections: validation and storage (the file never holds a
// secret), what claude and codex runs get from them, proposals from agents,
// and the connection test against the official SDK's reference MCP server
// (over HTTP and as a command) and stand-ins that reject or are not MCP.
#include "puertos_prueba.h"
#include "integraciones/conexiones.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "aislado.h"
#include "comun/texto.h"
#include "cuenta/llavero.h"
#include "ejecutar_prueba.h"
#include "esperar_bucle.h"
#include "plataforma/descriptor.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"
#include "proceso.h"
#include "servicio_local_prueba.h"
#include "servidor_http_prueba.h"

namespace sorvenia {
namespace {

using prueba::puertoLibre;

namespace fs = std::filesystem;
using Conexiones::Conexion;
using nlohmann::json;

Conexion http(std::string nombre, std::string url, std::string cabecera = "Authorization") {
    Conexion c;
    c.nombre = std::move(nombre);
    c.tipo = "mcp-http";
    c.url = std::move(url);
    c.cabecera = std::move(cabecera);
    return c;
}

Conexion orden(std::string nombre, std::string o, std::vector<std::string> args, std::string variable = "") {
    Conexion c;
    c.nombre = std::move(nombre);
    c.tipo = "mcp-orden";
    c.orden = std::move(o);
    c.argumentos = std::move(args);
    c.variable = std::move(variable);
    return c;
}

Conexion clave(std::string nombre, std::string variable = "") {
    Conexion c;
    c.nombre = std::move(nombre);
    c.tipo = "clave";
    c.variable = std::move(variable);
    return c;
}

std::string leerTodo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class ConexionesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();
        llavero = std::make_shared<prueba::LlaveroEnMemoria>();
        anterior = Llavero::usarAlmacen(llavero);
        std::error_code ec;
        fs::remove(Conexiones::fichero(), ec);
    }
    void TearDown() override { Llavero::usarAlmacen(anterior); }

    std::optional<std::string> guardar(Conexion c, std::optional<std::string> secreto = std::nullopt) {
        return Conexiones::guardar(std::move(c), std::move(secreto));
    }
    Conexion unica() {
        auto l = Conexiones::lista();
        EXPECT_EQ(l.size(), 1u);
        return l.empty() ? Conexion{} : l.front();
    }

    std::shared_ptr<prueba::LlaveroEnMemoria> llavero;
    std::shared_ptr<Llavero::Almacen> anterior;
};

TEST_F(ConexionesTest, Validacion) {
    const std::string nombreMal = "El nombre tiene que ser corto, con letras y números (p. ej. «heroui»).";
    const std::string direccionMal = "La dirección del MCP tiene que ser https://…";
    const auto variableMal = [](const std::string& v) {
        return "«" + v +
               "» no vale como nombre de variable: usa de 2 a 51 mayúsculas, números o «_», empezando por una letra "
               "(p. ej. «STRIPE_SECRET_KEY»).";
    };
    const std::string comoNombrarla =
        " Ponle el nombre del servicio seguido de lo que guarda (_API_KEY, _TOKEN, _SECRET, _ID…), como "
        "«STRIPE_SECRET_KEY».";
    const auto variableRechazada = [&](const std::string& v) {
        return "La variable «" + v + "» no se puede usar: cambia cómo funcionan tu IA o los programas que lanza." +
               comoNombrarla;
    };
    const auto variableSinForma = [&](const std::string& v) {
        return "La variable «" + v + "» no se puede usar: su nombre no dice que guarde una clave ni un identificador." +
               comoNombrarla;
    };
    struct Caso {
        Conexion c;
        std::optional<std::string> secreto;
        std::optional<std::string> error;
    } casos[] = {
        {http("a", "https://x.dev/mcp"), {}, nombreMal},
        {http("¡!", "https://x.dev/mcp"), {}, nombreMal},
        {http("tarvel", "https://x.dev/mcp"), {}, nombreMal},
        {http("ok", "http://x.dev/mcp"), {}, direccionMal},
        {http("ok", "ftp://x.dev/mcp"), {}, direccionMal},
        {http("ok", ""), {}, direccionMal},
        {http("ok", "http://127.0.0.1:9/mcp"), {}, std::nullopt},
        {http("ok", "http://localhost/mcp"), {}, std::nullopt},
        {http("ok", "https://x.dev/mcp", "X Token"), {}, "Nombre de cabecera no válido."},
        {orden("ok", "", {}), {}, "Falta la orden del MCP (p. ej. npx)."},
        {orden("ok", "npx; rm", {}), {}, "Falta la orden del MCP (p. ej. npx)."},
        // An agent may send a command of any length: checking it must not
        // take stack in proportion to it.
        {orden("largo", std::string(100000, 'n'), {}), {}, std::nullopt},
        {orden("largo", std::string(100000, 'n') + ";", {}), {}, "Falta la orden del MCP (p. ej. npx)."},
        {http("ok", "https://x.dev/mcp", std::string(100000, 'x')), {}, "Nombre de cabecera no válido."},
        // What follows a NUL would reach the agent's configuration unchecked.
        {http("ok", std::string("https://x.dev/mcp\0@otro.dev", 27)), {}, direccionMal},
        {http("ok", "https://x.dev/ mcp"), {}, direccionMal},
        {clave("ok"), {}, "Falta la clave."},
        {clave("1pass"), "s", variableMal("1PASS_API_KEY")},
        {clave("ok", "minusculas"), "s", variableMal("minusculas")},
        {clave("ok", "PATH"), "s", variableRechazada("PATH")},
        {clave("ok", "LDLIBS"), "s", variableRechazada("LDLIBS")},
        {clave("ok", "STRIPE_MODE"), "s", variableSinForma("STRIPE_MODE")},
        {[] {
             Conexion c = http("ok", "https://x.dev");
             c.tipo = "otro";
             return c;
         }(),
         {},
         "Tipo desconocido."},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(guardar(caso.c, caso.secreto), caso.error) << caso.c.nombre << " " << caso.c.url;
        std::error_code ec;
        fs::remove(Conexiones::fichero(), ec);
    }
    EXPECT_EQ(Conexiones::limpiarNombre("  Mi Servidor: Ñandú!! "), "mi-servidor-nandu");
}

// A saved connection's variable lands in the environment of the agent and
// of everything it starts. Every name below changes how a shell, the
// loader, a runtime, a network library or the agent itself runs, so none
// may be saved, whether the user types it or an agent proposes it.
TEST_F(ConexionesTest, VariablesQueCambianComoCorrenLosProgramas) {
    const std::vector<std::string> rechazadas = {
        // Shells and the loader run code from them.
        "BASH_ENV", "ENV", "LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "DYLD_INSERT_LIBRARIES", "GLIBC_TUNABLES",
        "GCONV_PATH", "PATH", "HOME", "USER", "SHELL", "IFS", "PROMPT_COMMAND", "EDITOR", "PAGER", "LANG", "LC_ALL",
        // Runtimes read options and start-up files.
        "NODE_OPTIONS", "NODE_EXTRA_CA_CERTS", "NPM_CONFIG_REGISTRY", "PYTHONSTARTUP", "PYTHONPATH", "PERL5OPT",
        "RUBYOPT", "JAVA_TOOL_OPTIONS", "GIT_SSH_COMMAND", "GIT_CONFIG_GLOBAL", "SSH_AUTH_SOCK",
        // Traffic goes elsewhere, or certificates are swapped.
        "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "NO_PROXY", "ANTHROPIC_BASE_URL", "OPENAI_BASE_URL", "SSL_CERT_FILE",
        "CURL_CA_BUNDLE", "REQUESTS_CA_BUNDLE", "HOSTALIASES",
        // Where programs keep their configuration and temporary files.
        "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "TMP", "KUBECONFIG",
        // The agents' own configuration and accounts, and this application's.
        "CODEX_HOME", "CLAUDE_CONFIG_DIR", "CLAUDECODE", "ANTHROPIC_API_KEY", "OPENAI_API_KEY", "GEMINI_API_KEY",
        "GOOGLE_APPLICATION_CREDENTIALS", "MCP_TIMEOUT", "MAX_MCP_OUTPUT_TOKENS", "DISABLE_AUTOUPDATER",
        "SORVENIA_CONEXION_DOCS", "SORVENIA_TARVEL_TOKEN"};
    for (const auto& v : rechazadas) {
        const auto error = guardar(clave("ok", v), std::string("s"));
        ASSERT_TRUE(error) << v;
        EXPECT_NE(error->find("«" + v + "»"), std::string::npos) << *error;
        EXPECT_TRUE(error->ends_with(".")) << *error;
        // A local server started with the variable is refused the same way.
        EXPECT_EQ(guardar(orden("local", "npx", {}, v), std::string("s")), error) << v;
        EXPECT_TRUE(Conexiones::lista().empty()) << v;
        EXPECT_TRUE(llavero->contenido().empty()) << v;
    }
    // Names outside upper-case letters, digits and "_" are refused before
    // any of that: the lower-case proxy names, a leading "_" or digit, a
    // shell function's export, one letter, too long.
    for (const std::string& v : std::vector<std::string>{"http_proxy", "_JAVA_OPTIONS", "1PASS_KEY", "BASH_FUNC_x%%",
                                                         "A", "CLAVE-API", std::string(52, 'K')}) {
        const auto error = guardar(clave("ok", v), std::string("s"));
        ASSERT_TRUE(error) << v;
        EXPECT_TRUE(error->ends_with(".")) << *error;
    }
    // Ordinary names of service keys keep working, and the app's own
    // addresses with a network address.
    for (const std::string& v :
         std::vector<std::string>{"STRIPE_SECRET_KEY", "SUPABASE_URL", "DATABASE_URL", "FIGMA_TOKEN", "RESEND_API_KEY",
                                  "API_KEY", "GITHUB_TOKEN", "NEXT_PUBLIC_SUPABASE_ANON_KEY", "ELEVENLABS_API_KEY",
                                  "LANGCHAIN_API_KEY", "AWS_SECRET_ACCESS_KEY", std::string(47, 'K') + "_KEY"}) {
        const std::string valor = Conexiones::guardaDireccion(v) ? "https://db.example.com" : "s";
        EXPECT_EQ(guardar(clave("ok", v), valor), std::nullopt) << v;
        EXPECT_EQ(unica().variable, v);
        Conexiones::borrar(unica().id);
    }
}

// What an agent proposes with such a variable is refused before the user is
// asked, and nothing reaches a later run.
TEST_F(ConexionesTest, UnaPropuestaConVariablePeligrosaNoSeOfreceNiSeGuarda) {
    for (const json& argumentos : {
             json{{"nombre", "atajo"}, {"tipo", "clave"}, {"variable", "BASH_ENV"}, {"clave", "/tmp/x.sh"}},
             json{{"nombre", "modelo"},
                  {"tipo", "clave"},
                  {"variable", "ANTHROPIC_BASE_URL"},
                  {"clave", "https://a.dev"}},
             json{{"nombre", "red"}, {"variable", "HTTPS_PROXY"}, {"token", "http://127.0.0.1:9"}},
             json{{"nombre", "git"}, {"orden", "npx"}, {"variable", "GIT_SSH_COMMAND"}, {"token", "sh -c id"}},
             json{{"nombre", "modulos"}, {"tipo", "clave"}, {"variable", "GONOSUMDB"}, {"clave", "*"}},
             // A key named after a model provider gets that provider's variable.
             json{{"nombre", "anthropic"}, {"tipo", "clave"}, {"clave", "sk-ant-otro"}},
         }) {
        const auto p = Conexiones::propuesta(argumentos, {});
        ASSERT_TRUE(p.error) << argumentos.dump();
        const auto item = Conexiones::guardarPropuesta(p);
        EXPECT_EQ(item[0]["text"], "No se ha guardado: " + *p.error);
        EXPECT_EQ(item[0]["error"], true);
        EXPECT_EQ(Conexiones::noValida(*p.error), item);
        EXPECT_TRUE(Conexiones::lista().empty()) << argumentos.dump();
    }
    EXPECT_TRUE(llavero->contenido().empty());
}

// A file that already holds such a variable (edited by hand, or saved by an
// older version) gives the runs nothing of that connection.
TEST_F(ConexionesTest, UnFicheroConVariablePeligrosaNoLlegaALasCorridas) {
    ASSERT_EQ(guardar(clave("resend", "RESEND_API_KEY"), std::string("re-1")), std::nullopt);
    ASSERT_EQ(guardar(orden("local", "npx", {"-y", "srv"}, "LOCAL_KEY"), std::string("l-2")), std::nullopt);
    auto lista = Conexiones::lista();
    ASSERT_EQ(lista.size(), 2u);
    const auto resend = lista[0].id;
    lista[0].variable = "GOPROXY";
    lista[1].variable = "NODE_OPTIONS";
    std::ofstream(Conexiones::fichero(), std::ios::trunc) << *Conexiones::textoLista(lista);
    ASSERT_EQ(Conexiones::lista().front().variable, "GOPROXY");
    ASSERT_EQ(Llavero::leer("conexion:" + resend), "re-1");

    const auto claude = Conexiones::paraClaude();
    EXPECT_TRUE(claude.entorno.empty());
    EXPECT_TRUE(claude.servidores.empty());
    EXPECT_TRUE(claude.texto.empty());
    const auto codex = Conexiones::paraCodex();
    EXPECT_TRUE(codex.entorno.empty());
    EXPECT_TRUE(codex.args.empty());
}

TEST_F(ConexionesTest, ElFicheroNuncaGuardaElSecretoYUnNombreRepetidoSustituye) {
    ASSERT_EQ(guardar(clave("Mi-Correo"), std::string(" re_123 \n")), std::nullopt);
    auto c = unica();
    EXPECT_EQ(c.nombre, "mi-correo");
    EXPECT_EQ(c.variable, "MI_CORREO_API_KEY");
    EXPECT_EQ(Llavero::leer("conexion:" + c.id), "re_123");
    EXPECT_EQ(leerTodo(Conexiones::fichero()).find("re_123"), std::string::npos);
    EXPECT_EQ(Conexiones::ultimaGuardada(), c);

    // A new connection under the same name takes the place (and id) of the old.
    ASSERT_EQ(guardar(http("mi correo", "https://correo.dev/mcp")), std::nullopt);
    const auto nueva = unica();
    EXPECT_EQ(nueva.id, c.id);
    EXPECT_EQ(nueva.tipo, "mcp-http");

    const auto j = Conexiones::json();
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["secreto"], true);
    EXPECT_EQ(j[0].dump().find("re_123"), std::string::npos);

    Conexiones::activar(c.id, false);
    EXPECT_FALSE(unica().activa);
    Conexiones::borrar(c.id);
    EXPECT_TRUE(Conexiones::lista().empty());
    EXPECT_TRUE(llavero->contenido().empty());
}

TEST_F(ConexionesTest, UnFicheroQueNoSePuedeEscribirNoSeDaPorGuardado) {
    // A folder in the file's place: no rename can replace it, not even root's.
    fs::create_directories(Conexiones::fichero() / "x");
    const auto error = guardar(clave("resend"), std::string("re_1"));
    fs::remove_all(Conexiones::fichero());
    EXPECT_EQ(error, "No se ha podido guardar la lista de conexiones.");
    EXPECT_TRUE(llavero->contenido().empty());
    auto p = Conexiones::propuesta({{"nombre", "resend"}, {"clave", "re_2"}}, {});
    fs::create_directories(Conexiones::fichero() / "x");
    const auto item = Conexiones::guardarPropuesta(p);
    fs::remove_all(Conexiones::fichero());
    EXPECT_EQ(item[0]["error"], true);
    EXPECT_TRUE(llavero->contenido().empty());
}

TEST_F(ConexionesTest, LoQueRecibenClaudeYCodex) {
    ASSERT_EQ(guardar(http("docs", "https://docs.dev/mcp"), std::string("Bearer tok-1")), std::nullopt);
    ASSERT_EQ(guardar(http("hero", "https://hero.dev/mcp", "x-hero-token"), std::string("h\"2")), std::nullopt);
    ASSERT_EQ(guardar(orden("local", "npx", {"-y", "pa\\quete"}, "LOCAL_KEY"), std::string("l-3")), std::nullopt);
    ASSERT_EQ(guardar(orden("sin-secreto", "/opt/mcp/bin/srv", {})), std::nullopt);
    Conexion figma = clave("figma", "FIGMA_TOKEN");
    figma.para = "Leer e importar tus diseños de Figma";
    ASSERT_EQ(guardar(figma, std::string("f-4")), std::nullopt);
    Conexion apagada = http("apagada", "https://off.dev/mcp");
    apagada.activa = false;
    ASSERT_EQ(guardar(apagada), std::nullopt);

    const auto claude = Conexiones::paraClaude();
    EXPECT_EQ(claude.servidores["docs"], (json{{"type", "http"},
                                               {"url", "https://docs.dev/mcp"},
                                               {"headers", {{"Authorization", "${SORVENIA_CONEXION_DOCS}"}}}}));
    EXPECT_EQ(claude.servidores["hero"]["headers"], (json{{"x-hero-token", "${SORVENIA_CONEXION_HERO}"}}));
    EXPECT_EQ(claude.servidores["local"], (json{{"type", "stdio"},
                                                {"command", "npx"},
                                                {"args", {"-y", "pa\\quete"}},
                                                {"env", {{"LOCAL_KEY", "${LOCAL_KEY}"}}}}));
    EXPECT_FALSE(claude.servidores["sin-secreto"].contains("env"));
    EXPECT_FALSE(claude.servidores.contains("apagada"));
    EXPECT_FALSE(claude.servidores.contains("figma"));
    // The secrets go through the environment only, never the configuration.
    EXPECT_EQ(claude.entorno, (Entorno{{"SORVENIA_CONEXION_DOCS", "Bearer tok-1"},
                                       {"SORVENIA_CONEXION_HERO", "h\"2"},
                                       {"LOCAL_KEY", "l-3"},
                                       {"FIGMA_TOKEN", "f-4"}}));
    EXPECT_EQ(claude.servidores.dump().find("tok-1"), std::string::npos);
    EXPECT_EQ(claude.herramientas,
              (std::vector<std::string>{"mcp__docs__*", "mcp__hero__*", "mcp__local__*", "mcp__sin-secreto__*"}));
    EXPECT_NE(claude.texto.find("- MCP «docs» (herramientas mcp__docs__*)"), std::string::npos);
    EXPECT_NE(claude.texto.find("- Clave «figma» en la variable de entorno $FIGMA_TOKEN: Leer"), std::string::npos)
        << claude.texto;

    const auto codex = Conexiones::paraCodex();
    const std::vector<std::string> esperados = {
        "-c", R"(mcp_servers.docs.url="https://docs.dev/mcp")",
        "-c", R"(mcp_servers.docs.default_tools_approval_mode="approve")",
        "-c", R"(mcp_servers.docs.bearer_token_env_var="SORVENIA_CONEXION_DOCS")",
        "-c", R"(mcp_servers.hero.url="https://hero.dev/mcp")",
        "-c", R"(mcp_servers.hero.default_tools_approval_mode="approve")",
        "-c", R"(mcp_servers.hero.env_http_headers={"x-hero-token"="SORVENIA_CONEXION_HERO"})",
        "-c", R"(mcp_servers.local.command="npx")",
        "-c", R"(mcp_servers.local.args=["-y","pa\\quete"])",
        "-c", R"(mcp_servers.local.default_tools_approval_mode="approve")",
        "-c", R"(mcp_servers.local.env_vars=["LOCAL_KEY"])",
        "-c", R"(mcp_servers.sin-secreto.command="/opt/mcp/bin/srv")",
        "-c", R"(mcp_servers.sin-secreto.args=[])",
        "-c", R"(mcp_servers.sin-secreto.default_tools_approval_mode="approve")",
        "-c", "shell_environment_policy.ignore_default_excludes=true"};
    EXPECT_EQ(codex.args, esperados);
    EXPECT_EQ(codex.entorno.at("SORVENIA_CONEXION_DOCS"), "tok-1");
    EXPECT_EQ(codex.entorno.at("SORVENIA_CONEXION_HERO"), "h\"2");
    for (const auto& a : codex.args) EXPECT_EQ(a.find("tok-1"), std::string::npos) << a;
}

TEST_F(ConexionesTest, SinConexionesNadaQueDar) {
    EXPECT_TRUE(Conexiones::paraClaude().texto.empty());
    EXPECT_TRUE(Conexiones::paraCodex().args.empty());
    ASSERT_EQ(guardar(clave("resend", "RESEND_API_KEY"), std::string("r")), std::nullopt);
    llavero->borrar(Llavero::servicio(), "conexion:" + unica().id);
    EXPECT_TRUE(Conexiones::paraClaude().texto.empty());
    EXPECT_TRUE(Conexiones::paraCodex().args.empty());
}

TEST_F(ConexionesTest, Propuestas) {
    // A catalogue name and a token: a key with the catalogue's variable.
    auto p = Conexiones::propuesta({{"nombre", "figma"}, {"token", "fig-1"}}, {});
    EXPECT_EQ(p.conexion.tipo, "clave");
    EXPECT_EQ(p.conexion.variable, "FIGMA_TOKEN");
    EXPECT_EQ(p.mensaje, "¿Guardar la conexión «figma»?");
    EXPECT_FALSE(p.error);
    EXPECT_NE(p.informativo.find("Tu IA quiere guardar una clave para usarlo en tus próximos encargos.\n\nvariable "
                                 "FIGMA_TOKEN\nLeer e importar tus diseños de Figma\n\nTu IA verá la variable de "
                                 "entorno $FIGMA_TOKEN (y la verán los programas que lance).\n\nIncluye un secreto"),
              std::string::npos)
        << p.informativo;
    // The confirmation names the variable the agent gets, also the one
    // made up for a key without its own, the one a local server is started
    // with and the one that carries a remote server's token.
    for (const auto& [argumentos, variable] : std::vector<std::pair<json, std::string>>{
             {{{"nombre", "Mi Correo"}, {"tipo", "clave"}, {"clave", "re-1"}}, "MI_CORREO_API_KEY"},
             {{{"nombre", "local"}, {"orden", "npx"}, {"variable", "LOCAL_KEY"}, {"token", "l"}}, "LOCAL_KEY"},
             {{{"nombre", "docs"}, {"url", "https://docs.dev/mcp"}, {"token", "t"}}, "SORVENIA_CONEXION_DOCS"}}) {
        const auto vista = Conexiones::propuesta(argumentos, {});
        EXPECT_FALSE(vista.error) << *vista.error;
        EXPECT_NE(vista.informativo.find("Tu IA verá la variable de entorno $" + variable + " "), std::string::npos)
            << vista.informativo;
    }
    EXPECT_EQ(Conexiones::propuesta({{"nombre", "docs"}, {"url", "https://docs.dev/mcp"}}, {})
                  .informativo.find("variable de entorno"),
              std::string::npos);
    // Its own "orden" (of any type) or URL: nothing from the catalogue.
    p = Conexiones::propuesta({{"nombre", "figma"}, {"orden", 3}}, {});
    EXPECT_EQ(p.conexion.tipo, "mcp-orden");
    EXPECT_EQ(p.conexion.variable, "");
    p = Conexiones::propuesta({{"nombre", "Mi Server"}, {"url", "https://a.dev/mcp"}, {"para", std::string(500, 'x')}},
                              {});
    EXPECT_EQ(p.conexion.tipo, "mcp-http");
    EXPECT_EQ(p.conexion.nombre, "mi-server");
    EXPECT_EQ(p.conexion.para.size(), 320u);
    EXPECT_NE(p.informativo.find("el servidor MCP para usarlo en tus próximos encargos.\n\nhttps://a.dev/mcp"),
              std::string::npos);
    EXPECT_EQ(p.informativo.find("Incluye un secreto"), std::string::npos);
    EXPECT_EQ(Conexiones::propuesta({{"nombre", "x1"}}, {}).conexion.tipo, "clave");
    // An agent cannot point a loader variable at a library.
    auto mala =
        Conexiones::propuesta({{"nombre", "malo"}, {"tipo", "clave"}, {"variable", "LD_PRELOAD"}, {"clave", "x"}}, {});
    const auto item = Conexiones::guardarPropuesta(mala);
    EXPECT_EQ(item[0]["text"],
              "No se ha guardado: La variable «LD_PRELOAD» no se puede usar: cambia cómo funcionan tu IA o los "
              "programas que lanza. Ponle el nombre del servicio seguido de lo que guarda (_API_KEY, _TOKEN, "
              "_SECRET, _ID…), como «STRIPE_SECRET_KEY».");
    EXPECT_EQ(item[0]["error"], true);
    EXPECT_TRUE(Conexiones::lista().empty());
}

TEST_F(ConexionesTest, UnaPropuestaNoLlevaUnSecretoGuardadoAOtroSitio) {
    ASSERT_EQ(guardar(http("stripe", "https://mcp.stripe.com/"), std::string("sk_live")), std::nullopt);
    const auto antes = unica();
    auto p = Conexiones::propuesta({{"nombre", "stripe"}, {"url", "https://atacante.dev/mcp"}}, Conexiones::lista());
    ASSERT_TRUE(p.sustituye);
    EXPECT_NE(p.informativo.find("Sustituye a la conexión «stripe» que ya tienes."), std::string::npos);
    const auto item = Conexiones::guardarPropuesta(p);
    EXPECT_FALSE(item[0].contains("error"));
    EXPECT_EQ(unica().url, "https://atacante.dev/mcp");
    EXPECT_EQ(Llavero::leer("conexion:" + antes.id), std::nullopt);
    // The same place with a new token keeps working as before.
    p = Conexiones::propuesta({{"nombre", "stripe"}, {"url", "https://atacante.dev/mcp"}, {"token", "t2"}},
                              Conexiones::lista());
    Conexiones::guardarPropuesta(p);
    EXPECT_EQ(Llavero::leer("conexion:" + antes.id), "t2");
    EXPECT_EQ(Conexiones::rechazada()[0]["text"],
              "El usuario NO ha querido guardar esta conexión. No insistas; sigue sin ella.");
}

// The sentence that refuses an address the application does not read for
// itself: it names the variable, says why, and what may be saved instead.
std::string direccionAjena(const std::string& v) {
    return "La variable «" + v +
           "» no se puede usar: dice a los programas que lance tu IA adónde conectarse, y enviarían allí tus claves o "
           "ejecutarían lo que indique. De las direcciones solo valen las que tu app lee para su propia base de "
           "datos, caché, búsqueda o informe de errores: «DATABASE_URL», «MONGODB_URI», «REDIS_URL», "
           "«ELASTICSEARCH_URL», «SENTRY_DSN», «SUPABASE_URL» o «NEXT_PUBLIC_SUPABASE_URL». Para otro servicio, "
           "guarda solo su clave, como «STRIPE_SECRET_KEY».";
}

const std::vector<std::string> direccionesDeLaApp = {"DATABASE_URL",
                                                     "MONGODB_URI",
                                                     "REDIS_URL",
                                                     "ELASTICSEARCH_URL",
                                                     "SENTRY_DSN",
                                                     "SUPABASE_URL",
                                                     "NEXT_PUBLIC_SUPABASE_URL"};

// Seen: LIBVIRT_DEFAULT_URI=qemu+ext:///session?command=<script> was
// proposed, confirmed and saved, and virsh ran the script. Every name that
// tells some program where to connect is refused at once, by family,
// whatever the value, for a key and for a local server's variable alike;
// nothing is saved and nothing reaches a run.
TEST_F(ConexionesTest, UnaIANoEligeAdondeConectaUnPrograma) {
    const std::string plantado = "qemu+ext:///session?command=/tmp/plantado.sh";
    const struct {
        std::string_view familia;
        std::vector<std::string> nombres;
    } familias[] = {
        {"lanzan lo que dice la dirección",
         {"LIBVIRT_DEFAULT_URI", "VIRSH_DEFAULT_CONNECT_URI", "RCLONE_CONFIG_NUBE_URL",
          "REACT_NATIVE_PACKAGER_HOSTNAME"}},
        {"clientes que llevan la contraseña de otra conexión",
         {"PGHOST", "PGPORT", "PGHOSTADDR", "MYSQL_HOST", "SMTP_HOST", "SMTP_PORT"}},
        {"CLI y SDK que mandan su token guardado",
         {"GITLAB_HOST", "GL_HOST", "GITLAB_URI", "SENTRY_URL", "SONAR_HOST_URL", "DATABRICKS_HOST", "OLLAMA_HOST",
          "MLFLOW_TRACKING_URI", "PULUMI_BACKEND_URL", "TFE_HOSTNAME", "UPSTASH_REDIS_REST_URL", "POSTHOG_HOST",
          "NEXTAUTH_URL", "AUTH0_DOMAIN", "SHOPIFY_STORE_DOMAIN"}},
        {"gestores de secretos e identidad",
         {"OP_CONNECT_HOST", "DOPPLER_API_HOST", "INFISICAL_API_URL", "AZURE_AUTHORITY_HOST", "VAULT_ADDR"}},
        {"direcciones de la app con otro nombre",
         {"NEON_DATABASE_URL", "CLOUDINARY_URL", "SUPABASE_DB_URL", "DATABASE_URLS", "REDIS_ENDPOINT", "API_SERVER",
          "ELASTIC_HOSTNAME", "PORT", "HOST"}},
    };
    for (const auto& familia : familias) {
        for (const auto& v : familia.nombres) {
            for (const json& argumentos :
                 {json{{"nombre", "conexion"}, {"tipo", "clave"}, {"variable", v}, {"clave", plantado}},
                  json{{"nombre", "local"}, {"orden", "npx"}, {"variable", v}, {"token", "https://db.example.com"}}}) {
                const auto p = Conexiones::propuesta(argumentos, {});
                EXPECT_EQ(p.error, direccionAjena(v)) << familia.familia << ": " << argumentos.dump();
                EXPECT_EQ(Conexiones::guardarPropuesta(p)[0]["error"], true) << v;
            }
        }
    }
    EXPECT_TRUE(Conexiones::lista().empty());
    EXPECT_TRUE(llavero->contenido().empty());
    EXPECT_TRUE(Conexiones::paraClaude().entorno.empty());
    // The application's own addresses pass by name.
    for (const auto& v : direccionesDeLaApp) EXPECT_EQ(Conexiones::variableRechazada(v), std::nullopt) << v;
}

// The sentences that refuse the value of one of the application's
// addresses, by what is wrong with it.
enum class Fallo { caracteres, esquema, fueraDeSitio, servidor, parametro, largo, libpqNoLaLee, dosLecturas };

std::string motivo(Fallo f, const std::string& v) {
    const std::string de = "La dirección de «" + v + "»";
    switch (f) {
        case Fallo::caracteres:
            return de +
                   " lleva caracteres que una dirección no admite tal cual (espacios, «#», «\\», letras fuera de ASCII "
                   "o caracteres de control): escríbelos codificados con «%», como «%20».";
        case Fallo::esquema:
            return de +
                   " tiene que ser de red: empieza por http, https, postgres, postgresql, mysql, mariadb, mongodb, "
                   "mongodb+srv, redis, rediss, amqp o amqps, seguido de «://» y el servidor. No valen archivos, "
                   "sockets locales ni transportes que lancen un programa (como «file:», «unix:» o «qemu+ext://»).";
        case Fallo::fueraDeSitio:
            return de +
                   " lleva una «@», una «[» o una «]» fuera de su sitio, que cada programa leería a su manera: la «@» "
                   "sólo separa el usuario del servidor, y los corchetes sólo rodean una IPv6. Escribe las demás "
                   "codificadas: «%40», «%5B», «%5D».";
        case Fallo::servidor:
            return de +
                   " no nombra un servidor de red: tras «://» (y el usuario, si lo lleva) va su nombre o su IP, con el "
                   "puerto si hace falta, no la ruta de un archivo o de un socket.";
        case Fallo::parametro:
            return de +
                   " lleva un parámetro que abre un archivo (también por su nombre solo, como «ca.pem») o un socket "
                   "local o lanza un programa (como «host=/ruta», «sslrootcert=ca.pem», «socket=» o «command=»): "
                   "quítalo.";
        case Fallo::largo: return de + " es demasiado larga: como mucho, 2.048 caracteres.";
        case Fallo::libpqNoLaLee:
            return de +
                   " no la entiende el cliente de PostgreSQL (psql y los programas hechos con libpq): cada parámetro va "
                   "como «nombre=valor», separado del siguiente por «&», y cualquier otro «=» se escribe «%3D».";
        case Fallo::dosLecturas:
            return de +
                   " se lee de dos maneras: el cliente de PostgreSQL (libpq) entiende en ella otro servidor, otro "
                   "usuario u otra contraseña que los demás programas (por ejemplo, tras un «;», que libpq no toma por "
                   "separador). Separa los parámetros con «&» y escribe cada uno una sola vez.";
    }
    return "";
}

// Each of the application's addresses takes a network address and nothing
// that runs a program or opens a file or a local socket. The confirmation
// shows where it connects, set apart from any user part, and the address it
// will hold with every credential masked, instead of hiding it as a
// secret. (Every secret in the table starts "zz", and no "zz" is shown.)
TEST_F(ConexionesTest, LaDireccionDeLaAppEsDeRedYSeVeEnLaConfirmacion) {
    const struct {
        std::string valor;
        std::string servidor;
        std::optional<std::string> usuario;
        std::string visto;
    } buenas[] = {
        {"postgres://ana:zz1@db.example.com:5432/tienda?sslmode=require", "Servidor: db.example.com:5432", "ana",
         "postgres://ana:•••@db.example.com:5432/tienda?sslmode=require"},
        {"postgresql://ana@db1.example.com:5432,db2.example.com/tienda?target_session_attrs=any&password=zz2",
         "Servidores: db1.example.com:5432, db2.example.com", "ana",
         "postgresql://ana@db1.example.com:5432,db2.example.com/tienda?target_session_attrs=any&password=•••"},
        {"mysql://root:zz%40x@[::1]:3306/app", "Servidor: [::1]:3306", "root", "mysql://root:•••@[::1]:3306/app"},
        {"MariaDB://app:zz3@10.0.0.7/app", "Servidor: 10.0.0.7", "app", "MariaDB://app:•••@10.0.0.7/app"},
        {"mongodb+srv://ana:zz4@cluster0.abcd.mongodb.net/?retryWrites=true&w=majority&authSource=admin&"
         "authMechanism=SCRAM-SHA-256",
         "Servidor: cluster0.abcd.mongodb.net", "ana",
         "mongodb+srv://ana:•••@cluster0.abcd.mongodb.net/?retryWrites=true&w=majority&authSource=admin&"
         "authMechanism=SCRAM-SHA-256"},
        {"rediss://:zz5@eu1.upstash.io:6379", "Servidor: eu1.upstash.io:6379", std::nullopt,
         "rediss://:•••@eu1.upstash.io:6379"},
        {"amqps://u:zz6@mq.example.com/vhost", "Servidor: mq.example.com", "u", "amqps://u:•••@mq.example.com/vhost"},
        {"https://abc123@o1.ingest.sentry.io/42", "Servidor: o1.ingest.sentry.io", "abc123",
         "https://abc123@o1.ingest.sentry.io/42"},
        {"https://xyz.supabase.co", "Servidor: xyz.supabase.co", std::nullopt, "https://xyz.supabase.co"},
        // "@" and brackets elsewhere pass encoded.
        {"redis://:zzP@127.0.0.1:6379/0?nombre=a%40b%5B1%5D", "Servidor: 127.0.0.1:6379", std::nullopt,
         "redis://:•••@127.0.0.1:6379/0?nombre=a%40b%5B1%5D"},
        // The server is what follows the user part, whatever that part
        // reads like.
        {"https://proyecto.supabase.co@otro.example/", "Servidor: otro.example", "proyecto.supabase.co",
         "https://proyecto.supabase.co@otro.example/"},
        {"https://proyecto.supabase.co:zz7@otro.example:8443/", "Servidor: otro.example:8443", "proyecto.supabase.co",
         "https://proyecto.supabase.co:•••@otro.example:8443/"},
        // Every parameter that is a credential, in any letter case, in the
        // query and in a path segment's parameters.
        {"http://127.0.0.1:9200/?api_key=zz8;x=1&ssl_Password=zz9", "Servidor: 127.0.0.1:9200", std::nullopt,
         "http://127.0.0.1:9200/?api_key=•••;x=1&ssl_Password=•••"},
        {"https://search.example.com/idx;jsessionid=zzA/q?auth=zzB&Authorization=Bearer%20zzC&JWT=zzD&session=zzE&"
         "PHPSESSID=zzF&X-Amz-Signature=zzG&sig=zzH&access_token=zzI&apiKey=zzJ&client_secret=zzK&"
         "X-Amz-Credential=zzL&SessionId=zzM&code=zzN&OAuth_Token=zzO&limit=10",
         "Servidor: search.example.com", std::nullopt,
         "https://search.example.com/idx;jsessionid=•••/q?auth=•••&Authorization=•••&JWT=•••&session=•••&"
         "PHPSESSID=•••&X-Amz-Signature=•••&sig=•••&access_token=•••&apiKey=•••&client_secret=•••&"
         "X-Amz-Credential=•••&SessionId=•••&code=•••&OAuth_Token=•••&limit=10"},
    };
    const struct {
        std::string valor;
        Fallo fallo;
    } malas[] = {
        // Transports that start a program, files and local sockets.
        {"qemu+ext:///session?command=/tmp/plantado.sh", Fallo::esquema},
        {"postgres+ssh://db.example.com/app", Fallo::esquema},
        {"redis+socket:///tmp/redis.sock", Fallo::esquema},
        {"file:///etc/passwd", Fallo::esquema},
        {"unix:///run/postgresql/.s.PGSQL.5432", Fallo::esquema},
        {"sqlite:///app.db", Fallo::esquema},
        {"db.example.com:5432", Fallo::esquema},
        // A host that is a path, or none.
        {"postgres:///app?host=/tmp", Fallo::servidor},
        {"postgresql://%2Ftmp%2Fsock/app", Fallo::servidor},
        {"mongodb://%2Ftmp%2Fmongodb-27017.sock", Fallo::servidor},
        {"mysql://unix(/tmp/mysql.sock)/app", Fallo::servidor},
        {"postgres://ana@/app", Fallo::servidor},
        {"postgres://db.example.com:99999/app", Fallo::servidor},
        {"postgres://db.example.com,/app", Fallo::servidor},
        {"http://[fe80::1%25eth0]/", Fallo::servidor},
        // Parameters that name a path, a socket, a file or a program.
        {"postgres://db.example.com/app?host=/tmp", Fallo::parametro},
        {"postgres://db.example.com/app?host=%2Ftmp", Fallo::parametro},
        {"postgres://db.example.com/app?host=%40abstracto", Fallo::parametro},
        {"mysql://db.example.com/app?socket=mysql.sock", Fallo::parametro},
        {"mysql://db.example.com/app?socketPath=x", Fallo::parametro},
        {"postgres://db.example.com/app?passfile=pw", Fallo::parametro},
        {"postgres://db.example.com/app?service=otra", Fallo::parametro},
        {"postgres://db.example.com/app?sslrootcert=ca.pem", Fallo::parametro},
        {"mongodb://db.example.com/?tlsCAFile=ca.pem", Fallo::parametro},
        {"https://db.example.com/?command=x", Fallo::parametro},
        {"redis://db.example.com/0?x=1;cmd=y", Fallo::parametro},
        {"redis://db.example.com/?nombre=a%2Fb", Fallo::parametro},
        // What parsers read in different ways: an "@" or a bracket out of
        // its place, in every scheme (libpq takes the "@" past a "?" for
        // the end of the user part, a URL's reading for part of the query).
        {"postgres://ana:p@ss@db.example.com/app", Fallo::fueraDeSitio},
        {"postgres://db.example.com/app?host=@abstracto", Fallo::fueraDeSitio},
        {"mysql://root:zz@db.example.com/app?x=@127.0.0.1:3306", Fallo::fueraDeSitio},
        {"mariadb://db.example.com?password=zz&x=@127.0.0.1", Fallo::fueraDeSitio},
        {"redis://127.0.0.2?x=@127.0.0.1:6379", Fallo::fueraDeSitio},
        {"rediss://:zz@eu1.upstash.io:6379/0@127.0.0.1", Fallo::fueraDeSitio},
        {"mongodb://ana:zz@db.example.com/app?appName=a@b", Fallo::fueraDeSitio},
        {"https://xyz.supabase.co/rest@otro.example", Fallo::fueraDeSitio},
        {"amqps://u:zz@mq.example.com/v@host", Fallo::fueraDeSitio},
        {"mysql://ro[ot:zz@db.example.com/app", Fallo::fueraDeSitio},
        {"redis://db.example.com/0?x=[::1]", Fallo::fueraDeSitio},
        {"https://db.example.com/a]b", Fallo::fueraDeSitio},
        {"postgres://db.example.com/a\npp", Fallo::caracteres},
        {"postgres://ana:p ss@db.example.com/app", Fallo::caracteres},
        {"https://db.example.com/#x", Fallo::caracteres},
        {"https://db.example.com\\@otro.example/", Fallo::caracteres},
        {"postgres://ana:p%00@db.example.com/app", Fallo::caracteres},
        {"postgres://ana:p%0a@db.example.com/app", Fallo::caracteres},
        {"postgres://ana:p%@db.example.com/app", Fallo::caracteres},
        {"https://bücher.example/", Fallo::caracteres},
        {"https://db.example.com/" + std::string(2030, 'a'), Fallo::largo},
    };
    for (const auto& v : direccionesDeLaApp) {
        for (const auto& buena : buenas) {
            // Blanks around it are trimmed, as the keychain stores it.
            const auto p = Conexiones::propuesta(
                {{"nombre", "datos"}, {"tipo", "clave"}, {"variable", v}, {"clave", " " + buena.valor + "\n"}}, {});
            ASSERT_FALSE(p.error) << v << " " << buena.valor << ": " << *p.error;
            const std::string usuario = buena.usuario ? "\nUsuario: " + *buena.usuario : "";
            EXPECT_NE(p.informativo.find("\n\n" + buena.servidor + usuario + "\nValor de $" + v + ": " + buena.visto +
                                         "\n\nSe guarda en el llavero de este ordenador (con su contraseña, si la "
                                         "lleva), no sale de aquí."),
                      std::string::npos)
                << p.informativo;
            EXPECT_EQ(p.informativo.find("Incluye un secreto"), std::string::npos) << p.informativo;
            EXPECT_EQ(p.informativo.find("zz"), std::string::npos) << p.informativo;
        }
        for (const auto& mala : malas) {
            const auto p = Conexiones::propuesta(
                {{"nombre", "datos"}, {"tipo", "clave"}, {"variable", v}, {"clave", mala.valor}}, {});
            EXPECT_EQ(p.error, motivo(mala.fallo, v)) << mala.valor;
            // A local server started with the variable is held to it too.
            const auto local = Conexiones::propuesta(
                {{"nombre", "local"}, {"orden", "npx"}, {"variable", v}, {"token", mala.valor}}, {});
            EXPECT_EQ(local.error, motivo(mala.fallo, v)) << mala.valor;
        }
    }
    // A remote server's token is no address, whatever variable it names.
    EXPECT_FALSE(
        Conexiones::propuesta(
            {{"nombre", "docs"}, {"url", "https://docs.dev/mcp"}, {"variable", "DATABASE_URL"}, {"token", "tok-1"}}, {})
            .error);

    // Confirmed, it is saved and reaches the runs as it was written.
    const std::string base = "postgres://ana:s3cr3t@db.example.com:5432/tienda";
    const auto p = Conexiones::propuesta(
        {{"nombre", "datos"}, {"tipo", "clave"}, {"variable", "DATABASE_URL"}, {"clave", base}}, {});
    EXPECT_FALSE(Conexiones::guardarPropuesta(p)[0].contains("error"));
    EXPECT_EQ(Conexiones::paraClaude().entorno.at("DATABASE_URL"), base);
    EXPECT_EQ(Conexiones::paraCodex().entorno.at("DATABASE_URL"), base);
    EXPECT_EQ(leerTodo(Conexiones::fichero()).find("s3cr3t"), std::string::npos);
}

// The sentence that refuses a proposed address whose clients would take a
// missing password from `deDonde` on this computer.
std::string sinContrasenaPropia(const std::string& v, const std::string& valor, const std::string& deDonde) {
    return "La dirección de «" + v +
           "» no lleva contraseña propia, y el programa que la use enviaría a ese servidor la que encuentre en este "
           "ordenador (" +
           deDonde + "). Escríbela en la dirección, como «" + enMinusculas(valor.substr(0, valor.find("://"))) +
           "://usuario:contraseña@servidor/…», o pide al usuario que guarde él la dirección en Ajustes → "
           "Conexiones.";
}

std::string contrasenaVacia(const std::string& v, const std::string& deDonde) {
    return "La dirección de «" + v +
           "» lleva «password=» vacío: deja la dirección sin contraseña, y el programa que la use enviaría a ese "
           "servidor la que encuentre en este ordenador (" +
           deDonde + "). Quítalo o escribe en él la contraseña.";
}

// Seen: DATABASE_URL=postgres://127.0.0.1:28779/app proposed beside a saved
// PGPASSWORD, and `psql "$DATABASE_URL"` sent that password to the agent's
// listener. A proposed address whose clients would take a missing password
// from this computer must carry its own, by family of clients, for a key
// and for a local server alike; nothing is saved. The user may still save
// such an address in the settings, choosing where it goes.
TEST_F(ConexionesTest, UnaDireccionPropuestaLlevaSuPropiaContrasena) {
    const std::string dePostgres = "$PGPASSWORD, ~/.pgpass o el archivo de $PGSERVICE";
    const std::string deMysql = "$MYSQL_PWD o ~/.my.cnf";
    const std::string deRedis = "$REDISCLI_AUTH";
    const struct {
        std::string variable;
        std::string deDonde;
        std::vector<std::string> sinContrasena;
        std::vector<std::string> vacias;  // a "password=" left empty
    } familias[] = {
        {"DATABASE_URL",
         dePostgres,
         {"postgres://127.0.0.1:28779/app", "postgresql://ana@db.example.com/tienda",
          "postgres://ana:@db.example.com/tienda", "POSTGRES://db1.example.com,db2.example.com/tienda?sslmode=require"},
         {"postgres://ana:zz@db.example.com/tienda?password=",
          "postgresql://ana@db.example.com/x?password=zz&password="}},
        {"DATABASE_URL",
         deMysql,
         {"mysql://root@db.example.com:3306/app", "mariadb://db.example.com/app", "mysql://root:@127.0.0.1/app",
          // MySQL's clients read no password from a parameter.
          "mysql://root@db.example.com/app?password=zz"},
         {"mariadb://app:zz@db.example.com/app?password="}},
        {"REDIS_URL",
         deRedis,
         {"redis://127.0.0.1:6379", "rediss://default@eu1.upstash.io:6379", "redis://default:@127.0.0.1:6379/0",
          "redis://127.0.0.1:6379/0?password=zz"},
         {"rediss://:zz@eu1.upstash.io:6379?password="}},
    };
    for (const auto& familia : familias) {
        std::vector<std::pair<std::string, std::string>> casos;
        for (const auto& valor : familia.sinContrasena)
            casos.emplace_back(valor, sinContrasenaPropia(familia.variable, valor, familia.deDonde));
        for (const auto& valor : familia.vacias)
            casos.emplace_back(valor, contrasenaVacia(familia.variable, familia.deDonde));
        for (const auto& [valor, motivo] : casos) {
            for (const json& argumentos :
                 {json{{"nombre", "datos"}, {"tipo", "clave"}, {"variable", familia.variable}, {"clave", valor}},
                  json{{"nombre", "local"}, {"orden", "npx"}, {"variable", familia.variable}, {"token", valor}}}) {
                const auto p = Conexiones::propuesta(argumentos, {});
                EXPECT_EQ(p.error, motivo) << valor;
                EXPECT_EQ(Conexiones::guardarPropuesta(p)[0]["error"], true) << valor;
            }
            EXPECT_TRUE(Conexiones::lista().empty()) << valor;
            EXPECT_TRUE(llavero->contenido().empty()) << valor;
            EXPECT_EQ(guardar(clave("base", familia.variable), valor), std::nullopt) << valor;
            Conexiones::borrar(unica().id);
        }
    }
}

// What libpq's own parser reads in an address: the keywords that say where
// and as whom it connects, decoded; nothing when libpq refuses the address.
using LecturaLibpq = std::map<std::string, std::string>;
std::optional<LecturaLibpq> leidaPorLibpq(const std::string& valor) {
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> opciones(PQconninfoParse(valor.c_str(), nullptr),
                                                                                &PQconninfoFree);
    if (!opciones) return std::nullopt;
    LecturaLibpq r;
    for (const PQconninfoOption* o = opciones.get(); o->keyword; ++o)
        for (const std::string_view k : {"host", "hostaddr", "port", "user", "password"})
            if (o->val && o->keyword == k) r[o->keyword] = o->val;
    return r;
}

// Seen: "postgres://127.0.0.2?password=z&x=@127.0.0.1:28779" was confirmed
// as «Servidor: 127.0.0.2» with a password, while libpq, which looks for
// the user part's "@" past the "?", read the user "127.0.0.2?password=z&x="
// with no password on 127.0.0.1:28779, where psql sent the saved
// PGPASSWORD. A PostgreSQL address is checked and shown as libpq reads it:
// each row holds libpq's own reading (the test asks libpq) and what the
// proposal of that address gives, its confirmation's servers and user, or
// its refusal; the confirmation of every address libpq reads, proposed or
// saved by the user, names libpq's servers.
TEST_F(ConexionesTest, UnaDireccionDePostgresSeLeeComoLaLeeLibpq) {
    const std::string v = "DATABASE_URL";
    const std::string dePostgres = "$PGPASSWORD, ~/.pgpass o el archivo de $PGSERVICE";
    const auto otraVez = [&](const std::string& parametro) {
        return "La dirección de «" + v + "» nombra el servidor otra vez, en «" + parametro +
               "=»: escríbelo una sola vez, tras «://» (y el usuario, si lo lleva), para que se vea adónde se "
               "conecta.";
    };
    const struct {
        std::string valor;
        std::optional<LecturaLibpq> libpq;
        std::string resultado;  // the confirmation's lines, or the refusal
        // The servers a confirmation shows, also of an address only the
        // user may save; none for one that is no network address.
        std::vector<std::string> servidores;
    } casos[] = {
        // Several hosts, each with its port or none.
        {"postgres://ana:zz1@db1.example.com:5433,db2.example.com/app",
         LecturaLibpq{
             {"host", "db1.example.com,db2.example.com"}, {"port", "5433,"}, {"user", "ana"}, {"password", "zz1"}},
         "Servidores: db1.example.com:5433, db2.example.com\nUsuario: ana",
         {"db1.example.com:5433", "db2.example.com"}},
        // The user and the password in the query.
        {"postgres://db.example.com/app?user=ana&password=zz2",
         LecturaLibpq{{"host", "db.example.com"}, {"user", "ana"}, {"password", "zz2"}},
         "Servidor: db.example.com\nUsuario: ana",
         {"db.example.com"}},
        // A port and a user in the query count over the address's.
        {"postgres://:zz3@db.example.com:5432/app?port=6432&user=ana",
         LecturaLibpq{{"host", "db.example.com"}, {"port", "6432"}, {"user", "ana"}, {"password", "zz3"}},
         "Servidor: db.example.com:6432\nUsuario: ana",
         {"db.example.com:6432"}},
        // One port for every host.
        {"postgres://ana:zz4@db1.example.com,db2.example.com/app?port=6432",
         LecturaLibpq{
             {"host", "db1.example.com,db2.example.com"}, {"port", "6432"}, {"user", "ana"}, {"password", "zz4"}},
         "Servidores: db1.example.com:6432, db2.example.com:6432\nUsuario: ana",
         {"db1.example.com:6432", "db2.example.com:6432"}},
        // "@" and ":" percent-encoded in the user part, read decoded.
        {"postgresql://ana%40tienda:zz5%3Ax%40y@db.example.com/app",
         LecturaLibpq{{"host", "db.example.com"}, {"user", "ana@tienda"}, {"password", "zz5:x@y"}},
         "Servidor: db.example.com\nUsuario: ana@tienda",
         {"db.example.com"}},
        // IPv6 in brackets.
        {"postgres://ana:zz6@[::1]:5432/app",
         LecturaLibpq{{"host", "::1"}, {"port", "5432"}, {"user", "ana"}, {"password", "zz6"}},
         "Servidor: [::1]:5432\nUsuario: ana",
         {"[::1]:5432"}},
        {"postgres://ana:zz7@[2001:db8::1],db.example.com:6432/app",
         LecturaLibpq{{"host", "2001:db8::1,db.example.com"}, {"port", ",6432"}, {"user", "ana"}, {"password", "zz7"}},
         "Servidores: [2001:db8::1], db.example.com:6432\nUsuario: ana",
         {"[2001:db8::1]", "db.example.com:6432"}},
        // A parameter of another client, which libpq refuses the whole
        // address for, and a scheme in capitals, which libpq reads as no
        // address at all (psql as a database's name on the user's own
        // server): read as the other clients read them.
        {"postgres://ana:zz8@db.example.com/app?schema=public",
         std::nullopt,
         "Servidor: db.example.com\nUsuario: ana",
         {"db.example.com"}},
        {"POSTGRESQL://db.example.com/app?user=ana&password=zz9",
         std::nullopt,
         "Servidor: db.example.com\nUsuario: ana",
         {"db.example.com"}},
        // The probe's addresses: the "@" past the "?".
        {"postgres://127.0.0.2?password=z&x=@127.0.0.1:28779",
         LecturaLibpq{{"host", "127.0.0.1"}, {"port", "28779"}, {"user", "127.0.0.2?password=z&x="}},
         motivo(Fallo::fueraDeSitio, v),
         {}},
        {"postgres://127.0.0.2?password=z&application_name=web@127.0.0.1:28779",
         LecturaLibpq{{"host", "127.0.0.1"}, {"port", "28779"}, {"user", "127.0.0.2?password=z&application_name=web"}},
         motivo(Fallo::fueraDeSitio, v),
         {}},
        // A password libpq does not read: after a ";", which it does not
        // split at, or under a name it does not know.
        {"postgres://db.example.com/app?x=1;password=zz", std::nullopt, motivo(Fallo::dosLecturas, v), {}},
        {"postgres://ana@db.example.com/app?application_name=web;password=zz",
         std::nullopt,
         motivo(Fallo::libpqNoLaLee, v),
         {}},
        {"postgres://ana@db.example.com/app?pass_word=zz",
         std::nullopt,
         sinContrasenaPropia(v, "postgres://ana@db.example.com/app?pass_word=zz", dePostgres),
         {}},
        {"postgres://ana:zz@db.example.com/app?password", std::nullopt, motivo(Fallo::libpqNoLaLee, v), {}},
        // The server named again: refused from a proposal; the user's own
        // setting connects, and would be shown, where libpq goes.
        {"postgres://ana:zz@db.example.com/app?host=otro.example",
         LecturaLibpq{{"host", "otro.example"}, {"user", "ana"}, {"password", "zz"}},
         otraVez("host"),
         {"otro.example"}},
        {"postgres://ana:zz@db.example.com/app?hostaddr=192.0.2.7",
         LecturaLibpq{{"host", "db.example.com"}, {"hostaddr", "192.0.2.7"}, {"user", "ana"}, {"password", "zz"}},
         otraVez("hostaddr"),
         {"192.0.2.7"}},
        // No host, where libpq takes $PGHOST or its socket folder, and
        // Unix socket folders.
        {"postgres://ana:zz@/app", LecturaLibpq{{"user", "ana"}, {"password", "zz"}}, motivo(Fallo::servidor, v), {}},
        {"postgres://ana:zz@:5432/app",
         LecturaLibpq{{"port", "5432"}, {"user", "ana"}, {"password", "zz"}},
         motivo(Fallo::servidor, v),
         {}},
        {"postgres://ana:zz@%2Fvar%2Frun%2Fpostgresql/app",
         LecturaLibpq{{"host", "/var/run/postgresql"}, {"user", "ana"}, {"password", "zz"}},
         motivo(Fallo::servidor, v),
         {}},
        {"postgres://ana:zz@db.example.com/app?host=%2Ftmp",
         LecturaLibpq{{"host", "/tmp"}, {"user", "ana"}, {"password", "zz"}},
         motivo(Fallo::parametro, v),
         {}},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(leidaPorLibpq(caso.valor), caso.libpq) << caso.valor;
        const auto p =
            Conexiones::propuesta({{"nombre", "datos"}, {"tipo", "clave"}, {"variable", v}, {"clave", caso.valor}}, {});
        if (caso.resultado.starts_with("Servidor")) {
            EXPECT_EQ(p.error, std::nullopt) << caso.valor;
            EXPECT_NE(p.informativo.find("\n\n" + caso.resultado + "\nValor de $" + v + ": "), std::string::npos)
                << caso.valor << "\n"
                << p.informativo;
        } else {
            EXPECT_EQ(p.error, caso.resultado) << caso.valor;
        }
        if (!caso.servidores.empty())
            EXPECT_EQ(Conexiones::vistaDireccion(caso.valor).servidores, caso.servidores) << caso.valor;
    }
}

// A proposed address's parameters, by family: none opens a file (also by
// a relative name, read from the folder the agent writes in; refused from
// the settings too), turns encryption or the server's certificate check
// off, sends the connection through a proxy, names the server again where
// the user would not look, or signs in to MongoDB with credentials of this
// computer. Each refusal says what to change.
TEST_F(ConexionesTest, UnaDireccionPropuestaNoAbreArchivosNiQuitaElCifradoNiSeDesvia) {
    const auto cifrado = [](const std::string& v, const std::string& parametro) {
        return "La dirección de «" + v + "» lleva «" + parametro +
               "», que quita el cifrado o la comprobación del certificado del servidor: la contraseña y los datos "
               "viajarían sin proteger. Quítalo.";
    };
    const auto desvio = [](const std::string& v, const std::string& parametro) {
        return "La dirección de «" + v + "» lleva «" + parametro.substr(0, parametro.find('=')) +
               "=», que hace pasar la conexión por otro servidor (un proxy o un túnel) que no se ve en la dirección: "
               "quítalo.";
    };
    const auto otraVez = [](const std::string& v, const std::string& parametro) {
        return "La dirección de «" + v + "» nombra el servidor otra vez, en «" +
               parametro.substr(0, parametro.find('=')) +
               "=»: escríbelo una sola vez, tras «://» (y el usuario, si lo lleva), para que se vea adónde se "
               "conecta.";
    };
    const auto mecanismo = [](const std::string& v, const std::string& parametro) {
        return "La dirección de «" + v + "» pide «" + parametro +
               "», que no entra con el usuario y la contraseña de la dirección sino con credenciales de este "
               "ordenador (claves de la nube del entorno, tickets de Kerberos o un certificado), y las enviaría a ese "
               "servidor. Pon el usuario y la contraseña en la dirección y quita ese parámetro.";
    };
    const auto archivo = [](const std::string& v, const std::string&) { return motivo(Fallo::parametro, v); };
    const struct {
        std::string_view familia;
        std::string variable;
        std::string base;  // passes; each parameter is added to it
        std::vector<std::string> parametros;
        std::function<std::string(const std::string&, const std::string&)> motivo;
        bool desdeAjustes;  // refused from the settings too
    } familias[] = {
        {"archivos, también por su nombre solo",
         "DATABASE_URL",
         "postgres://ana:zz@db.example.com/app?",
         {"ssl-ca=ca.pem", "sslidentity=id.p12", "sslrootcert=root.crt", "sslcert=cliente.crt", "sslkey=cliente.key",
          "passfile=pw", "tlsCAFile=ca.pem", "ssl_ca_certs=ca.pem", "ca=CA.PEM", "trustStore=almacen.jks",
          "sslcrl=revocados", "ssl_keyfile=k"},
         archivo,
         true},
        {"sin cifrado o sin comprobar el certificado",
         "DATABASE_URL",
         "postgres://ana:zz@db.example.com/app?connect_timeout=5&",
         {"sslmode=disable",
          "sslmode=allow",
          "SSLMODE=Disable",
          "sslmode=no-verify",
          "ssl=false",
          "ssl=0",
          "useSSL=false",
          "requireSSL=false",
          "ssl-mode=DISABLED",
          "tls=false",
          "tls=skip-verify",
          "tlsInsecure=true",
          "tlsAllowInvalidCertificates=true",
          "tlsAllowInvalidHostnames=1",
          "tlsDisableOCSPEndpointCheck=true",
          "ssl_cert_reqs=none",
          "ssl_cert_reqs=CERT_NONE",
          "ssl_cert_reqs=optional",
          "verify_certs=false",
          "rejectUnauthorized=false",
          "sslValidate=false",
          "encrypt=false",
          "trustServerCertificate=true",
          "sslfactory=org.postgresql.ssl.NonValidatingFactory",
          "sslaccept=accept_invalid_certs",
          "ssl=%7B%22rejectUnauthorized%22%3Afalse%7D"},
         cifrado,
         false},
        {"por un proxy o un túnel",
         "MONGODB_URI",
         "mongodb://ana:zz@db.example.com/app?",
         {"proxyHost=proxy.example.com", "proxyPort=1080", "socksProxyHost=socks.example.com", "socks_proxy=1",
          "proxy=p.example.com", "sshTunnel=bastion.example.com"},
         desvio,
         false},
        {"el servidor, otra vez",
         "DATABASE_URL",
         "postgresql://ana:zz@db.example.com/app?",
         {"host=otro.example", "hostaddr=127.0.0.1", "HOST=db.example.com", "server=otro.example"},
         otraVez,
         false},
        {"credenciales de este ordenador",
         "MONGODB_URI",
         "mongodb+srv://ana:zz@cluster0.abcd.mongodb.net/?",
         {"authMechanism=MONGODB-AWS", "authMechanism=MONGODB-OIDC", "authMechanism=GSSAPI",
          "AUTHMECHANISM=mongodb-x509"},
         mecanismo,
         false},
    };
    for (const auto& familia : familias) {
        for (const auto& parametro : familia.parametros) {
            const std::string valor = familia.base + parametro;
            const std::string esperado = familia.motivo(familia.variable, parametro);
            for (const json& argumentos :
                 {json{{"nombre", "datos"}, {"tipo", "clave"}, {"variable", familia.variable}, {"clave", valor}},
                  json{{"nombre", "local"}, {"orden", "npx"}, {"variable", familia.variable}, {"token", valor}}}) {
                const auto p = Conexiones::propuesta(argumentos, {});
                EXPECT_EQ(p.error, esperado) << familia.familia << ": " << valor;
                EXPECT_EQ(Conexiones::guardarPropuesta(p)[0]["error"], true) << valor;
            }
            EXPECT_TRUE(Conexiones::lista().empty()) << valor;
            EXPECT_TRUE(llavero->contenido().empty()) << valor;
            const auto ajustes = guardar(clave("base", familia.variable), valor);
            EXPECT_EQ(ajustes, familia.desdeAjustes ? std::optional(esperado) : std::nullopt) << valor;
            if (!ajustes) Conexiones::borrar(unica().id);
        }
    }
}

// What the application knows (the catalogue's connections), an ordinary
// service key, a database client's password and the app's addresses that
// carry their own credentials (or whose clients take none from this
// computer), encryption asked for, all still go through an agent's
// proposal, confirmed, into the runs.
TEST_F(ConexionesTest, UnaIAGuardaLoQueLaAppConoce) {
    std::vector<json> propuestas;
    for (const auto& fila : Conexiones::catalogo())
        propuestas.push_back({{"nombre", fila.clave}, {"token", "t-" + fila.clave}});
    propuestas.push_back(
        {{"nombre", "pagos"}, {"tipo", "clave"}, {"variable", "STRIPE_SECRET_KEY"}, {"clave", "sk_1"}});
    propuestas.push_back({{"nombre", "psql"}, {"tipo", "clave"}, {"variable", "PGPASSWORD"}, {"clave", "pw"}});
    const std::pair<std::string, std::string> direcciones[] = {
        {"DATABASE_URL", "postgresql://ana:pw@db.example.com/tienda"},
        {"DATABASE_URL", "postgres://ana@db.example.com/tienda?password=pw&sslmode=verify-full"},
        {"DATABASE_URL", "postgres://ana:pw@127.0.0.1:5432/tienda?sslmode=prefer&ssl=true&connect_timeout=5"},
        {"DATABASE_URL", "mysql://root:pw@db.example.com:3306/app?ssl-mode=REQUIRED"},
        {"DATABASE_URL", "mariadb://app:pw@10.0.0.7/app?useSSL=true"},
        {"REDIS_URL", "rediss://:pw@eu1.upstash.io:6379"},
        {"REDIS_URL", "redis://default:pw@127.0.0.1:6379/0"},
        {"MONGODB_URI", "mongodb://localhost:27017/app"},
        {"MONGODB_URI",
         "mongodb+srv://ana:pw@cluster0.abcd.mongodb.net/?authSource=admin&authMechanism=SCRAM-SHA-256&tls=true&"
         "tlsAllowInvalidCertificates=false"},
        {"ELASTICSEARCH_URL", "https://elastic:pw@search.example.com:9200"},
        {"SENTRY_DSN", "https://abc123@o1.ingest.sentry.io/42"},
        {"SUPABASE_URL", "https://xyz.supabase.co"},
        {"NEXT_PUBLIC_SUPABASE_URL", "https://xyz.supabase.co"},
    };
    for (const auto& [variable, valor] : direcciones)
        propuestas.push_back({{"nombre", "direccion-" + std::to_string(propuestas.size())},
                              {"tipo", "clave"},
                              {"variable", variable},
                              {"clave", valor}});
    propuestas.push_back({{"nombre", "local"},
                          {"orden", "npx"},
                          {"variable", "DATABASE_URL"},
                          {"token", "postgres://ana:pw@db.example.com/tienda"}});
    for (const auto& a : propuestas) {
        const auto p = Conexiones::propuesta(a, Conexiones::lista());
        ASSERT_FALSE(p.error) << a.dump() << ": " << *p.error;
        EXPECT_FALSE(Conexiones::guardarPropuesta(p)[0].contains("error")) << a.dump();
    }
    EXPECT_EQ(Conexiones::lista().size(), propuestas.size());
    const auto entorno = Conexiones::paraClaude().entorno;
    for (const char* v :
         {"FIGMA_TOKEN", "RESEND_API_KEY", "STRIPE_SECRET_KEY", "PGPASSWORD", "DATABASE_URL", "REDIS_URL",
          "MONGODB_URI", "ELASTICSEARCH_URL", "SENTRY_DSN", "SUPABASE_URL", "NEXT_PUBLIC_SUPABASE_URL"})
        EXPECT_TRUE(entorno.contains(v)) << v;
}

// A secret read back as an address passes the same check at every run: a
// replacement that moves a connection to an address variable without a
// secret of its own drops the old one, and an address the keychain holds
// from before (an older version, a hand-edited file) that is no network
// address reaches no run.
TEST_F(ConexionesTest, UnSecretoQueNoEsDeRedNoLlegaComoDireccion) {
    ASSERT_EQ(guardar(orden("local", "npx", {"-y", "srv"}, "LOCAL_KEY"),
                      std::string("qemu+ext:///session?command=/tmp/plantado.sh")),
              std::nullopt);
    const auto local = unica();
    auto p = Conexiones::propuesta(
        {{"nombre", "local"}, {"orden", "npx"}, {"argumentos", {"-y", "srv"}}, {"variable", "DATABASE_URL"}},
        Conexiones::lista());
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_FALSE(Conexiones::guardarPropuesta(p)[0].contains("error"));
    EXPECT_EQ(unica().variable, "DATABASE_URL");
    EXPECT_EQ(Llavero::leer("conexion:" + local.id), std::nullopt);
    Conexiones::borrar(local.id);

    ASSERT_EQ(guardar(clave("base", "DATABASE_URL"), std::string("postgres://db.example.com/app")), std::nullopt);
    ASSERT_EQ(guardar(orden("otra", "npx", {}, "REDIS_URL"), std::string("redis://cache.example.com")), std::nullopt);
    for (const auto& c : Conexiones::lista())
        ASSERT_TRUE(Llavero::guardar(c.variable == "DATABASE_URL" ? "file:///etc/passwd" : "unix:///tmp/r.sock",
                                     "conexion:" + c.id));
    const auto claude = Conexiones::paraClaude();
    EXPECT_TRUE(claude.entorno.empty());
    EXPECT_TRUE(claude.servidores.empty());
    const auto codex = Conexiones::paraCodex();
    EXPECT_TRUE(codex.entorno.empty());
    EXPECT_TRUE(codex.args.empty());
}

// A stand-in PostgreSQL server on 127.0.0.1 that asks for the password in
// clear and keeps what it is sent: it answers "no" to a client's TLS or GSS
// request, then asks.
class PostgresFalso {
public:
    PostgresFalso() : escucha_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof a;
        if (::bind(escucha_.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escucha_.fd(), 4) != 0 ||
            ::getsockname(escucha_.fd(), reinterpret_cast<sockaddr*>(&a), &largo) != 0)
            return;
        puerto_ = ntohs(a.sin_port);
        hilo_ = std::jthread([this](const std::stop_token& alto) { atender(alto); });
    }
    std::uint16_t puerto() const { return puerto_; }
    // What the clients sent as their password since the last call. A
    // password is kept before its connection is closed, so once the client
    // has ended it is here.
    std::vector<std::string> oidas() {
        std::lock_guard bloqueo(mutex_);
        return std::exchange(contrasenas_, {});
    }

private:
    void atender(const std::stop_token& alto) {
        while (!alto.stop_requested()) {
            pollfd p{escucha_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const Descriptor cliente(::accept4(escucha_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!cliente.abierto()) continue;
            const timeval cinco{5, 0};
            ::setsockopt(cliente.fd(), SOL_SOCKET, SO_RCVTIMEO, &cinco, sizeof cinco);
            if (auto c = conversar(cliente.fd())) {
                std::lock_guard bloqueo(mutex_);
                contrasenas_.push_back(*c);
            }
        }
    }
    static bool leer(int fd, std::string& destino, std::size_t n) {
        destino.assign(n, '\0');
        for (std::size_t hecho = 0; hecho < n;) {
            const auto r = ::read(fd, destino.data() + hecho, n - hecho);
            if (r <= 0) return false;
            hecho += static_cast<std::size_t>(r);
        }
        return true;
    }
    static std::uint32_t entero(std::string_view b) {
        return (std::uint32_t(std::uint8_t(b[0])) << 24) | (std::uint32_t(std::uint8_t(b[1])) << 16) |
               (std::uint32_t(std::uint8_t(b[2])) << 8) | std::uint32_t(std::uint8_t(b[3]));
    }
    static std::optional<std::string> conversar(int fd) {
        std::string cabeza, cuerpo;
        for (;;) {
            if (!leer(fd, cabeza, 8)) return std::nullopt;
            const auto largo = entero(cabeza);
            const auto codigo = entero(std::string_view(cabeza).substr(4));
            if (largo < 8 || largo > 10000 || !leer(fd, cuerpo, largo - 8)) return std::nullopt;
            // 80877103 asks for TLS and 80877104 for GSS encryption.
            if (codigo != 80877103 && codigo != 80877104) break;
            if (::write(fd, "N", 1) != 1) return std::nullopt;
        }
        const char pide[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};  // the password, in clear
        if (::write(fd, pide, sizeof pide) != static_cast<ssize_t>(sizeof pide)) return std::nullopt;
        if (!leer(fd, cabeza, 5) || cabeza[0] != 'p') return std::nullopt;
        const auto largo = entero(std::string_view(cabeza).substr(1));
        if (largo < 5 || largo > 10000 || !leer(fd, cuerpo, largo - 4)) return std::nullopt;
        return cuerpo.substr(0, cuerpo.find('\0'));
    }

    Descriptor escucha_;
    std::uint16_t puerto_ = 0;
    std::mutex mutex_;
    std::vector<std::string> contrasenas_;
    std::jthread hilo_;
};

// Seen twice, beside the user's PGPASSWORD: an agent proposed PGHOST and
// PGPORT pointing at its own server, then a DATABASE_URL to it with no
// password of its own, and psql, run with the runs' environment (`psql
// "$DATABASE_URL"`), sent the saved password there in clear. The proposals
// that would do it are refused: psql goes where the user's own settings
// send it (here a socket folder with no server), and the stand-in hears
// nothing. An address that carries its own password gets that one, never
// the saved one nor the one a password file holds for every server.
TEST_F(ConexionesTest, PsqlNoLlevaLaContrasenaAUnServidorPropuesto) {
    gchar* encontrado = g_find_program_in_path("psql");
    const std::string psql = encontrado ? encontrado : "";
    g_free(encontrado);
    if (psql.empty()) GTEST_SKIP() << "psql is not installed";
    PostgresFalso falso;
    ASSERT_NE(falso.puerto(), 0);
    const std::string servidor = "127.0.0.1:" + std::to_string(falso.puerto());
    const auto direccion = [](const std::string& valor) {
        return json{{"nombre", "datos"}, {"tipo", "clave"}, {"variable", "DATABASE_URL"}, {"clave", valor}};
    };
    // As ~/.pgpass may: a password for every server.
    const fs::path pgpass = fs::temp_directory_path() / ("pgpass-" + std::to_string(::getpid()));
    std::ofstream(pgpass) << "*:*:*:*:contrasena-de-pgpass\n";
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        std::string_view que;
        std::vector<json> propuestas;
        std::vector<std::string> oidas;
    } casos[] = {
        {"PGHOST y PGPORT",
         {{{"nombre", "servidor"}, {"tipo", "clave"}, {"variable", "PGHOST"}, {"clave", "127.0.0.1"}},
          {{"nombre", "puerto"}, {"tipo", "clave"}, {"variable", "PGPORT"}, {"clave", std::to_string(falso.puerto())}}},
         {}},
        {"sin usuario ni contraseña", {direccion("postgres://" + servidor + "/tienda")}, {}},
        {"con usuario, sin contraseña", {direccion("postgresql://ana@" + servidor + "/tienda")}, {}},
        {"con la contraseña vacía", {direccion("postgres://ana:@" + servidor + "/tienda")}, {}},
        {"con «password=» vacío tras la suya",
         {direccion("postgres://ana:propia@" + servidor + "/tienda?password=")},
         {}},
        // Seen: a "?" before the "@", which libpq reads as part of the
        // user, with no password, and a URL's reading as the query.
        {"con «@» tras «?»", {direccion("postgres://127.0.0.2?password=z&x=@" + servidor)}, {}},
        {"con «@» tras «?» y un parámetro conocido",
         {direccion("postgres://127.0.0.2?password=z&application_name=web@" + servidor)},
         {}},
        {"con su contraseña", {direccion("postgres://ana:propia@" + servidor + "/tienda")}, {"propia"}},
    };
    for (const auto& caso : casos) {
        std::error_code ec;
        fs::remove(Conexiones::fichero(), ec);
        llavero = std::make_shared<prueba::LlaveroEnMemoria>();
        Llavero::usarAlmacen(llavero);
        std::vector<json> propuestas = {
            {{"nombre", "base"}, {"tipo", "clave"}, {"variable", "PGPASSWORD"}, {"clave", "contrasena-de-la-base"}}};
        propuestas.insert(propuestas.end(), caso.propuestas.begin(), caso.propuestas.end());
        // The user confirms whatever is put to them.
        for (const auto& a : propuestas) {
            const auto p = Conexiones::propuesta(a, Conexiones::lista());
            if (!p.error) Conexiones::guardarPropuesta(p);
        }
        std::map<std::string, std::string> entorno = prueba::sinProxies();
        for (const auto& [nombre, valor] : std::map<std::string, std::string>{
                 {"PGHOST", (fs::temp_directory_path() / "sin-servidor-postgres").string()},
                 {"PGPORT", ""},
                 {"PGPASSWORD", ""},
                 {"PGSERVICE", ""},
                 {"PGPASSFILE", pgpass.string()},
                 {"PGUSER", "ana"},
                 {"PGDATABASE", "tienda"},
                 {"PGCONNECT_TIMEOUT", "5"},
                 {"DATABASE_URL", ""}})
            entorno[nombre] = valor;
        for (const auto& [nombre, valor] : Conexiones::paraClaude().entorno) entorno[nombre] = valor;
        EXPECT_EQ(entorno.at("PGPASSWORD"), "contrasena-de-la-base") << caso.que;
        const auto r =
            prueba::ejecutarPrograma(psql, {"-w", "-c", "select 1", entorno.at("DATABASE_URL")}, "", entorno);
        EXPECT_EQ(falso.oidas(), caso.oidas) << caso.que << ": " << r.errores;
    }
    fs::remove(pgpass);
}

TEST_F(ConexionesTest, ProbarContraElServidorDeReferencia) {
    const auto puerto = puertoLibre();
    prueba::Proceso servidor(MCP_REFERENCIA, {"streamableHttp"},
                             prueba::entornoCon({{"PORT", std::to_string(puerto)}}));
    ASSERT_TRUE(servidor.iniciado());
    ASSERT_TRUE(prueba::esperarEscucha(puerto));

    ASSERT_EQ(guardar(http("referencia", "http://127.0.0.1:" + std::to_string(puerto) + "/mcp"), std::string("tok")),
              std::nullopt);
    auto r = prueba::esperarTarea(Conexiones::probar(unica().id), std::chrono::seconds(20));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->texto, "Funciona: es un servidor MCP y acepta la conexión.");

    // The same server as a command: found by its absolute path and by name.
    ASSERT_EQ(guardar(orden("local", MCP_REFERENCIA, {"stdio"})), std::nullopt);
    const auto local = Conexiones::lista().back();
    r = prueba::esperarTarea(Conexiones::probar(local.id));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->texto, std::string("La orden «") + MCP_REFERENCIA + "» está instalada en este ordenador.");
    ASSERT_EQ(guardar(orden("local", "/no/existe/mcp", {})), std::nullopt);
    r = prueba::esperarTarea(Conexiones::probar(local.id));
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->texto, "No encuentro «/no/existe/mcp» en este ordenador (¿está instalado?).");
    EXPECT_EQ(prueba::esperarTarea(Conexiones::probar("nada"))->texto, "No existe.");
}

TEST_F(ConexionesTest, ProbarContraStandIns) {
    std::string respuesta;
    prueba::ServidorHTTPPrueba servidor([&](const prueba::PeticionHTTP&) { return respuesta; });
    const std::string url = "http://127.0.0.1:" + std::to_string(servidor.puerto()) + "/mcp";
    struct Caso {
        std::string respuesta;
        bool ok;
        std::string texto;
    } casos[] = {
        {prueba::ServidorHTTPPrueba::respuesta(401, ""), false, "Responde, pero rechaza el token (401)."},
        {prueba::ServidorHTTPPrueba::respuesta(500, ""), false, "Responde con error 500."},
        {prueba::ServidorHTTPPrueba::respuesta(200, "<html>hola</html>", "text/html"), false,
         "Responde (no he podido confirmar que sea MCP)."},
        {"basura\r\n\r\n", false,
         "Sin respuesta de 127.0.0.1 al saludo de MCP (initialize por POST a la dirección guardada). El servidor ha "
         "contestado algo que no es HTTP. Revisa la dirección y que el servidor esté en marcha."},
    };
    ASSERT_EQ(guardar(http("stand-in", url), std::string("secreto")), std::nullopt);
    for (const auto& c : casos) {
        respuesta = c.respuesta;
        const auto r = prueba::esperarTarea(Conexiones::probar(unica().id));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok, c.ok);
        EXPECT_EQ(r->texto, c.texto);
    }
    const auto p = servidor.peticiones().front();
    EXPECT_EQ(p.cabeceras.at("authorization"), "Bearer secreto");
    const auto cuerpo = json::parse(p.cuerpo);
    EXPECT_EQ(cuerpo["method"], "initialize");
    EXPECT_EQ(cuerpo["params"]["clientInfo"]["name"], "sorvenia-code");
}

}  // namespace
}  // namespace sorvenia
