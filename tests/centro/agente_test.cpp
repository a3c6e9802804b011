// The agent runner against a stand-in agent that records its command line,
// environment, working folder and standard input, and replays scripted
// output lines.
#include "centro/agente.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "agente_prueba.h"
#include "aislado.h"
#include "ayuda.h"
#include "centro/agente_orden.h"
#include "centro/modo_agente.h"
#include "comun/conexion_tarvel.h"
#include "ias/modelos.h"
#include "aplicaciones/publicar_vps_lanzador.h"
#include "otra_cuenta.h"
#include "plataforma/carpetas.h"
#include "plataforma/matar.h"
#include "plataforma/preferencias.h"

namespace sorvenia::Agente {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using E = EventoAgente;

// A fixed 32-character token, so the tests can find it where it belongs and prove it absent
// elsewhere; the hub address carries it as the segment after /mcp/.
const std::string token = "0123456789abcdef0123456789abcdef";
const std::string url = "http://127.0.0.1:39847/mcp/" + token + "/clave-1";
// codex gets the address without the token on its command line, which every
// local user can read; the token goes in its environment.
const std::string urlCodex = "mcp_servers.tarvel.url=\"http://127.0.0.1:39847/mcp/clave-1\"";
// The config flag telling codex which environment variable holds the token.
const std::string portador = "mcp_servers.tarvel.bearer_token_env_var=\"SORVENIA_TARVEL_TOKEN\"";
// Every codex run approves the application's own tools beforehand.
const std::string aprobar = "mcp_servers.tarvel.default_tools_approval_mode=\"approve\"";

// Outcome of one run: estado starts as a failure until the run reports, and eventos holds
// everything the run emitted, in order.
struct Corrida {
    Resultado<std::int32_t> estado = Fallo{};
    std::vector<E> eventos;
    Json grabado;  // what the stand-in recorded; null when it did not run
};

// The recorder writes its record here: arguments, working folder, standard input, environment,
// folder modes, the work folder's listing and its pids.
fs::path grabacion() { return prueba::raizAislada() / "grabacion.json"; }

// An IA of the given type named Agente whose path is the recording binary by default; resetting
// the path makes it count as not installed, as one test does.
IA agente(IA::Tipo tipo, std::optional<std::string> ruta = std::string(AGENTE_GRABADOR)) {
    return IA{tipo, "Agente", "", std::move(ruta), true};
}

// A request to the given agent with the fixed hub address and no session, conversation, app or
// VPS.
PeticionAgente peticion(IA::Tipo tipo, std::string texto = "Haz una landing") {
    PeticionAgente p;
    p.ia = agente(tipo);
    p.peticion = std::move(texto);
    p.mcpURL = url;
    return p;
}

// The stand-in prints `lineas`, writes `errores` to its standard error and
// exits with `estado`.
Corrida correr(PeticionAgente p, const std::vector<std::string>& lineas = {}, int estado = 0,
               const std::string& errores = {}) {
    // The old record goes first, so a run that never starts the agent leaves grabado null, which
    // the refusal tests check.
    fs::remove(grabacion());
    const fs::path guion = prueba::raizAislada() / "guion.txt";
    std::ofstream salida(guion);
    for (const auto& l : lineas) salida << l << '\n';
    salida.close();
    // These variables reach the recorder through the inherited environment: where to record, which
    // lines to print, which exit code to use and what to write to standard error.
    setenv("SORVENIA_GRABACION", grabacion().c_str(), 1);
    setenv("SORVENIA_GUION", guion.c_str(), 1);
    setenv("SORVENIA_ESTADO", std::to_string(estado).c_str(), 1);
    setenv("SORVENIA_ERRORES", errores.c_str(), 1);
    Corrida c;
    // Shared ownership keeps the vector valid however lanzar stores the callback.
    auto eventos = std::make_shared<std::vector<E>>();
    // esperarEnBucle runs the launched task to its end; its value is the exit status or the launch
    // failure.
    c.estado = esperarEnBucle(lanzar(std::move(p), {}, [eventos](E e) { eventos->push_back(std::move(e)); }));
    c.eventos = *eventos;
    // Parsing only when the file exists keeps grabado null for runs that never started.
    if (std::ifstream g(grabacion()); g) c.grabado = Json::parse(g);
    return c;
}

std::vector<std::string> argv(const Corrida& c) { return c.grabado.at("argv").get<std::vector<std::string>>(); }

// Every run must leave the isolated runtime folder empty: work folders go with their run, and
// TearDown checks it.
bool runtimeVacio() { return fs::is_empty(prueba::runtimeAislado()); }

// The design-mode system text: the test brief, a blank line, then the agent mode text.
std::string sistemaDeDiseno() { return prueba::encargoDePrueba + "\n\n" + textoModoAgente(); }

// Mirrors claude's sessions folder name for a working folder. weakly_canonical is needed because
// the run removes its work folder before the expected path is built, and canonical would throw on
// a missing path.
std::string sesionesDe(const fs::path& carpeta) {
    std::string nombre;
    for (char c : fs::weakly_canonical(carpeta).string())
        nombre += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return (ConexionTarvel::casa() / ".claude" / "projects" / nombre).string();
}

// Appends --allowedTools followed by each tool as its own argument.
std::vector<std::string> conAllowed(std::vector<std::string> base, const std::vector<std::string>& tools) {
    base.push_back("--allowedTools");
    base.insert(base.end(), tools.begin(), tools.end());
    return base;
}

// The arguments every claude run starts with, in this order; the MCP configuration sits in the
// work folder and the system text goes in through --append-system-prompt.
std::vector<std::string> baseClaude(const fs::path& cwd, const std::string& esfuerzo, const std::string& sistema) {
    return {"-p",
            "--effort",
            esfuerzo,
            "--output-format",
            "stream-json",
            "--include-partial-messages",
            "--verbose",
            "--mcp-config",
            (cwd / "mcp.json").string(),
            "--strict-mcp-config",
            "--setting-sources",
            "project,local",
            "--append-system-prompt",
            sistema};
}

// Canonical path of the isolated skills folder, as both the links and the --add-dir arguments name
// it.
const std::string skills() { return fs::canonical(prueba::recursosAislados() / "skills").string(); }

// SetUp clears both stored models, so no --model or -m appears, turns video mode off and keeps the
// recorder from hanging; TearDown fails any test that left a work folder behind.
class Agente : public ::testing::Test {
protected:
    void SetUp() override {
        IAsLocales::fijarModelo("claude", "");
        IAsLocales::fijarModelo("codex", "");
        Preferencias::estandar().fijarBooleano("videosIA", false);
        unsetenv("SORVENIA_CUELGA");
    }
    void TearDown() override { EXPECT_TRUE(runtimeVacio()) << "a work folder was left behind"; }
};

// The non-JSON line between the others gives no event, and the session appears twice, once from
// init and once from the result.
TEST_F(Agente, ClaudeDeDisenoLineaCompletaYEventos) {
    const std::vector<std::string> lineas = {
        R"({"type":"system","subtype":"init","session_id":"s-1"})",
        R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Monto la cabecera"}}})",
        "no es json",
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"mcp__tarvel__ver_tarvel","input":{}}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1"}]}})",
        R"({"type":"result","session_id":"s-1","result":"Hecho."})"};
    const auto c = correr(peticion(IA::Tipo::claude), lineas);
    ASSERT_TRUE(c.estado.ok()) << c.estado.fallo().mensaje;
    EXPECT_EQ(*c.estado, 0);
    ASSERT_TRUE(c.grabado.is_object());
    const fs::path cwd = c.grabado.at("cwd").get<std::string>();

