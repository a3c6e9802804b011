// The local run of an app project in the test build, end to end with the
// real node and npm: the app panel's "Probar" installs the project's
// packages, starts its server on a free port and shows it in the preview
// inside the editor; "Parar", a second run and quitting leave no process of
// the server's tree behind; the project's tests report what passed and what
// failed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_e2e.h"
#include "ayuda.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"
#include "diseno_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

constexpr const char* idDiseno = "00112233445566cc";

// The app an agent would write: a page, the health path, a child process of
// its own (so the tree has depth), its ids written down for the test, and
// tests with node's own runner (two pass, one fails).
constexpr const char* servidorJs = R"(
const fs = require('fs');
const http = require('http');
const { spawn } = require('child_process');
const { saludo } = require('saludo');
const hijo = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
fs.writeFileSync('pids.txt', process.pid + ' ' + hijo.pid + '\n', { flag: 'a' });
http.createServer((req, res) => {
  if (req.url === '/salud') return res.end('ok');
  res.setHeader('content-type', 'text/html; charset=utf-8');
  res.end('<!doctype html><body style="font-family:sans-serif;background:#f4efe6;margin:0">' +
          '<h1 style="padding:32px;color:#3b2f2f">' + saludo + '</h1>' +
          '<p style="padding:0 32px">Reserva tu cita en la Barbería Ercilla.</p></body>');
}).listen(Number(process.env.PORT), process.env.HOST, () => console.log('Escuchando en el puerto ' + process.env.PORT));
)";

constexpr const char* pruebasJs = R"(
const test = require('node:test');
const assert = require('node:assert');
test('la portada saluda', () => assert.ok(true));
test('las reservas se guardan', () => assert.strictEqual(1 + 1, 2));
test('el pago funciona', () => assert.strictEqual('pendiente', 'hecho'));
)";

class AppLocalE2E : public prueba::AppE2E {
protected:
    void SetUp() override {
        AppE2E::SetUp();
        // The login shell's PATH of the application: the real node and npm
        // of the tests, side by side.
        const fs::path bin = raiz_ / "node-bin";
        fs::create_directories(bin);
        for (const char* programa : {"node", "npm"}) fs::create_symlink(fs::path(NODE_APPS_BIN) / programa, bin / programa);
        cambiarEntorno(
            {{"SHELL", prueba::apoyo("shell-login")}, {"SORVENIA_PATH_LOGIN", bin.string() + ":/usr/bin:/bin"}});
    }

    void abrirDiseno() {
        abrirDisenoGuardado(idDiseno, "Barbería Ercilla");
        escucharApp();
    }
    json recibidos() { return recibidosApp(); }
    // The app menu's entry that opens the run panel.
    void abrirPanel() {
        ASSERT_TRUE(esperarQue([&] {
            return valor("document.getElementById('app-boton').click();"
                         " const b = [...document.querySelectorAll('#app-menu .opcion')]"
                         ".find(b => b.textContent.includes('Probar y construir'));"
                         " if (!b) { document.getElementById('app-boton').click(); return false; }"
                         " b.click(); return !document.getElementById('panel-app').hidden;",
                         "editor") == json(true);
        }, 30s));
    }
    void pulsar(const std::string& id) {
        valor("document.getElementById(" + json(id).dump() + ").click(); return 1;", "editor");
    }
    std::string textoDe(const std::string& id) {
        const json t = valor("const e = document.getElementById(" + json(id).dump() + "); return e ? e.textContent : '';",
                             "editor");
        return t.is_string() ? t.get<std::string>() : "";
    }
    // The "vista" states the page received, in order.
    std::vector<std::string> vistas() {
        std::vector<std::string> v;
        for (const auto& m : recibidos())
            if (m.is_object() && m.contains("vista") && m["vista"].is_string()) v.push_back(m["vista"]);
        return v;
    }
    std::string urlEnMarcha() {
        for (const auto& m : recibidos())
            if (m.is_object() && m.value("vista", "") == "enMarcha") return m.value("url", "");
        return "";
    }

