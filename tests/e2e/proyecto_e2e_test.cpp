// Turning a design into an app in the test build, end to end: the editor
// page asks for the project, the application makes its folder under the
// user's Sites with the real git, and the page receives its summary; the
// next time the design opens, the project is found again.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_e2e.h"
#include "diseno_prueba.h"
#include "plataforma/correr_corto.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

constexpr const char* idDiseno = "00112233445566bb";

class ProyectoE2E : public prueba::AppE2E {
protected:
    void abrirDiseno() { abrirDisenoGuardado(idDiseno, "Barbería Ercilla"); }
    json recibidos() { return recibidosApp(); }
    void enviarApp(json mensaje) {
        mensaje["tipo"] = "app";
        enviarDesdeElEditor(mensaje);
    }
    // The first message carrying a summary, or null.
    json resumen() {
        for (const auto& m : recibidos())
            if (m.is_object() && m.contains("proyecto")) return m["proyecto"];
        return nullptr;
    }
    // Opens the app panel and presses the option whose text holds `texto`.
    bool pulsarOpcionApp(const std::string& texto) {
        return valor(
                   "document.getElementById('app-boton').click();"
                   " const b = [...document.querySelectorAll('#app-menu .opcion')].find(o => o.textContent.includes(" +
                       json(texto).dump() +
                       "));"
                       " if (!b) return false; b.click(); return true;",
                   "editor") == true;
    }
    fs::path sitios() const { return raiz_ / "home/Sites/Sorvenia Code"; }
    // The notices the editor page shows, one a line.
    std::string avisos() {
        const json t = valor("const a = document.getElementById('avisos'); return a ? a.innerText : '';", "editor");
        return t.is_string() ? t.get<std::string>() : "";
    }
    void cerrarAvisos() {
        valor("for (const b of document.querySelectorAll('#avisos .cerrar')) b.click(); return 1;", "editor");
    }
    // «Publicar» › «Vista previa», once the menu offers it.
    bool publicarVistaPrevia() {
        return esperarQue([&] {
            return valor(
                       "document.getElementById('publicar-boton').click();"
                       " const b = [...document.querySelectorAll('#publicar-menu .opcion')]"
                       ".find(o => o.textContent.startsWith('Vista previa'));"
                       " if (!b || b.disabled) { document.getElementById('publicar-boton').click(); return false; }"
                       " b.click(); return true;",
                       "editor") == true;
        });
    }
    // The designs the account holds, by id.
    std::vector<std::string> disenosEnLaCuenta() const {
        std::vector<std::string> ids;
        const fs::path carpeta = raiz_ / "cuenta-local/clientes/1/disenos";
        if (fs::is_directory(carpeta))
            for (const auto& f : fs::directory_iterator(carpeta))
                if (f.path().extension() == ".json") ids.push_back(f.path().stem().string());
        return ids;
    }
    // The account's previews published so far.
    std::size_t previasEnLaCuenta() const {
        const fs::path carpeta = raiz_ / "cuenta-local/previas";
        if (!fs::is_directory(carpeta)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()));
    }
};

TEST_F(ProyectoE2E, CrearHaceElProyectoConSuPrimerCommitYSeEncuentraAlVolver) {
    entrarComoCliente();
    arrancarCuentaLocal();
    abrirDiseno();
    escucharApp();
    enviarApp({{"accion", "estado"}});
    enviarApp({{"accion", "crear"}, {"movil", "no"}});  // malformed: ignored
    // The panel offers to turn the design into an app; choosing the web app
    // sends "crear".
    valor("document.getElementById('app-boton').click(); return 1;", "editor");
    EXPECT_TRUE(capturar("ventana", "app-panel-sin-proyecto.png", "editor"));
    valor("document.getElementById('app-boton').click(); return 1;", "editor");
    EXPECT_TRUE(pulsarOpcionApp("Convertir en app web"));
    ASSERT_TRUE(esperarQue([&] { return !resumen().is_null(); }, 30s)) << recibidos().dump();

    const fs::path carpeta = sitios() / "barberia-ercilla";
    const json r = resumen();
    EXPECT_EQ(r["carpeta"], carpeta.string());
    EXPECT_EQ(r["nombre"], "barberia-ercilla");
    EXPECT_EQ(r["fase"], "inicio");
    EXPECT_EQ(r["hayAplicacion"], false);
    EXPECT_EQ(r["vista"], nullptr);
    EXPECT_FALSE(r.contains("movil"));
    // Only the one summary: the "estado" before there was a project and
    // the malformed request got no answer.
    EXPECT_EQ(recibidos().size(), 1u) << recibidos().dump();

    const auto log = Hijos::correr("/usr/bin/git", {"-C", carpeta.string(), "log", "--format=%s"}, {}, std::nullopt);
    EXPECT_TRUE(log.first) << log.second;
    EXPECT_EQ(log.second, "Proyecto nuevo de Sorvenia Code\n");
    EXPECT_TRUE(fs::exists(carpeta / "CLAUDE.md"));
    EXPECT_TRUE(fs::exists(carpeta / "AGENTS.md"));
    EXPECT_EQ(preferencias()["appDeDiseno"][idDiseno], "barberia-ercilla");

    // A second "crear" finds the project: nothing new on disk, no answer;
    // "estado" answers with the summary.
    enviarApp({{"accion", "crear"}});
    enviarApp({{"accion", "estado"}});
    ASSERT_TRUE(esperarQue([&] { return recibidos().size() >= 2; }));
    EXPECT_EQ(recibidos()[1]["proyecto"]["carpeta"], carpeta.string());
    EXPECT_FALSE(fs::exists(sitios() / "barberia-ercilla-2"));

    // An agent's plan appears: the page gets a new summary by itself.
    fs::create_directories(carpeta / "docs/superpowers/specs");
    fs::create_directories(carpeta / "docs/superpowers/plans");
    std::ofstream(carpeta / "docs/superpowers/specs/barberia.md") << "# Reservas de la barbería\n";
    std::ofstream(carpeta / "docs/superpowers/plans/plan.md") << "- [x] Portada\n- [ ] Reservas\n";
    // (The two files may arrive in one tick or in two.)
    const auto ultimo = [&] {
        const json r = recibidos();
        return r.empty() ? json() : r.back();
    };
    ASSERT_TRUE(esperarQue([&] { return recibidos().size() >= 3 && ultimo()["proyecto"]["total"] == 2; }, 10s))
        << recibidos().dump();
    EXPECT_LE(recibidos().size(), 4u);
    EXPECT_EQ(ultimo()["proyecto"]["hechas"], 1);
    EXPECT_EQ(ultimo()["proyecto"]["fase"], "construccion");
    EXPECT_EQ(valor("return document.getElementById('app-boton').textContent;", "editor"), "App · 1/2");
    valor("document.getElementById('app-boton').click(); return 1;", "editor");
    EXPECT_NE(
        valor("return document.getElementById('app-menu').innerText;", "editor").dump().find("1 de 2 tareas hechas"),
        std::string::npos);
    EXPECT_TRUE(capturar("ventana", "app-proyecto-creado.png", "editor"));

    // Opened again, the design finds its project ("estado" answers only
    // for a design that has one).
    app_->senal(SIGTERM);
    ASSERT_TRUE(app_->esperar(15s).has_value());
    arrancarAplicacion({"--abrir", idDiseno});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("m2 «Contacto»") != std::string::npos; }, 40s));
    escucharApp();
    enviarApp({{"accion", "estado"}});
    ASSERT_TRUE(esperarQue([&] { return !resumen().is_null(); })) << recibidos().dump();
    EXPECT_EQ(resumen()["carpeta"], carpeta.string());
    EXPECT_EQ(resumen()["fase"], "construccion");
    EXPECT_EQ(resumen()["plan"], "- [x] Portada\n- [ ] Reservas\n");
}