    // A design run: the base arguments, the standard tools, then --add-dir for the skills and,
    // last, the sessions folder.
    auto esperado = conAllowed(baseClaude(cwd, "high", sistemaDeDiseno()), herramientasEstandar);
    esperado.insert(esperado.end(), {"--add-dir", skills(), "--add-dir", sesionesDe(cwd)});
    EXPECT_EQ(argv(c), esperado);
    EXPECT_EQ(c.grabado.at("entrada"), "Haz una landing");
    // claude runs get MAX_MCP_OUTPUT_TOKENS set to 60000.
    EXPECT_EQ(c.grabado.at("entorno").at("MAX_MCP_OUTPUT_TOKENS"), "60000");

    // The work folder: private, in the private runtime folder, with the brief
    // and the skills, and the MCP configuration readable only by the user.
    EXPECT_EQ(cwd.parent_path(), prueba::runtimeAislado());
    // Modes are taken by the recorder while it runs, before the work folder is removed.
    EXPECT_EQ(c.grabado.at("modoCarpeta"), 0700);
    EXPECT_EQ(c.grabado.at("modoMcp"), 0600);
    EXPECT_EQ(Json::parse(c.grabado.at("mcp").get<std::string>()),
              (Json{{"mcpServers", {{"tarvel", {{"type", "http"}, {"url", url}}}}}}));
    // The listing shows links as "name -> target", so this also checks where the skills link
    // points.
    for (const std::string& f : std::vector<std::string>{"CLAUDE.md", "AGENTS.md", "GEMINI.md", "mcp.json", ".claude",
                                                         "skills -> " + skills()})
        EXPECT_NE(std::ranges::find(c.grabado.at("ficheros"), Json(f)), c.grabado.at("ficheros").end()) << f;
    // The work folder is gone once the run returns.
    EXPECT_FALSE(fs::exists(cwd));
    EXPECT_TRUE(fs::is_directory(esperado.back()));  // the sessions folder stays

    EXPECT_EQ(c.eventos, (std::vector<E>{E{E::Sesion{"s-1"}}, E{E::Texto{"Monto la cabecera"}},
                                         E{E::Paso{"t1", "mcp__tarvel__ver_tarvel", Json::object(), std::nullopt}},
                                         E{E::PasoHecho{"t1", false}}, E{E::Sesion{"s-1"}}, E{E::Fin{"Hecho."}}}));
}

// With a model stored, --model and its value come right after -p and before --effort, which pushes
// the system text to index 15 and puts --resume and the session just after it, ahead of
// --allowedTools.
TEST_F(Agente, ClaudeReanudaConModeloYEsfuerzo) {
    IAsLocales::fijarModelo("claude", "claude-opus-4");
    auto p = peticion(IA::Tipo::claude);
    p.sesion = "s-9";
    p.esfuerzo = "medium";
    const auto c = correr(p);
    ASSERT_TRUE(c.estado.ok());
    const auto a = argv(c);
    ASSERT_GE(a.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 5),
              (std::vector<std::string>{"-p", "--model", "claude-opus-4", "--effort", "medium"}));
    EXPECT_EQ(a[15], sistemaDeDiseno());
    EXPECT_EQ(std::vector<std::string>(a.begin() + 16, a.begin() + 19),
              (std::vector<std::string>{"--resume", "s-9", "--allowedTools"}));
}

