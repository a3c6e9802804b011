// The user's own connections: validation and storage (the file never holds a
// secret), what claude and codex runs get from them, proposals from agents,
// and the connection test against the official SDK's reference MCP server
// (over HTTP and as a command) and stand-ins that reject or are not MCP.
#include "puertos_prueba.h"
#include "integraciones/conexiones.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "servicio_local_prueba.h"
#include "proceso.h"
#include "aislado.h"
#include "esperar_bucle.h"
#include "cuenta/llavero.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"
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
        " Ponle el nombre del servicio seguido de lo que guarda (_API_KEY, _TOKEN, _SECRET, _URL…), como "
        "«STRIPE_SECRET_KEY».";
    const auto variableRechazada = [&](const std::string& v) {
        return "La variable «" + v + "» no se puede usar: cambia cómo funcionan tu IA o los programas que lanza." +
               comoNombrarla;
    };
    const auto variableSinForma = [&](const std::string& v) {
        return "La variable «" + v +
               "» no se puede usar: su nombre no dice que guarde una clave, un identificador ni la dirección de un "
               "servicio." +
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
    // Ordinary names of service keys keep working.
    for (const std::string& v :
         std::vector<std::string>{"STRIPE_SECRET_KEY", "SUPABASE_URL", "DATABASE_URL", "FIGMA_TOKEN", "RESEND_API_KEY",
                                  "API_KEY", "GITHUB_TOKEN", "NEXT_PUBLIC_SUPABASE_ANON_KEY", "ELEVENLABS_API_KEY",
                                  "LANGCHAIN_API_KEY", "AWS_SECRET_ACCESS_KEY", std::string(47, 'K') + "_KEY"}) {
        EXPECT_EQ(guardar(clave("ok", v), std::string("s")), std::nullopt) << v;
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
              "_SECRET, _URL…), como «STRIPE_SECRET_KEY».");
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