    // The processes of one run: npm, its shell, the server and its child,
    // found from the ids the server wrote and their parents up to the
    // application.
    std::vector<pid_t> arbolDe(pid_t servidor, pid_t hijo) {
        std::vector<pid_t> pids{hijo};
        for (pid_t p = servidor; p > 1;) {
            std::ifstream cmd("/proc/" + std::to_string(p) + "/cmdline");
            std::string linea;
            std::getline(cmd, linea);
            if (linea.find("sorvenia-tarvel-pruebas") != std::string::npos) break;
            pids.push_back(p);
            const std::string texto = prueba::leer("/proc/" + std::to_string(p) + "/stat").value_or("");
            const auto stat = Procesos::leerStat(texto);
            if (!stat) break;
            p = stat->padre;
        }
        return pids;
    }
    // The ids every server started so far wrote, one line each.
    std::vector<std::pair<pid_t, pid_t>> servidores() {
        std::ifstream f(carpeta_ / "pids.txt");
        std::vector<std::pair<pid_t, pid_t>> lineas;
        for (pid_t a = 0, b = 0; f >> a >> b;) lineas.emplace_back(a, b);
        return lineas;
    }
    // Whether `pid` holds a listening TCP socket.
    static bool escucha(pid_t pid) { return !SocketsTCP::escuchasDe({pid}).empty(); }
    // The tree of the run started after the first `antes` servers, once its
    // server listens. A run whose port another program took first (another
    // test run on this computer) starts its server again on another port,
    // one more line: its tree is that of the newest of its servers that
    // listens, never of one that gave up on a taken port.
    std::vector<pid_t> arbolTras(std::size_t antes) {
        std::vector<pid_t> arbol;
        esperarQue([&] {
            const auto lineas = servidores();
            for (std::size_t i = lineas.size(); i-- > antes;)
                if (escucha(lineas[i].first)) {
                    arbol = arbolDe(lineas[i].first, lineas[i].second);
                    return arbol.size() >= 4;
                }
            return false;
        });
        return arbol;
    }
    static bool ningunoVivo(const std::vector<pid_t>& pids) {
        return esperarQue(
            [&] { return std::none_of(pids.begin(), pids.end(), [](pid_t p) { return prueba::vivo(p); }); }, 15s);
    }

    void escribir(const fs::path& relativa, const std::string& texto) {
        fs::create_directories((carpeta_ / relativa).parent_path());
        std::ofstream(carpeta_ / relativa) << texto;
    }