// A conversation's runs work in one folder per tool, kept between runs (a
// claude that finds sessions by working folder finds the last one there),
// private, and without the run's MCP configuration once the run is over.
TEST_F(Agente, UnaConversacionTrabajaSiempreEnSuCarpeta) {
    auto p = peticion(IA::Tipo::claude);
    p.conversacion = "diseno:d-1";
    const auto primera = correr(p);
    ASSERT_TRUE(primera.estado.ok() && primera.grabado.is_object());
    const fs::path carpeta = primera.grabado.at("cwd").get<std::string>();
    // The folder comes from carpetaDeConversacion(type, conversation id) and sits in the cache
    // folder's conversaciones.
    EXPECT_EQ(carpeta, carpetaDeConversacion(IA::Tipo::claude, "diseno:d-1"));
    EXPECT_EQ(carpeta.parent_path(), Carpetas::cache() / "conversaciones");
    EXPECT_EQ(primera.grabado.at("modoCarpeta"), 0700);
    EXPECT_EQ(primera.grabado.at("modoMcp"), 0600);
    // The MCP configuration (it names the hub's token) is the run's own,
    // in a folder that goes with the run, never in the shared one.
    const auto delPrimero = argv(primera);
    // The --mcp-config path lies in a work folder inside the isolated runtime folder, two levels
    // below it, not in the conversation folder.
    const auto mcp = std::ranges::find(delPrimero, "--mcp-config");
    ASSERT_NE(mcp, delPrimero.end());
    EXPECT_EQ(fs::path(*std::next(mcp)).parent_path().parent_path(), prueba::runtimeAislado());
    ASSERT_TRUE(fs::is_directory(carpeta));
    // After the run the conversation folder keeps the brief but not the MCP configuration.
    EXPECT_FALSE(fs::exists(carpeta / "mcp.json"));
    EXPECT_TRUE(fs::exists(carpeta / "CLAUDE.md"));

    // A second run with a session resumes in the same folder.
    p.sesion = "s-1";
    const auto segunda = correr(p);
    ASSERT_TRUE(segunda.grabado.is_object());
    EXPECT_EQ(segunda.grabado.at("cwd"), carpeta.string());
    const auto argumentos = argv(segunda);
    EXPECT_NE(std::ranges::find(argumentos, "--resume"), argumentos.end());

    // Another tool, another design, or none: another folder.
    auto codex = peticion(IA::Tipo::codex);
    codex.conversacion = "diseno:d-1";
    auto otra = peticion(IA::Tipo::claude);
    otra.conversacion = "diseno:d-2";
    // The same id under codex, another id, or no conversation: each gets a folder other than the
    // first one.
    for (const auto& q : {codex, otra, peticion(IA::Tipo::claude)}) {
        const auto c = correr(q);
        ASSERT_TRUE(c.grabado.is_object());
        EXPECT_NE(c.grabado.at("cwd"), carpeta.string());
    }
    // An app run stays in its project.
    auto app = peticion(IA::Tipo::claude);
    app.conversacion = "diseno:d-1";
    // An app target overrides the conversation: the run works in the canonical project folder.
    app.app = DestinoApp{prueba::raizAislada() / "proyecto", "inicio", false, std::nullopt};
    fs::create_directories(app.app->carpeta);
    const auto enApp = correr(app);
    ASSERT_TRUE(enApp.grabado.is_object());
    EXPECT_EQ(fs::path(enApp.grabado.at("cwd").get<std::string>()), fs::canonical(app.app->carpeta));
    // The conversations folder sits in the cache, outside the runtime folder TearDown checks, so
    // the test removes it itself.
    fs::remove_all(carpeta.parent_path());
}

// A failed exit ends with an event that says why, in a sentence; a session
// the agent could not find is marked so that it is not asked for again.
TEST_F(Agente, UnaSalidaConErrorDiceElMotivo) {
    auto p = peticion(IA::Tipo::claude);
    p.sesion = "s-7";
    // Exit 1 with the missing-conversation line while resuming session s-7.
    const auto perdida = correr(p, {}, 1, "No conversation found with session ID: s-7\n");
    ASSERT_TRUE(perdida.estado.ok());
    EXPECT_EQ(*perdida.estado, 1);
    ASSERT_FALSE(perdida.eventos.empty());
    // The last event is the Salida, and its text uses the IA's own name, Agente.
    const auto* salida = std::get_if<E::Salida>(&perdida.eventos.back().valor);
    ASSERT_NE(salida, nullptr);
    EXPECT_TRUE(salida->sinSesion);
    EXPECT_EQ(salida->motivo, "Agente no ha encontrado la conversación anterior de este chat y no ha contestado. "
                              "Vuelve a enviar el mensaje: empezará una conversación nueva.");

    // A clean exit that still wrote to standard error gives no Salida: the error text only matters
    // on failure.
    const auto bien = correr(peticion(IA::Tipo::claude), {R"({"type":"result","session_id":"s","result":"ok"})"}, 0,
                             "un aviso cualquiera\n");
    ASSERT_TRUE(bien.estado.ok());
    for (const auto& e : bien.eventos) EXPECT_FALSE(std::holds_alternative<E::Salida>(e.valor));
}