// A design just made from a template and not changed at all is saved as it
// is when it becomes an app or is published: both need its id. While the
// account refuses the save, the user reads the account's reason, and
// nothing is made.
TEST_F(ProyectoE2E, UnDisenoNuevoSinCambiosSeGuardaParaSerAppYVistaPrevia) {
    entrarComoCliente();
    arrancarCuentaLocal();
    const fs::path interruptores = raiz_ / "cuenta-local/interruptores.json";
    std::ofstream(interruptores) << R"({"guardar": {"status": 500}})";
    arrancarAplicacion({"--nuevo", "web"});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("«Página web»") != std::string::npos; }, 40s))
        << herramienta("ver_tarvel");
    escucharApp();

    // The account answers the save with an error: its reason is told, for
    // the app and for the preview alike.
    const std::string motivo =
        "No se ha podido guardar: Fallo forzado de «guardar». Lo de este ordenador queda a salvo y se ofrecerá al "
        "volver a abrirlo.";
    EXPECT_TRUE(pulsarOpcionApp("Convertir en app web"));
    ASSERT_TRUE(esperarQue([&] { return !recibidos().empty(); }, 30s));
    EXPECT_EQ(recibidos().back(), json({{"error", motivo}}));
    EXPECT_NE(avisos().find(motivo), std::string::npos) << avisos();
    EXPECT_FALSE(fs::exists(sitios())) << "no project without a saved design";
    cerrarAvisos();
    ASSERT_TRUE(publicarVistaPrevia());
    EXPECT_TRUE(esperarQue([&] { return avisos().find(motivo) != std::string::npos; }, 30s)) << avisos();
    EXPECT_TRUE(capturar("ventana", "diseno-nuevo-sin-guardar.png", "editor"));
    EXPECT_EQ(previasEnLaCuenta(), 0u);
    EXPECT_TRUE(disenosEnLaCuenta().empty());

    // The account takes saves again: the unchanged design is saved, becomes
    // an app under its id and gets a preview.
    fs::remove(interruptores);
    cerrarAvisos();
    const std::size_t antes = recibidos().size();
    EXPECT_TRUE(pulsarOpcionApp("Convertir en app web"));
    ASSERT_TRUE(esperarQue([&] { return !resumen().is_null(); }, 30s)) << recibidos().dump() << avisos();
    EXPECT_EQ(recibidos().size(), antes + 1) << recibidos().dump();
    const auto ids = disenosEnLaCuenta();
    ASSERT_EQ(ids.size(), 1u);
    const fs::path carpeta = resumen()["carpeta"].get<std::string>();
    EXPECT_EQ(carpeta.parent_path(), sitios());
    EXPECT_TRUE(fs::exists(carpeta / "AGENTS.md"));
    EXPECT_EQ(preferencias()["appDeDiseno"][ids[0]], carpeta.filename().string());

    ASSERT_TRUE(publicarVistaPrevia());
    EXPECT_TRUE(esperarQue([&] { return avisos().find("Vista previa publicada") != std::string::npos; }, 30s))
        << avisos();
    EXPECT_EQ(previasEnLaCuenta(), 1u);
    EXPECT_EQ(disenosEnLaCuenta(), ids) << "the preview is of the same design";
    EXPECT_EQ(avisos().find("Guarda el diseño"), std::string::npos) << avisos();
    EXPECT_TRUE(capturar("ventana", "diseno-nuevo-app-y-previa.png", "editor"));
}

}  // namespace
}  // namespace sorvenia
