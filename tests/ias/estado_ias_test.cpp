// One state per AI tool on every screen: for each place npm may have put a
// tool (the login shell's PATH, npm's global bin, the application's own npm
// prefix, ~/.local/bin, ~/.npm-global/bin, nowhere) and with the bridge
// registered in its configuration or not, the home screen's row (built from
// a real detection with the stand-ins of tests/apoyo/bin) and the Ajustes →
// Agentes row give the same state and the same words. Also the install help
// for every combination of system and own Node.js.
#include "ias/estado_ias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aislado.h"
#include "comun/conexion_tarvel.h"
#include "esperar_bucle.h"
#include "ias/deteccion.h"
#include "ias/instalacion.h"
#include "pantallas/datos_inicio.h"
#include "pantallas/gui/ajustes_modelo.h"
#include "plataforma/node.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json filaCon(const json& filas, const std::string& clave, const std::string& id) {
    for (const auto& f : filas)
        if (f.at(clave) == id) return f;
    ADD_FAILURE() << "no row " << id << " in " << filas.dump();
    return json::object();
}

class EstadoIAsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& [herramienta, enlace] : instaladas_) fs::remove(enlace);
        instaladas_.clear();
        fs::remove(casa() / ".claude.json");
        fs::remove(casa() / ".codex" / "config.toml");
    }

    static fs::path casa() { return ConexionTarvel::casa(); }

    // Links the stand-in of `herramienta`, signed in, into `carpeta`.
    void instalar(const fs::path& carpeta, const std::string& herramienta) {
        fs::create_directories(carpeta);
        const auto enlace = carpeta / herramienta;
        fs::create_symlink(prueba::apoyoBin(herramienta), enlace);
        std::ofstream(carpeta / (herramienta + ".sesion")) << "dentro";
        instaladas_.emplace_back(herramienta, enlace);
    }

    // The bridge in both tools' configurations, as Ajustes → Agentes writes it.
    static void registrar() {
        std::ofstream(casa() / ".claude.json") << R"({"mcpServers": {"sorvenia-tarvel": {"command": "/x"}}})";
        fs::create_directories(casa() / ".codex");
        std::ofstream(casa() / ".codex" / "config.toml") << "[mcp_servers.sorvenia-tarvel]\ncommand = \"/x\"\n";
    }

    std::vector<std::pair<std::string, fs::path>> instaladas_;
};

TEST_F(EstadoIAsTest, LaMismaPalabraEnInicioYEnAjustes) {
    const auto& r = prueba::raizAislada();
    const struct {
        const char* caso;
        std::optional<fs::path> carpeta;  // where both tools are; none: not installed
        bool registrado;
        EstadoIAs::Estado esperado;
        const char* palabras;
    } casos[] = {
        {"en el PATH, sin registrar", r / "path-login", false, EstadoIAs::Estado::instalada, "Instalada"},
        {"en el bin global de npm, registrada", r / "npm" / "bin", true, EstadoIAs::Estado::conectada,
         "Conectada a Sorvenia"},
        {"en el prefijo del Node propio", prefijoNodePropio() / "bin", true, EstadoIAs::Estado::conectada,
         "Conectada a Sorvenia"},
        {"en ~/.local/bin", casa() / ".local" / "bin", false, EstadoIAs::Estado::instalada, "Instalada"},
        {"en ~/.npm-global/bin", casa() / ".npm-global" / "bin", true, EstadoIAs::Estado::conectada,
         "Conectada a Sorvenia"},
        // The file names the bridge but nothing would read it.
        {"ausente pero registrada", std::nullopt, true, EstadoIAs::Estado::noInstalada, "No instalada"},
        {"ausente", std::nullopt, false, EstadoIAs::Estado::noInstalada, "No instalada"},
    };
    if (!IAsLocales::candidatas(IA::Tipo::claude).empty() || !IAsLocales::candidatas(IA::Tipo::codex).empty())
        GTEST_SKIP() << "this machine has claude or codex installed in a system folder";

    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        if (c.carpeta) {
            instalar(*c.carpeta, "claude");
            instalar(*c.carpeta, "codex");
        }
        if (c.registrado) registrar();

        const auto lugares = IAsLocales::detalle::lugaresDelSistema();
        const auto detectadas = IAsLocales::detalle::detectarEn(
            lugares, IAsLocales::detalle::entornoDeSonda(lugares.path), IAsLocales::limiteSonda);
        const json inicio = DatosInicio::herramientas(detectadas);
        const json ajustes = AjustesModelo::agentes(detectadas);
        for (const auto& [tipo, agente] : {std::pair{"claude", "claudeCode"}, std::pair{"codex", "codex"}}) {
            const json enInicio = filaCon(inicio, "id", tipo);
            const json enAjustes = filaCon(ajustes, "id", agente);
            EXPECT_EQ(enInicio.at("estado"), EstadoIAs::texto(c.esperado)) << tipo;
            EXPECT_EQ(enInicio.at("texto"), c.palabras) << tipo;
            EXPECT_EQ(enAjustes.at("estado"), enInicio.at("estado")) << tipo;
            EXPECT_EQ(enAjustes.at("texto"), enInicio.at("texto")) << tipo;
            EXPECT_EQ(enAjustes.at("nombre"), enInicio.at("nombre")) << tipo;
            EXPECT_EQ(enAjustes.at("conectado"), c.esperado == EstadoIAs::Estado::conectada) << tipo;
            // Only a tool not found offers its install command, the same on both.
            EXPECT_EQ(enInicio.contains("instalar"), !c.carpeta) << tipo;
            EXPECT_EQ(enAjustes.value("instalar", json()), enInicio.value("instalar", json())) << tipo;
            if (!c.carpeta) {
                const std::string orden = enInicio.at("instalar").at("orden");
                EXPECT_NE(orden.find(IAsLocales::paquete(*IA::tipoDesde(tipo))), std::string::npos) << orden;
            }
        }
        TearDown();
    }

    // Gemini is on the home list only, and never connected; the desktop
    // app only in Ajustes, unavailable with nothing to install.
    const json inicio = DatosInicio::herramientas({});
    EXPECT_EQ(filaCon(inicio, "id", "gemini").at("texto"), "No instalada");
    EXPECT_EQ(filaCon(inicio, "id", "gemini").at("nombre"), "Gemini CLI");
    // A re-read of the same detection keeps the install help it had.
    const json otraVez = DatosInicio::herramientas({}, json::array({{{"id", "gemini"}, {"instalar", {{"orden", "x"}}}}}));
    EXPECT_EQ(filaCon(otraVez, "id", "gemini").at("instalar"), json({{"orden", "x"}}));
    EXPECT_EQ(filaCon(otraVez, "id", "claude").at("instalar"), filaCon(inicio, "id", "claude").at("instalar"));
    const json app = filaCon(AjustesModelo::agentes(std::vector<IA>{}), "id", "claudeApp");
    EXPECT_EQ(app.at("estado"), "noDisponible");
    EXPECT_EQ(app.at("texto"), "No disponible en Linux");
    EXPECT_FALSE(app.contains("instalar"));
    EXPECT_EQ(app.at("despues"), "La aplicación de escritorio de Claude no está disponible en Linux: usa Claude Code.");

    // Before the run's first detection has ended a command-line tool is
    // neither found nor missing, and offers no install help yet.
    const json antes = AjustesModelo::agentes(std::nullopt);
    for (const char* agente : {"claudeCode", "codex"}) {
        const json fila = filaCon(antes, "id", agente);
        EXPECT_EQ(fila.at("estado"), "buscando") << agente;
        EXPECT_EQ(fila.at("texto"), "Buscando…") << agente;
        EXPECT_FALSE(fila.contains("instalar")) << agente;
    }
    EXPECT_EQ(filaCon(antes, "id", "claudeApp").at("estado"), "noDisponible");
}