TEST_F(Agente, ClaudeEnUnaApp) {
    const fs::path app = prueba::raizAislada() / "Sites" / "mi app";
    // The project has a .claude folder holding a link to a path that does not exist.
    fs::create_directories(app / ".claude");
    fs::create_directory_symlink("/no/existe", app / ".claude" / "skills");  // stale link: replaced
    auto p = peticion(IA::Tipo::claude);
    p.app = DestinoApp{app, "diseño", true, std::nullopt};
    // With both an app and a VPS set, the app decides: no VPS launcher is made.
    p.vps = DestinoVPS{"tarvel-vps-3", "/tmp"};  // the app wins
    p.sesion = "s-2";
    const auto c = correr(p);
    ASSERT_TRUE(c.estado.ok());
    EXPECT_EQ(c.grabado.at("cwd"), app.string());
    // Argument 8 is the --mcp-config value (no model here), whose folder is the run's own work
    // folder, separate from the project.
    const fs::path trabajo = fs::path(argv(c).at(8)).parent_path();
    auto esperado = baseClaude(trabajo, "high", sistemaDeDiseno());
    // In an app, --resume and the session follow the base arguments, then --plugin-dir with the
    // superpowers plugin, then the tools, then --add-dir for the skills, the project and its
    // sessions folder.
    esperado.insert(esperado.end(), {"--resume", "s-2", "--plugin-dir",
                                     (fs::canonical(prueba::recursosAislados()) / "plugins" / "superpowers").string()});
    esperado = conAllowed(esperado, herramientasEstandar);
    esperado.insert(esperado.end(), {"--add-dir", skills(), "--add-dir", app.string(), "--add-dir", sesionesDe(app)});
    EXPECT_EQ(argv(c), esperado);
    // The app brief goes after the request, separated by a blank line.
    EXPECT_EQ(c.grabado.at("entrada"), "Haz una landing\n\n" + encargoApp(*p.app));
    EXPECT_EQ(fs::read_symlink(app / ".claude" / "skills"), skills());
    EXPECT_FALSE(fs::exists(PublicarVPS::raiz() / "ssh" / "bin" / "tarvel-vps-3"));
    EXPECT_FALSE(fs::exists(trabajo));
}

// The user's own project skills in a real folder survive a run.
TEST_F(Agente, ClaudeEnUnaAppRespetaSusPropiasSkills) {
    const fs::path app = prueba::raizAislada() / "Sites" / "con-skills";
    // Here .claude/skills is a real folder holding the user's own skill.
    fs::create_directories(app / ".claude" / "skills" / "mine");
    std::ofstream(app / ".claude" / "skills" / "mine" / "SKILL.md") << "mía";
    auto p = peticion(IA::Tipo::claude);
    p.app = DestinoApp{app, "", false, std::nullopt};
    ASSERT_TRUE(correr(p).estado.ok());
    // A real skills folder is left in place, not swapped for the link, and its file keeps its
    // content.
    EXPECT_FALSE(fs::is_symlink(app / ".claude" / "skills"));
    std::ifstream propia(app / ".claude" / "skills" / "mine" / "SKILL.md");
    std::string texto;
    std::getline(propia, texto);
    EXPECT_EQ(texto, "mía");
}