    // The design's app project, made as the panel does, with what an agent
    // would have written: a server with one local package, and its tests.
    void crearApp() {
        valor(
            "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify("
            "{tipo: 'app', accion: 'crear'})})); return 1;",
            "editor");
        ASSERT_TRUE(esperarQue(
            [&] {
                for (const auto& m : recibidos())
                    if (m.is_object() && m.contains("proyecto")) {
                        carpeta_ = m["proyecto"].value("carpeta", "");
                        return true;
                    }
                return false;
            },
            30s))
            << recibidos().dump();
        ASSERT_TRUE(fs::is_directory(carpeta_));
        escribir("saludo/package.json", R"({"name": "saludo", "version": "1.0.0", "main": "index.js"})");
        escribir("saludo/index.js", "exports.saludo = 'Hola desde la app de la barbería';\n");
        escribir("server.js", servidorJs);
        escribir("test/portada.test.js", pruebasJs);
        escribir("package.json", R"({"name": "barberia", "version": "1.0.0", "private": true,
          "scripts": {"start": "node server.js", "test": "node --test"},
          "dependencies": {"saludo": "file:./saludo"}})");
    }

    // How many messages the page received with `clave`.
    std::size_t cuantos(const std::string& clave, const json& valor = nullptr) {
        std::size_t n = 0;
        for (const auto& m : recibidos())
            if (m.is_object() && m.contains(clave) && (valor.is_null() || m[clave] == valor)) ++n;
        return n;
    }

    // "" when the preview fills its box in the panel (to the point the page
    // rounds it to) and, with `conResultados`, the tests' results show
    // whole in the window, clear of the preview; else what is wrong.
    std::string descolocada(bool conResultados) {
        const json editor = marcoDe("editor");
        const json vista = marcoDe("vistaApp");
        const json pagina = valor(R"(
            const caja = (id) => {
              const e = document.getElementById(id);
              if (!e || !e.offsetParent) return null;
              const r = e.getBoundingClientRect();
              return {x: r.left, y: r.top, w: r.width, h: r.height};
            };
            return {hueco: caja('app-vista'), pruebas: caja('app-pruebas'), resultado: caja('app-resultado'),
                    ancho: innerWidth, alto: innerHeight};)",
                                  "editor");
        if (!editor.is_object() || !vista.is_object() || !pagina.is_object() || !pagina["hueco"].is_object())
            return "sin medidas: editor " + editor.dump() + ", vista previa " + vista.dump() + ", página " +
                   pagina.dump();
        // The page's boxes in the window's points.
        const auto enVentana = [&](const json& r) {
            return json{{"x", editor["x"].get<double>() + r["x"].get<double>()},
                        {"y", editor["y"].get<double>() + r["y"].get<double>()},
                        {"w", r["w"]},
                        {"h", r["h"]}};
        };
        const json hueco = enVentana(pagina["hueco"]);
        for (const char* k : {"x", "y", "w", "h"})
            if (std::abs(vista[k].get<double>() - hueco[k].get<double>()) > 1)
                return "la vista previa está en " + vista.dump() + " y su caja en " + hueco.dump();
        if (!conResultados) return "";
        for (const char* id : {"pruebas", "resultado"}) {
            const json& r = pagina[id];
            if (!r.is_object()) return std::string(id) + ": no se ve";
            const double x = r["x"], y = r["y"], w = r["w"], h = r["h"];
            if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > pagina["ancho"].get<double>() ||
                y + h > pagina["alto"].get<double>())
                return std::string(id) + " no cabe en la ventana: " + pagina.dump();
            const json e = enVentana(r);
            const double vx = vista["x"], vy = vista["y"], vw = vista["w"], vh = vista["h"];
            if (e["x"].get<double>() < vx + vw && vx < e["x"].get<double>() + w && e["y"].get<double>() < vy + vh &&
                vy < e["y"].get<double>() + h)
                return std::string(id) + " en " + e.dump() + ", tapado por la vista previa en " + vista.dump();
        }
        return "";
    }

    fs::path carpeta_;
};

TEST_F(AppLocalE2E, ProbarMuestraLaAppEnElEditorYPararNoDejaProcesos) {
    entrarComoCliente();
    arrancarCuentaLocal();
    abrirDiseno();
    ASSERT_NO_FATAL_FAILURE(crearApp());

    abrirPanel();
    pulsar("app-probar");
    // Waits for the run's end either way: a run that stopped says why in
    // what the page received.
    ASSERT_TRUE(esperarQue([&] {
        const auto v = vistas();
        return !urlEnMarcha().empty() || std::find(v.begin(), v.end(), "parada") != v.end();
    }, 120s)) << recibidos().dump();
    ASSERT_FALSE(urlEnMarcha().empty()) << recibidos().dump();
    EXPECT_EQ(vistas(), (std::vector<std::string>{"instalando", "arrancando", "enMarcha"}));
    const std::string url = urlEnMarcha();
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    EXPECT_GE(std::stoi(url.substr(17)), 4310);
    // The preview inside the editor shows the app's own page.
    ASSERT_TRUE(esperarQue([&] {
        const json t = valor("return document.body ? document.body.innerText : '';", "vistaApp");
        return t.is_string() && t.get<std::string>().find("Hola desde la app de la barbería") != std::string::npos;
    }, 30s));
    EXPECT_EQ(valor("return location.href;", "vistaApp"), url);
    EXPECT_NE(textoDe("app-registro").find("Escuchando en el puerto"), std::string::npos);
    EXPECT_TRUE(capturar("ventana", "app-vista-previa.png", "editor"));

    // Stopping ends the whole tree.
    const auto primero = arbolTras(0);
    ASSERT_GE(primero.size(), 4u);
    pulsar("app-parar");
    EXPECT_TRUE(ningunoVivo(primero));
    ASSERT_TRUE(esperarQue([&] { return vistas().back() == "parada"; }));

    // The project's tests: what passed and what failed reach the panel.
    pulsar("app-comprobar");
    ASSERT_TRUE(esperarQue([&] {
        for (const auto& m : recibidos())
            if (m.is_object() && m.contains("comprobado")) return true;
        return false;
    }, 60s)) << recibidos().dump();
    const std::string pruebas = textoDe("app-pruebas");
    EXPECT_NE(pruebas.find("pass 2"), std::string::npos) << pruebas;
    EXPECT_NE(pruebas.find("fail 1"), std::string::npos) << pruebas;
    EXPECT_EQ(textoDe("app-resultado"), "Alguna prueba falla.");
    EXPECT_TRUE(capturar("ventana", "app-pruebas.png", "editor"));

    // Two runs in a row: the first one's tree is gone before the second
    // answers; quitting ends the second's.
    std::size_t antes = servidores().size();
    pulsar("app-probar");
    const auto segundo = arbolTras(antes);
    ASSERT_GE(segundo.size(), 4u);
    antes = servidores().size();
    pulsar("app-probar");
    const auto tercero = arbolTras(antes);
    ASSERT_GE(tercero.size(), 4u);
    EXPECT_TRUE(ningunoVivo(segundo));
    for (const pid_t p : tercero) EXPECT_TRUE(prueba::vivo(p)) << p;
    // Closing the design (back to the designs) ends its app's tree.
    pulsar("volver");
    EXPECT_TRUE(ningunoVivo(tercero));

    // Opened again and run: quitting ends the tree too.
    app_->senal(SIGTERM);
    ASSERT_TRUE(app_->esperar(30s).has_value());
    arrancarAplicacion({"--abrir", idDiseno});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("m2 «Contacto»") != std::string::npos; }, 40s));
    abrirPanel();
    antes = servidores().size();
    pulsar("app-probar");
    const auto cuarto = arbolTras(antes);
    ASSERT_GE(cuarto.size(), 4u);
    app_->senal(SIGTERM);
    ASSERT_TRUE(app_->esperar(30s).has_value());
    EXPECT_TRUE(ningunoVivo(cuarto));
}

}  // namespace
}  // namespace sorvenia