// A client whose installation is not looked for is connected or not by its
// file alone, in the same words.
TEST_F(EstadoIAsTest, LosDemasClientesPorSuFichero) {
    fs::remove(casa() / ".cursor" / "mcp.json");
    EXPECT_EQ(filaCon(AjustesModelo::agentes(std::nullopt), "id", "cursor").at("texto"), "Sin conectar");
    fs::create_directories(casa() / ".cursor");
    std::ofstream(casa() / ".cursor" / "mcp.json") << R"({"mcpServers": {"sorvenia-tarvel": {"command": "/x"}}})";
    const json cursor = filaCon(AjustesModelo::agentes(std::nullopt), "id", "cursor");
    EXPECT_EQ(cursor.at("texto"), "Conectada a Sorvenia");
    EXPECT_EQ(cursor.at("conectado"), true);
    fs::remove(casa() / ".cursor" / "mcp.json");
}

// Notes `nombre` once `espera` has ended.
Tarea<void> anotar(Tarea<void> espera, std::vector<std::string>* orden, std::string nombre) {
    co_await std::move(espera);
    orden->push_back(std::move(nombre));
}

// The run's shared state: detections asked for from several screens while
// one is under way share one more after it (a tool installed meanwhile may
// have been missed); a caller that only waits for the detection under way
// starts none; every observer hears of a result before the callers waiting
// for it resume; and requests made before a detection starts share it.
TEST_F(EstadoIAsTest, LasDeteccionesPedidasMientrasUnaCorreSeJuntanEnOtra) {
    if (!IAsLocales::candidatas(IA::Tipo::claude).empty() || !IAsLocales::candidatas(IA::Tipo::codex).empty())
        GTEST_SKIP() << "this machine has claude or codex installed in a system folder";
    // A claude whose login probe notes each start and, while `suelta` is
    // missing, waits.
    const fs::path login = prueba::raizAislada() / "path-login";
    const fs::path suelta = login / "suelta";
    const fs::path sondas = login / "sondas";
    std::ofstream(login / "claude") << "#!/bin/sh\necho x >> '" << sondas.string() << "'\nwhile [ ! -e '"
                                    << suelta.string()
                                    << "' ]; do /bin/sleep 0.05; done\nprintf '{\"loggedIn\": true}'\n";
    fs::permissions(login / "claude", fs::perms::owner_all);
    instaladas_.emplace_back("claude", login / "claude");
    const auto probadas = [&] {
        std::ifstream entrada(sondas);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(entrada), {}, '\n'));
    };

    auto& estado = EstadoIAs::compartido();
    const auto version = estado.version();
    std::vector<std::string> orden;
    const auto suscripcion = estado.observar([&] { orden.push_back("aviso"); });
    lanzar(anotar(estado.detectar(), &orden, "primera"));
    ASSERT_TRUE(prueba::esperarHasta([&] { return probadas() == 1; }));
    EXPECT_TRUE(estado.detectando());
    lanzar(anotar(estado.detectadas(), &orden, "la de antes"));
    lanzar(anotar(estado.detectar(), &orden, "a"));
    lanzar(anotar(estado.detectar(), &orden, "b"));
    estado.pedir();
    prueba::dejarCorrer(std::chrono::milliseconds(200));
    EXPECT_EQ(probadas(), 1);

    std::ofstream(suelta) << "";
    ASSERT_TRUE(prueba::esperarHasta([&] { return orden.size() == 6; })) << testing::PrintToString(orden);
    EXPECT_EQ(orden, (std::vector<std::string>{"aviso", "primera", "la de antes", "aviso", "a", "b"}));
    EXPECT_EQ(probadas(), 2);
    EXPECT_FALSE(estado.detectando());
    EXPECT_EQ(estado.version(), version + 2);
    ASSERT_EQ(estado.ias().size(), 1u);
    EXPECT_EQ(estado.ias()[0].tipo, IA::Tipo::claude);
    EXPECT_TRUE(estado.ias()[0].sesion);
    EXPECT_TRUE(estado.listas());

    // Asked for twice in a row: one detection.
    estado.pedir();
    estado.pedir();
    lanzar(anotar(estado.detectadas(), &orden, "empezada"));
    ASSERT_TRUE(prueba::esperarHasta([&] { return orden.size() == 8; })) << testing::PrintToString(orden);
    EXPECT_EQ(orden.back(), "empezada");
    EXPECT_EQ(probadas(), 3);
    fs::remove(suelta);
    fs::remove(sondas);
}