// A VPS run: the ssh command naming the config and alias is rewritten to the launcher's path, both
// in the request and in the caller's own system text, which replaces the design text.
TEST_F(Agente, ClaudeEnUnVpsSoloConElLanzador) {
    const std::string directo = "ssh -F " + (PublicarVPS::raiz() / "ssh" / "config").string() + " tarvel-vps-7";
    auto p = peticion(IA::Tipo::claude, "Mira el disco con " + directo + " df -h");
    p.vps = DestinoVPS{"tarvel-vps-7", prueba::raizAislada()};
    p.sistemaPropio = "Administra el VPS. Entra con " + directo + ".";
    p.esfuerzo = "medium";
    const auto c = correr(p);
    ASSERT_TRUE(c.estado.ok()) << c.estado.fallo().mensaje;
    // The launcher lives in <publish root>/ssh/bin/<alias> and is 0700.
    const std::string lanzador = (PublicarVPS::raiz() / "ssh" / "bin" / "tarvel-vps-7").string();
    struct stat datos {};
    ASSERT_EQ(stat(lanzador.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 07777, 0700u);

    const fs::path cwd = c.grabado.at("cwd").get<std::string>();
    // Allowed: the hub's tools, Bash only through the launcher, and skills; then the explicit deny
    // list and --add-dir for the skills, the VPS target's folder and the sessions folder.
    auto esperado = conAllowed(baseClaude(cwd, "medium", "Administra el VPS. Entra con " + lanzador + "."),
                               {"mcp__tarvel", "Bash(" + lanzador + ":*)", "Skill"});
    esperado.insert(esperado.end(),
                    {"--disallowedTools", "Edit", "Write", "NotebookEdit", "Task", "WebSearch", "WebFetch", "--add-dir",
                     skills(), "--add-dir", prueba::raizAislada().string(), "--add-dir", sesionesDe(cwd)});
    EXPECT_EQ(argv(c), esperado);
    // The request gets a note naming the launcher as the only command, after a blank line.
    EXPECT_EQ(c.grabado.at("entrada"), "Mira el disco con " + lanzador +
                                           " df -h\n\n[Acceso al servidor: la ÚNICA orden es `" + lanzador +
                                           " '<orden en el servidor>'` (es ssh a ese VPS ya configurado). "
                                           "`ssh` directo, `scp` y cualquier "
                                           "otra orden en este ordenador están bloqueados.]");
}

TEST_F(Agente, ClaudeEnUnVpsConAliasMaloNoArranca) {
    auto p = peticion(IA::Tipo::claude);
    // An alias with a shell separator is refused before any launch: the failure message comes back
    // and nothing is recorded.
    p.vps = DestinoVPS{"tarvel-vps-1; rm -rf ~", "/tmp"};
    const auto c = correr(p);
    ASSERT_FALSE(c.estado.ok());
    EXPECT_EQ(c.estado.fallo().mensaje, "Servidor no válido.");
    EXPECT_TRUE(c.grabado.is_null());
}

TEST_F(Agente, ClaudeEnModoVideo) {
    // Video mode creates the Sorvenia Tarvel folder inside the videos folder and adds it between
    // the skills and sessions --add-dir pairs.
    Preferencias::estandar().fijarBooleano("videosIA", true);
    const auto c = correr(peticion(IA::Tipo::claude));
    ASSERT_TRUE(c.estado.ok());
    const fs::path videos = Carpetas::videos() / "Sorvenia Tarvel";
    EXPECT_TRUE(fs::is_directory(videos));
    const auto a = argv(c);
    // The last six arguments are the three --add-dir pairs.
    const std::vector<std::string> cola(a.end() - 6, a.end());
    EXPECT_EQ(cola, (std::vector<std::string>{"--add-dir", skills(), "--add-dir", videos.string(), "--add-dir",
                                              sesionesDe(c.grabado.at("cwd").get<std::string>())}));
    // No stored service keys: only the video note.
    EXPECT_EQ(c.grabado.at("entrada"), "Haz una landing\n\n[MODO VÍDEO ACTIVADO: trabaja los vídeos en " +
                                           videos.string() + "/<nombre-del-proyecto>.]");
}

// A codex run whose own lines never end it: the runner adds an empty end after the process exits
// and, for exit 3 with nothing on standard error, a Salida saying so.
TEST_F(Agente, CodexDeDisenoYSuFinPropio) {
    const std::vector<std::string> lineas = {
        R"({"type":"thread.started","thread_id":"th-1"})",
        R"({"type":"item.started","item":{"id":"i1","type":"mcp_tool_call","server":"tarvel","tool":"ver_tarvel","arguments":{}}})",
        R"({"type":"item.completed","item":{"id":"i1","type":"mcp_tool_call","status":"completed"}})",
        R"({"type":"item.completed","item":{"id":"i2","type":"agent_message","text":"Listo"}})"};
    auto p = peticion(IA::Tipo::codex);
    p.vps = DestinoVPS{"tarvel-vps-2", "/tmp"};  // codex works on a VPS as on a design
    const auto c = correr(p, lineas, 3);
    ASSERT_TRUE(c.estado.ok());
    EXPECT_EQ(*c.estado, 3);
    const std::string cwd = c.grabado.at("cwd").get<std::string>();
    // A fresh codex run uses exec with a read-only sandbox in the work folder, the hub address
    // without its token, tool approval and the token's variable name.
    EXPECT_EQ(argv(c), (std::vector<std::string>{"exec", "--json", "--skip-git-repo-check", "-s", "read-only", "-C",
                                                 cwd, "-c", urlCodex, "-c", aprobar, "-c", portador}));
    // codex gets no system-text flag, so the design text leads its standard input, a blank line
    // before the request.
    EXPECT_EQ(c.grabado.at("entrada"), sistemaDeDiseno() + "\n\nHaz una landing");
    // MAX_MCP_OUTPUT_TOKENS is for claude only; codex gets the token in SORVENIA_TARVEL_TOKEN
    // instead.
    EXPECT_FALSE(c.grabado.at("entorno").contains("MAX_MCP_OUTPUT_TOKENS"));
    EXPECT_EQ(c.grabado.at("entorno").value("SORVENIA_TARVEL_TOKEN", ""), token);
    // codex makes no VPS launcher.
    EXPECT_FALSE(fs::exists(PublicarVPS::raiz() / "ssh" / "bin" / "tarvel-vps-2"));
    EXPECT_EQ(c.eventos, (std::vector<E>{E{E::Sesion{"th-1"}},
                                         E{E::Paso{"i1", "mcp__tarvel__ver_tarvel", Json::object(), std::nullopt}},
                                         E{E::PasoHecho{"i1", false}}, E{E::Texto{"Listo\n"}}, E{E::Fin{""}},
                                         E{E::Salida{"Agente ha terminado con el código 3 sin explicar el motivo.",
                                                     false}}}));
}

// Resuming uses exec resume <id> with neither a sandbox nor -C; the stored model adds -m.
TEST_F(Agente, CodexReanudaSalvoEnUnaApp) {
    IAsLocales::fijarModelo("codex", "gpt-5");

    auto p = peticion(IA::Tipo::codex);
    p.sesion = "th-7";
    p.vps = DestinoVPS{"tarvel-vps-2", "/tmp"};  // plays no part for codex
    p.esfuerzo = "medium";
    const auto reanuda = correr(p);
    ASSERT_TRUE(reanuda.estado.ok());
    EXPECT_EQ(argv(reanuda), (std::vector<std::string>{"exec", "resume", "th-7", "--json", "--skip-git-repo-check",
                                                       "-m", "gpt-5", "-c", urlCodex, "-c", aprobar, "-c", portador}));
    EXPECT_EQ(reanuda.grabado.at("entrada"), sistemaDeDiseno() + "\n\nHaz una landing");

    const fs::path app = prueba::raizAislada() / "Sites" / "codex-app";
    fs::create_directories(app);
    // In an app the stored session is not resumed: a fresh exec with a workspace-write sandbox in
    // the project folder, and the app brief after the request.
    p.vps.reset();
    p.app = DestinoApp{app, "", false, "Es para iOS."};
    const auto enApp = correr(p);
    ASSERT_TRUE(enApp.estado.ok());
    EXPECT_EQ(argv(enApp),
              (std::vector<std::string>{"exec", "--json", "--skip-git-repo-check", "-s", "workspace-write", "-C",
                                        app.string(), "-m", "gpt-5", "-c", urlCodex, "-c", aprobar, "-c", portador}));
    EXPECT_EQ(enApp.grabado.at("cwd"), app.string());
    EXPECT_EQ(enApp.grabado.at("entrada"), sistemaDeDiseno() + "\n\nHaz una landing\n\n" + encargoApp(*p.app));
}

// Three refusals: no path gives sin_ruta, a gemini IA gives no_agente with the IA's name in the
// message, and a path that does not exist fails with some code. None of them emits an event or
// leaves a work folder.
TEST_F(Agente, NoArrancaSinRutaNiConGeminiYNoDejaNada) {
    auto sinRuta = peticion(IA::Tipo::claude);
    sinRuta.ia.ruta.reset();
    auto gemini = peticion(IA::Tipo::gemini);
    gemini.ia.nombre = "Gemini";
    auto roto = peticion(IA::Tipo::codex);
    roto.ia.ruta = (prueba::raizAislada() / "no-existe").string();
    const struct {
        PeticionAgente p;
        std::string codigo;
        std::string mensaje;
    } casos[] = {{sinRuta, "sin_ruta", "Esta IA no está instalada."},
                 {gemini, "no_agente", "Gemini aún no puede trabajar en el tarvel."},
                 {roto, "", ""}};
    for (const auto& caso : casos) {
        const auto c = correr(caso.p);
        ASSERT_FALSE(c.estado.ok()) << caso.codigo;
        // The missing path's failure is checked only as a failure, not by its code or message.
        if (!caso.codigo.empty()) {
            EXPECT_EQ(c.estado.fallo().codigo, caso.codigo);
            EXPECT_EQ(c.estado.fallo().mensaje, caso.mensaje);
        }
        EXPECT_TRUE(c.eventos.empty()) << caso.codigo;
        EXPECT_TRUE(runtimeVacio()) << caso.codigo;
    }
}

// Stopping a run, by the caller's handle or by cancelling its task, ends the
// agent's whole process group, and the run still returns.
TEST_F(Agente, ParadaYCancelacionMatanElGrupoEntero) {
    // Runs once stopped through the handle and once by cancelling the task.
    for (const bool cancelar : {false, true}) {
        fs::remove(grabacion());
        setenv("SORVENIA_GRABACION", grabacion().c_str(), 1);
        unsetenv("SORVENIA_GUION");
        // With SORVENIA_CUELGA set the recorder keeps running until stopped and records a
        // grandchild's pid; with SORVENIA_GUION unset it prints nothing.
        setenv("SORVENIA_CUELGA", "1", 1);
        // lanzar's second argument hands over the process handle, kept in a shared cell the test
        // reads once it is set.
        auto proceso = std::make_shared<std::shared_ptr<Proceso>>();
        auto enCurso = prueba::lanzarPrueba(lanzar(
            peticion(IA::Tipo::claude), [proceso](std::shared_ptr<Proceso> p) { *proceso = std::move(p); }, [](E) {}));
        // The record appears once the recorder is up, with its pid, its process group and the
        // grandchild's pid.
        ASSERT_TRUE(prueba::iterarHasta([] { return fs::exists(grabacion()); }, 20));
        ASSERT_TRUE(*proceso);
        const Json g = Json::parse(std::ifstream(grabacion()));
        const pid_t hijo = g.at("pid"), nieto = g.at("nieto");
        // The agent leads its own process group, so one signal to the group reaches the
        // grandchild.
        EXPECT_EQ(g.at("pgid"), hijo);
        ASSERT_TRUE(prueba::vivo(nieto));
        if (cancelar)
            enCurso.tarea.cancelar();
        else Hijos::matar(*proceso);
        // The run returns even when stopped, with SIGTERM as its status.
        ASSERT_TRUE(enCurso.esperar(20)) << cancelar;
        ASSERT_TRUE(enCurso.resultado->value().ok());
        EXPECT_EQ(enCurso.resultado->value().operator*(), SIGTERM);
        // The grandchild dies with the group.
        EXPECT_TRUE(prueba::iterarHasta([nieto] { return !prueba::vivo(nieto); }, 10)) << cancelar;
        EXPECT_TRUE(runtimeVacio());
    }
    unsetenv("SORVENIA_CUELGA");
}

// The user's connections reach claude: their servers (the application's own
// "tarvel" wins over one of that name), tools, environment and prompt text;
// the customer's service keys only in video mode, by name in the prompt,
// and the video tool's copy first in that mode's PATH.
TEST(OrdenAgente, ConexionesYClavesDelCliente) {
    const fs::path trabajo = prueba::raizAislada() / "orden";
    fs::create_directories(trabajo);
    Alrededor a;
    a.trabajo = trabajo;
    a.sistema = "S";
    a.videosIA = true;
    a.carpetaVideos = trabajo / "videos";
    // The user's own tarvel entry is dropped for the hub's http one; the other server is kept.
    a.paraClaude.servidores = {{"tarvel", {{"type", "stdio"}, {"command", "otro"}}},
                               {"notion", {{"type", "http"}, {"url", "https://n"}}}};
    a.paraClaude.herramientas = {"Read", "mcp__notion", "mcp__notion"};
    a.paraClaude.entorno = {{"NOTION_TOKEN", "n"}, {"MAX_MCP_OUTPUT_TOKENS", "1"}, {"PEXELS_KEY", "usuario"}};
    a.paraClaude.texto = " [conexiones]";
    a.integraciones = [] { return Entorno{{"PEXELS_KEY", "cliente"}, {"ELEVEN_KEY", "e"}}; };

    PeticionAgente p = peticion(IA::Tipo::claude, "Pide");
    const auto orden = ordenClaude(p, a);
    ASSERT_TRUE(orden.ok());
    std::ifstream mcp(trabajo / "mcp.json");
    EXPECT_EQ(
        Json::parse(mcp),
        (Json{{"mcpServers",
               {{"tarvel", {{"type", "http"}, {"url", url}}}, {"notion", {{"type", "http"}, {"url", "https://n"}}}}}}));
    const auto& args = orden->argumentos;
    const auto desde = std::find(args.begin(), args.end(), "--allowedTools") + 1;
    const auto hasta = std::find(args.begin(), args.end(), "--add-dir");
    auto herramientas = herramientasEstandar;
    herramientas.insert(herramientas.end(), {"mcp__notion", "mcp__notion"});
    // Of the user's tools only the two mcp__notion entries are added after the standard ones, both
    // copies kept; Read is not added.
    EXPECT_EQ(std::vector<std::string>(desde, hasta), herramientas);
    // The hub's MAX_MCP_OUTPUT_TOKENS beats the user's 1, and in video mode the customer's keys
    // are added and win over the user's PEXELS_KEY.
    EXPECT_EQ(orden->entorno, (Entorno{{"ELEVEN_KEY", "e"},
                                       {"MAX_MCP_OUTPUT_TOKENS", "60000"},
                                       {"NOTION_TOKEN", "n"},
                                       {"PEXELS_KEY", "cliente"}}));
    // Video-mode input: the request, a note naming the customer's keys in order, the video note,
    // then the user's text.
    EXPECT_EQ(orden->entrada,
              "Pide\n\n[Integraciones del cliente con su clave en el entorno: "
              "ELEVEN_KEY, PEXELS_KEY. Úsalas si hacen "
              "falta (imágenes, voz, vídeo, fotos).]\n\n[MODO VÍDEO ACTIVADO: "
              "trabaja los vídeos en " +
                  a.carpetaVideos.string() + "/<nombre-del-proyecto>.] [conexiones]");

    // With the video tool's copy installed, a video run finds its programs
    // first in its PATH (the skills call `hyperframes`, never npx).
    a.pathVideo = "/copia/node_modules/.bin:/usr/bin";
    const auto conCopia = ordenClaude(p, a);
    ASSERT_TRUE(conCopia.ok());
    EXPECT_EQ(conCopia->entorno.at("PATH"), "/copia/node_modules/.bin:/usr/bin");

    // Outside video mode the keys stay out, and so does that PATH.
    a.videosIA = false;
    const auto sinVideo = ordenClaude(p, a);
    ASSERT_TRUE(sinVideo.ok());
    EXPECT_EQ(sinVideo->entorno.at("PEXELS_KEY"), "usuario");
    EXPECT_FALSE(sinVideo->entorno.contains("ELEVEN_KEY"));
    EXPECT_FALSE(sinVideo->entorno.contains("PATH"));
    EXPECT_EQ(sinVideo->entrada, "Pide [conexiones]");
    EXPECT_EQ(sinVideo->limite, limiteDiseno);

    // The codex part of the user's connections: extra arguments, environment and text.
    a.paraCodex = {{"-c", "mcp_servers.notion.url=\"https://n\""}, {{"NOTION_TOKEN", "n"}}, " [codex]"};
    p.app = DestinoApp{trabajo, "", false, std::nullopt};
    const auto codex = ordenCodex(p, a);
    // codex puts the user's arguments last; with an app target the input carries the app brief and
    // the limit is the app one.
    EXPECT_EQ(std::vector<std::string>(codex.argumentos.end() - 2, codex.argumentos.end()),
              (std::vector<std::string>{"-c", "mcp_servers.notion.url=\"https://n\""}));
    EXPECT_EQ(codex.entorno, (Entorno{{"NOTION_TOKEN", "n"}, {"SORVENIA_TARVEL_TOKEN", token}}));
    EXPECT_EQ(codex.entrada, "S\n\n" + textoModoAgente() + "\n\nPide\n\n" + encargoApp(*p.app) + " [codex]");
    EXPECT_EQ(codex.limite, limiteApp);

    // A run without the user's connections gets none of their servers,
    // tools, secrets or lines, from either agent.
    p.app.reset();
    // conexiones false drops every user server, tool, variable and text from both commands; only
    // the hub remains.
    p.conexiones = false;
    const auto claudeSin = ordenClaude(p, a);
    ASSERT_TRUE(claudeSin.ok());
    std::ifstream mcpSin(trabajo / "mcp.json");
    EXPECT_EQ(Json::parse(mcpSin), (Json{{"mcpServers", {{"tarvel", {{"type", "http"}, {"url", url}}}}}}));
    EXPECT_EQ(std::count(claudeSin->argumentos.begin(), claudeSin->argumentos.end(), "mcp__notion"), 0);
    EXPECT_EQ(claudeSin->entorno, (Entorno{{"MAX_MCP_OUTPUT_TOKENS", "60000"}}));
    EXPECT_EQ(claudeSin->entrada, "Pide");
    const auto codexSin = ordenCodex(p, a);
    EXPECT_EQ(
        std::count(codexSin.argumentos.begin(), codexSin.argumentos.end(), "mcp_servers.notion.url=\"https://n\""), 0);
    EXPECT_EQ(codexSin.entorno, (Entorno{{"SORVENIA_TARVEL_TOKEN", token}}));
    EXPECT_EQ(codexSin.entrada, "S\n\n" + textoModoAgente() + "\n\nPide");
}

// The videos folder holds the customer's projects and renders: video mode
// makes it 0700, and one made open before is closed; another account then
// cannot list it (the folder sits where that account may walk to it).
TEST(OrdenAgente, LaCarpetaDeVideosEsSoloDelUsuario) {
    std::string plantilla = (fs::temp_directory_path() / "videos-ajenos-XXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    const fs::path raiz = plantilla;
    // The parent is made 0755 so that another account could reach the videos folder by its path.
    fs::permissions(raiz, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path abierta = raiz / "abierta";
    fs::create_directories(abierta);
    fs::permissions(abierta, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    // One folder that ordenClaude must create, and one that already exists open.
    for (const fs::path& carpeta : {raiz / "Videos" / "Sorvenia Tarvel", abierta}) {
        Alrededor a;
        a.trabajo = prueba::raizAislada();
        a.videosIA = true;
        a.carpetaVideos = carpeta;
        PeticionAgente p = peticion(IA::Tipo::claude, "Pide");
        p.conexiones = false;
        ASSERT_TRUE(ordenClaude(p, a).ok());
        struct stat st {};
        ASSERT_EQ(::stat(carpeta.c_str(), &st), 0) << carpeta;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << carpeta;
        // The check as another account needs root to switch accounts; other users stop at the mode
        // check.
        if (::getuid() != 0) continue;
        // comoOtraCuenta returns what the lambda returns: 0 when opendir is refused.
        EXPECT_EQ(prueba::comoOtraCuenta([&] { return ::opendir(carpeta.c_str()) == nullptr ? 0 : 1; }), 0)
            << "another account listed " << carpeta;
    }
    // The folders sit in the system temporary folder, outside the isolated root, so the test
    // removes them.
    fs::remove_all(raiz);
}

// The hub's address reaches codex's command line without its token in
// every form a caller gives it; an address without one is passed whole.
TEST(OrdenAgente, CodexSinTokenEnLaLineaDeOrden) {
    // Rows: a token segment followed by a path; the token as the last segment, which also drops
    // its slash; no /mcp/ at all; /mcp/ with nothing after it. Only the first two carry a token.
    Alrededor a;
    a.trabajo = prueba::raizAislada();
    struct Caso {
        std::string dada;
        std::string enLinea;
        std::optional<std::string> token;
    } casos[] = {
        {"http://127.0.0.1:9/mcp/" + token + "/ruta0123abcd", "http://127.0.0.1:9/mcp/ruta0123abcd", token},
        {"http://127.0.0.1:9/mcp/" + token, "http://127.0.0.1:9/mcp", token},
        {"http://127.0.0.1:9/otra", "http://127.0.0.1:9/otra", std::nullopt},
        {"http://127.0.0.1:9/mcp/", "http://127.0.0.1:9/mcp/", std::nullopt},
    };
    for (const auto& c : casos) {
        PeticionAgente p = peticion(IA::Tipo::codex, "Pide");
        p.mcpURL = c.dada;
        const auto orden = ordenCodex(p, a);
        EXPECT_NE(
            std::find(orden.argumentos.begin(), orden.argumentos.end(), "mcp_servers.tarvel.url=\"" + c.enLinea + "\""),
            orden.argumentos.end())
            << c.dada;
        // The bearer-variable flag appears exactly when a token was found.
        EXPECT_EQ(std::find(orden.argumentos.begin(), orden.argumentos.end(), portador) != orden.argumentos.end(),
                  c.token.has_value())
            << c.dada;
        if (c.token) {
            EXPECT_EQ(orden.entorno.at("SORVENIA_TARVEL_TOKEN"), *c.token);
            // No argument anywhere contains the token.
            for (const auto& arg : orden.argumentos) EXPECT_EQ(arg.find(*c.token), std::string::npos) << arg;
        } else {
            EXPECT_FALSE(orden.entorno.contains("SORVENIA_TARVEL_TOKEN")) << c.dada;
        }
    }
}

}  // namespace
}  // namespace sorvenia::Agente