namespace sorvenia {
namespace {

// The preview keeps to its box in the panel whatever the panel shows under
// it (the tests' results) and whatever the window's size, run after run in
// the same editor: passing the tests while the app runs shows their results
// beside the preview, never under it.
TEST_F(AppLocalE2E, LaVistaPreviaSeQuedaEnSuCajaYNoTapaLasPruebas) {
    entrarComoCliente();
    arrancarCuentaLocal();
    abrirDiseno();
    ASSERT_NO_FATAL_FAILURE(crearApp());
    abrirPanel();
    const struct {
        const char* nombre;
        int ancho, alto;  // 0: the window as it opens
    } tamanos[] = {{"inicial", 0, 0}, {"1000x640", 1000, 640}};
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        if (t.ancho > 0) {
            ASSERT_TRUE(cambiarTamanoVentana(t.ancho, t.alto));
            ASSERT_TRUE(esperarQue([&] {
                const json ancho = valor("return innerWidth;", "editor");
                return ancho.is_number() && ancho.get<int>() <= t.ancho;
            }));
        }
        // A run (at the second size, a later one in the same editor), then
        // the tests while it runs.
        const std::size_t enMarcha = cuantos("vista", "enMarcha");
        pulsar("app-probar");
        ASSERT_TRUE(esperarQue([&] { return cuantos("vista", "enMarcha") > enMarcha; }, 120s)) << recibidos().dump();
        EXPECT_TRUE(esperarQue([&] { return descolocada(false).empty(); })) << descolocada(false);
        const std::size_t comprobados = cuantos("comprobado");
        pulsar("app-comprobar");
        ASSERT_TRUE(esperarQue([&] { return cuantos("comprobado") > comprobados; }, 60s)) << recibidos().dump();
        EXPECT_EQ(textoDe("app-resultado"), "Alguna prueba falla.");
        EXPECT_TRUE(esperarQue([&] { return descolocada(true).empty(); })) << descolocada(true);
        // The notices (the project's folder) would hide the panel's foot in
        // the picture.
        valor("for (const b of document.querySelectorAll('#avisos .cerrar')) b.click(); return 1;", "editor");
        EXPECT_TRUE(capturar("ventana", std::string("app-pruebas-en-marcha-") + t.nombre + ".png", "editor"));
    }
}

}  // namespace
}  // namespace sorvenia