TEST(InstalacionIA, LaOrdenSegunElNodeQueHay) {
    const fs::path prefijo = "/casa/ana/.local/share/SorveniaTarvel/node";
    const fs::path propio = prefijo / "node_modules" / ".bin";
    using IAsLocales::Instalacion;
    using IAsLocales::NodeDisponible;
    const struct {
        IA::Tipo tipo;
        NodeDisponible node;
        Instalacion esperada;
    } casos[] = {
        {IA::Tipo::claude, {true, true, std::nullopt},
         {"npm install -g @anthropic-ai/claude-code", "Pega esta orden en una terminal."}},
        // npm's global folder belongs to root: into ~/.local, no sudo.
        {IA::Tipo::codex, {true, false, propio},
         {"npm install -g --prefix ~/.local @openai/codex",
          "Pega esta orden en una terminal: instala en tu carpeta personal (~/.local/bin), sin permisos de "
          "administrador."}},
        // The system's Node.js is too old: the application's own one installs.
        {IA::Tipo::gemini, {false, false, propio},
         {"PATH=\"/casa/ana/.local/share/SorveniaTarvel/node/node_modules/.bin\":\"$PATH\" npm install -g --prefix "
          "\"/casa/ana/.local/share/SorveniaTarvel/node\" @google/gemini-cli",
          "Gemini CLI necesita Node.js 20 o más nuevo y el de tu sistema es más antiguo: esta orden usa el que trae "
          "Sorvenia Code."}},
        {IA::Tipo::claude, {false, true, std::nullopt},
         {"npm install -g @anthropic-ai/claude-code",
          "Antes instala Node.js 22 o más nuevo (nodejs.org, versión LTS); después pega esta orden en una terminal."}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(IAsLocales::instalacionCon(c.tipo, c.node, prefijo), c.esperada) << IA::texto(c.tipo);

    // Paths under the home folder are written from $HOME, and quotes in a
    // path cannot end the shell word.
    const fs::path casa = ConexionTarvel::casa();
    const auto enCasa = IAsLocales::instalacionCon(IA::Tipo::codex, {false, false, casa / "a\"b"}, casa / "p");
    EXPECT_EQ(enCasa.orden, "PATH=\"$HOME/a\\\"b\":\"$PATH\" npm install -g --prefix \"$HOME/p\" @openai/codex");
}

// The version check asks node itself: the machine's node, new or old
// enough, and a program that is not there.
TEST(InstalacionIA, NodeJuzgaSuPropiaVersion) {
    const auto node = IAsLocales::detalle::buscarEn("/usr/local/bin:/usr/bin:/bin", "node");
    if (!node) GTEST_SKIP() << "no node on this machine";
    EXPECT_TRUE(IAsLocales::detalle::nodeBasta(*node, 1));
    EXPECT_FALSE(IAsLocales::detalle::nodeBasta(*node, 999));
    EXPECT_FALSE(IAsLocales::detalle::nodeBasta("/no/existe/node", 1));
}

}  // namespace
}  // namespace sorvenia
