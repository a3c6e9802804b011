#include "aplicaciones/ejecucion_local.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "aislado.h"
#include "aplicaciones/lecturas_ejecucion.h"
#include "ayuda.h"
#include "comun/sistema/procesos.h"
#include "espera.h"
#include "esperar_bucle.h"
#include "plataforma/http.h"
#include "servidor_http_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Tipo = EstadoEjecucion::Tipo;

// Each test (`nombre`) its own range of 100 ports, so that two tests running
// at once never both find the same port free before either server takes it.
// The ranges follow the tests' names, all shifted by one amount per run of
// the suite (its runtime folder, made for each run): two suites on one
// machine then do not give the same test the same range at the same moment.
int primerPuertoDeLaPrueba(const std::string& nombre) {
    constexpr std::size_t rangos = 300;
    const char* corrida = std::getenv("XDG_RUNTIME_DIR");
    const std::size_t desplazamiento = std::hash<std::string>{}(corrida != nullptr ? corrida : "") % rangos;
    const std::size_t rango = (std::hash<std::string>{}(nombre) % rangos + desplazamiento) % rangos;
    return 20000 + static_cast<int>(rango) * 100;
}

// The app of the tests: answers "/salud" with `salud` and everything else
// with a page, and starts a child of its own that lives as long as it does,
// so that a run's tree is npm, its shell, the server and that child.
constexpr const char* servidorJs = R"(
const http = require('http');
const { spawn } = require('child_process');
spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
http.createServer((req, res) => {
  if (req.url === '/salud') { res.statusCode = SALUD; return res.end('ok'); }
  res.setHeader('content-type', 'text/html; charset=utf-8');
  res.end('<h1>Hola desde la app</h1>');
}).listen(Number(process.env.PORT), process.env.HOST, () => console.log('escuchando en ' + process.env.PORT));
)";

// Starts, through a child that ends at once (so that it belongs to no tree of
// ours), another program that answers 200 on the app's port; its pid goes to
// "ajeno.pid", and "ajeno.listo" appears once the port is taken. When a
// program outside the test (another suite on the same machine) took it
// first, the port is just as taken: it says so too, and stays alive until
// the test kills it, so that its pid is never another process's.
constexpr const char* lanzarAjenoJs = R"js(
function lanzarAjeno() {
  const servidor = "const listo = () => require('fs').writeFileSync('ajeno.listo', '');" +
    "const s = require('http').createServer((q, r) => r.end('ajeno'));" +
    "s.on('error', () => { listo(); setInterval(() => {}, 1000); });" +
    "s.listen(" + process.env.PORT + ", '127.0.0.1', listo)";
  const lanzador = "const h = require('child_process').spawn(process.execPath, ['-e', " + JSON.stringify(servidor) +
    "], { detached: true, stdio: 'ignore' }); require('fs').writeFileSync('ajeno.pid', String(h.pid)); h.unref();";
  require('child_process').spawn(process.execPath, ['-e', lanzador], { stdio: 'ignore' });
}
)js";

// Ends the program whose pid a file holds, when the test ends.
struct MatarAlAcabar {
    fs::path pid;
    ~MatarAlAcabar() {
        std::ifstream f(pid);
        if (pid_t p = 0; f >> p && p > 1) ::kill(p, SIGKILL);
    }
};

// The states that set the app panel's view (not the log, not the tests).
bool esVista(const EstadoEjecucion& e) {
    switch (e.tipo) {
        case Tipo::sinApp:
        case Tipo::sinNode:
        case Tipo::instalando:
        case Tipo::arrancando:
        case Tipo::enMarcha:
        case Tipo::parada: return true;
        default: return false;
    }
}

// The states as a failure message shows them: kind, then the text each carries.
std::string describir(const std::vector<EstadoEjecucion>& estados) {
    std::string texto;
    for (const auto& e : estados) texto += "[" + std::to_string(static_cast<int>(e.tipo)) + " " + e.texto + "]";
    return texto;
}

// A run as a task with a value, for the waiting helpers.
Tarea<bool> corrida(Tarea<void> tarea) {
    co_await std::move(tarea);
    co_return true;
}

class EjecucionLocalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder of the login shell's PATH (aislado.h) gets the tests'
        // node and npm, side by side as an installation has them.
        const auto carpeta = prueba::raizAislada() / "path-login";
        for (const char* programa : {"node", "npm"}) {
            std::error_code ec;
            fs::create_symlink(fs::path(NODE_APPS_BIN) / programa, carpeta / programa, ec);
        }
    }

    void SetUp() override {
        const std::string nombre = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        carpeta_ = prueba::raizAislada() / "proyectos" / nombre;
        fs::create_directories(carpeta_);
        EjecucionLocal::puertoInicial = primerPuertoDeLaPrueba(nombre);
        // Starting npm and node, and again on another port, takes far longer
        // on a loaded machine than the product's health wait allows for:
        // the tests that do not test giving up wait its attempts times the
        // wait factor. Those that do set their own.
        EjecucionLocal::tiempos.intentos =
            static_cast<int>(std::lround(EjecucionLocal::Tiempos{}.intentos * prueba::factorEspera()));
        ejecucion_ = EjecucionLocal::crear(carpeta_);
        ejecucion_->fijarEnviar([this](const EstadoEjecucion& m) { mensajes_.push_back(m); });
    }
    void TearDown() override {
        EjecucionLocal::tiempos = {};
        ejecucion_.reset();
        EjecucionLocal::puertoInicial = 4310;
    }

    void escribir(const fs::path& relativa, const std::string& texto) {
        fs::create_directories((carpeta_ / relativa).parent_path());
        std::ofstream(carpeta_ / relativa) << texto;
    }
    void app(int salud = 200, const std::string& extra = "") {
        std::string js = servidorJs;
        js.replace(js.find("SALUD"), 5, std::to_string(salud));
        escribir("server.js", js);
        escribir("package.json", R"({"name": "prueba", "version": "1.0.0", "scripts": {"start": "node server.js"})" +
                                     extra + "}");
    }
    bool arrancar() { return prueba::esperarTarea(corrida(ejecucion_->arrancar()), std::chrono::seconds(90)).has_value(); }

    // The views sent, in order.
    std::vector<Tipo> vistas() const {
        std::vector<Tipo> v;
        for (const auto& m : mensajes_)
            if (esVista(m)) v.push_back(m.tipo);
        return v;
    }
    const EstadoEjecucion* ultimaVista() const {
        for (auto it = mensajes_.rbegin(); it != mensajes_.rend(); ++it)
            if (esVista(*it)) return &*it;
        return nullptr;
    }

    // The server's process and every process below it.
    std::vector<pid_t> arbol() const {
        std::vector<pid_t> todos;
        if (!ejecucion_->servidor()) return todos;
        std::vector<pid_t> pendientes{ejecucion_->servidor()->pid()};
        while (!pendientes.empty()) {
            const pid_t p = pendientes.back();
            pendientes.pop_back();
            todos.push_back(p);
            for (const pid_t h : Procesos::hijos(p)) pendientes.push_back(h);
        }
        return todos;
    }
    static bool ningunoVivo(const std::vector<pid_t>& pids) {
        return prueba::iterarHasta(
            [&] { return std::none_of(pids.begin(), pids.end(), [](pid_t p) { return prueba::vivo(p); }); }, 15);
    }
    // The tree once the app and its own child are up.
    std::vector<pid_t> arbolCompleto() const {
        std::vector<pid_t> a;
        prueba::iterarHasta([&] { return (a = arbol()).size() >= 4; }, 15);
        return a;
    }

    static std::optional<long> estadoGet(const std::string& url) {
        PeticionHTTP p;
        p.url = url;
        p.tiempoLimite = 5;
        const auto r = pedir(p);
        return r ? std::optional<long>(r->status) : std::nullopt;
    }

    fs::path carpeta_;
    std::shared_ptr<EjecucionLocal> ejecucion_;
    std::vector<EstadoEjecucion> mensajes_;
};

TEST_F(EjecucionLocalTest, ArrancaEnUnPuertoLibreYPararNoDejaProcesos) {
    app();
    // The first port is taken by another program: the run moves on.
    const int ocupado = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(static_cast<std::uint16_t>(EjecucionLocal::puertoInicial));
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool tomado = ::bind(ocupado, reinterpret_cast<const sockaddr*>(&d), sizeof d) == 0 && ::listen(ocupado, 1) == 0;

    ASSERT_TRUE(arrancar());
    ASSERT_EQ(vistas(), (std::vector<Tipo>{Tipo::arrancando, Tipo::enMarcha}));
    const EstadoEjecucion& enMarcha = *ultimaVista();
    const std::string url = enMarcha.url;
    EXPECT_EQ(url, ejecucion_->direccion());
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(ejecucion_->puerto()) + "/");
    EXPECT_GT(ejecucion_->puerto(), tomado ? EjecucionLocal::puertoInicial : EjecucionLocal::puertoInicial - 1);
    EXPECT_LT(ejecucion_->puerto(), EjecucionLocal::puertoInicial + 200);
    EXPECT_EQ(enMarcha.node.substr(0, 4), "v22.");
    EXPECT_EQ(estadoGet(url), 200);
    // The server's own line reached the log with the port it was given.
    EXPECT_TRUE(prueba::iterarHasta(
        [&] {
            return ejecucion_->registro().ultimas(60).find("escuchando en " + std::to_string(ejecucion_->puerto())) !=
                   std::string::npos;
        },
        10));
    ::close(ocupado);

    const auto pids = arbolCompleto();
    ASSERT_GE(pids.size(), 4u);
    const auto antes = mensajes_.size();
    ejecucion_->parar();
    EXPECT_FALSE(ejecucion_->servidor());
    EXPECT_TRUE(ningunoVivo(pids));
    // Stopping is not reported by the run itself.
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_TRUE(std::none_of(mensajes_.begin() + static_cast<long>(antes), mensajes_.end(),
                             [](const EstadoEjecucion& m) { return esVista(m); }));
    EXPECT_FALSE(estadoGet(url).has_value());
}

TEST_F(EjecucionLocalTest, UnaSegundaCorridaParaLaPrimeraYSinAppSoloAvisa) {
    app();
    ASSERT_TRUE(arrancar());
    const auto primeros = arbolCompleto();
    ASSERT_GE(primeros.size(), 4u);
    mensajes_.clear();
    ASSERT_TRUE(arrancar());
    EXPECT_TRUE(ningunoVivo(primeros));
    // No "parada" for the first: only the new run's states.
    EXPECT_EQ(vistas(), (std::vector<Tipo>{Tipo::arrancando, Tipo::enMarcha}));
    const auto segundos = arbolCompleto();

    // Without "package.json" the running server goes and only "sinApp" is said.
    fs::remove(carpeta_ / "package.json");
    mensajes_.clear();
    ASSERT_TRUE(arrancar());
    EXPECT_TRUE(ningunoVivo(segundos));
    EXPECT_EQ(mensajes_, (std::vector<EstadoEjecucion>{{.tipo = Tipo::sinApp}}));
}

TEST_F(EjecucionLocalTest, DosCorridasSolapadasDejanUnSoloServidor) {
    app();
    auto a = prueba::lanzarPrueba(corrida(ejecucion_->arrancar()));
    auto b = prueba::lanzarPrueba(corrida(ejecucion_->arrancar()));
    ASSERT_TRUE(a.esperar(90));
    ASSERT_TRUE(b.esperar(90));
    ASSERT_TRUE(ejecucion_->servidor());
    const pid_t guardado = ejecucion_->servidor()->pid();
    // Every npm of this project's folder that is still alive is the stored one.
    std::vector<pid_t> npms;
    for (const pid_t p : Procesos::hijos(::getpid()))
        if (prueba::vivo(p)) npms.push_back(p);
    EXPECT_EQ(npms, std::vector<pid_t>{guardado});
    const auto pids = arbolCompleto();
    // The quit stops every live run's server.
    EjecucionLocal::pararTodas();
    EXPECT_TRUE(ningunoVivo(pids));
}

TEST_F(EjecucionLocalTest, SinRespuestaDeSaludSeParaConElAviso) {
    app(404);
    EjecucionLocal::tiempos = {8, 0.05, 2.0};
    ASSERT_TRUE(arrancar());
    EXPECT_EQ(vistas(), (std::vector<Tipo>{Tipo::arrancando, Tipo::parada}));
    const std::string registro = ultimaVista()->texto;
    const std::string nota = "\n(no responde en /salud en 20 s)";
    ASSERT_GE(registro.size(), nota.size());
    EXPECT_EQ(registro.substr(registro.size() - nota.size()), nota);
    EXPECT_FALSE(ejecucion_->servidor());
    EXPECT_FALSE(estadoGet(ejecucion_->direccion()).has_value());
}

// Another program takes the run's port as soon as the run has picked it,
// before npm starts (here the test's own listener: outside the server's tree
// and group) and answers "/salud" with 200, yet it is not the app: the run
// never asks it, never says "enMarcha" and stops after its attempts. The
// attempts are counted, not timed, so a slow machine only makes them slower.
TEST_F(EjecucionLocalTest, OtroProgramaEnElPuertoNoEsLaApp) {
    escribir("server.js", "setInterval(() => {}, 1000);\n");
    escribir("package.json", R"({"name": "prueba", "version": "1.0.0", "scripts": {"start": "node server.js"}})");
    std::unique_ptr<prueba::ServidorHTTPPrueba> ajeno;
    ejecucion_->fijarEnviar([this, &ajeno](const EstadoEjecucion& m) {
        mensajes_.push_back(m);
        if (m.tipo == Tipo::arrancando)
            ajeno = std::make_unique<prueba::ServidorHTTPPrueba>(
                [](const prueba::PeticionHTTP&) { return prueba::ServidorHTTPPrueba::respuesta(200, "ajeno"); },
                static_cast<std::uint16_t>(ejecucion_->puerto()));
    });
    EjecucionLocal::tiempos = {20, 0.05, 2.0};
    ASSERT_TRUE(arrancar());
    ASSERT_TRUE(ajeno) << describir(mensajes_);
    EXPECT_EQ(ajeno->conexiones(), 0u) << "the run asked the other program";
    EXPECT_EQ(vistas(), (std::vector<Tipo>{Tipo::arrancando, Tipo::parada}));
    EXPECT_FALSE(ejecucion_->servidor());
    // It was there, answering on the run's address all along.
    EXPECT_EQ(estadoGet(ejecucion_->direccion() + "salud"), 200);
}

// The port found free is taken by another program before the server
// listens; the server fails to listen and ends. The run starts it again on
// another free port and the app comes up there.
TEST_F(EjecucionLocalTest, UnPuertoQueOtroTomaAntesSeCambiaPorOtro) {
    escribir("server.js", std::string(lanzarAjenoJs) + R"js(
const fs = require('fs');
function arrancar() {
  // Unhandled, a failure to listen ends the server with an error.
  require('http').createServer((q, r) => r.end('app')).listen(Number(process.env.PORT), '127.0.0.1');
}
if (fs.existsSync('ajeno.pid')) arrancar();
else {
  lanzarAjeno();
  const espera = setInterval(() => { if (fs.existsSync('ajeno.listo')) { clearInterval(espera); arrancar(); } }, 20);
}
)js");
    escribir("package.json", R"({"name": "prueba", "version": "1.0.0", "scripts": {"start": "node server.js"}})");
    const MatarAlAcabar ajeno{carpeta_ / "ajeno.pid"};
    const int primero = EjecucionLocal::puertoInicial;
    ASSERT_TRUE(arrancar());
    ASSERT_EQ(vistas(), (std::vector<Tipo>{Tipo::arrancando, Tipo::enMarcha})) << describir(mensajes_);
    EXPECT_GT(ejecucion_->puerto(), primero);
    EXPECT_NE(ejecucion_->registro().ultimas(60).find("otro programa ha ocupado el puerto"), std::string::npos)
        << ejecucion_->registro().ultimas(60);
    // The address given is our app's, not the other program's.
    PeticionHTTP p;
    p.url = ejecucion_->direccion();
    p.tiempoLimite = 5;
    const auto r = pedir(p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cuerpo, "app");
}

TEST_F(EjecucionLocalTest, UnServidorQueTerminaSoloDaSuCodigo) {
    escribir("package.json", R"({"scripts": {"start": "node -e \"console.log('me voy'); process.exit(1)\""}})");
    ASSERT_TRUE(arrancar());
    ASSERT_EQ(vistas(), (std::vector<Tipo>{Tipo::arrancando, Tipo::parada}));
    EXPECT_EQ(ultimaVista()->codigo, 1);
    EXPECT_FALSE(ejecucion_->servidor());
}

TEST_F(EjecucionLocalTest, InstalaLasDependenciasSoloCuandoHacenFalta) {
    escribir("saludo/package.json", R"({"name": "saludo", "version": "1.0.0", "main": "index.js"})");
    escribir("saludo/index.js", "module.exports = 'hola';\n");
    app(200, R"(, "dependencies": {"saludo": "file:./saludo"})");
    ASSERT_TRUE(arrancar());
    EXPECT_EQ(vistas(), (std::vector<Tipo>{Tipo::instalando, Tipo::arrancando, Tipo::enMarcha}));
    EXPECT_TRUE(fs::exists(carpeta_ / "node_modules" / "saludo"));
    // "node_modules" is there now: no second install.
    mensajes_.clear();
    ASSERT_TRUE(arrancar());
    EXPECT_EQ(vistas(), (std::vector<Tipo>{Tipo::arrancando, Tipo::enMarcha}));
    ejecucion_->parar();

    // An install that fails: "parada" with the log, no "codigo", no server.
    fs::remove_all(carpeta_ / "node_modules");
    escribir("package.json", R"({"scripts": {"start": "node server.js", "preinstall": "echo no se puede instalar; exit 1"},
                                 "dependencies": {"saludo": "file:./saludo"}})");
    mensajes_.clear();
    ASSERT_TRUE(arrancar());
    EXPECT_EQ(vistas(), (std::vector<Tipo>{Tipo::instalando, Tipo::parada}));
    const EstadoEjecucion& parada = *ultimaVista();
    EXPECT_FALSE(parada.codigo);
    EXPECT_NE(parada.texto.find("no se puede instalar"), std::string::npos);
    EXPECT_FALSE(ejecucion_->servidor());
}

TEST_F(EjecucionLocalTest, DecidirSiHayQueInstalarYSiHayPruebas) {
    const struct {
        const char* paquete;
        bool instalar;
        bool pruebas;
    } casos[] = {
        {R"({"dependencies": {"a": "1"}, "scripts": {"test": "x"}})", true, true},
        {R"({"dependencies": {}, "devDependencies": {"a": "1"}})", false, false},
        {R"({"dependencies": ["a"], "scripts": ["test"]})", false, false},
        {R"({"scripts": {"start": "node s.js"}})", false, false},
        {R"({"scripts": {"test": null}})", false, true},
        {"[1, 2]", false, false},
        {"no es json", false, false},
        {"", false, false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(LecturasEjecucion::hayDependencias(c.paquete), c.instalar) << c.paquete;
        EXPECT_EQ(LecturasEjecucion::hayPruebas(c.paquete), c.pruebas) << c.paquete;
    }
}

TEST_F(EjecucionLocalTest, LasPruebasDelProyectoDicenSiPasaron) {
    const struct {
        const char* guion;
        bool ok;
        std::vector<std::string> lineas;
    } casos[] = {
        {R"(node -e \"console.log('uno'); console.log('dos'); console.log('tres')\")", true, {"uno", "dos", "tres"}},
        {R"(node -e \"console.log('falla: 1 de 2'); process.exit(1)\")", false, {"falla: 1 de 2"}},
    };
    for (const auto& c : casos) {
        escribir("package.json", std::string(R"({"scripts": {"test": ")") + c.guion + "\"}}");
        mensajes_.clear();
        const auto r = prueba::esperarTarea(ejecucion_->comprobar(), std::chrono::seconds(60));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->first, c.ok);
        std::vector<EstadoEjecucion> esperados{{.tipo = Tipo::pruebasEmpiezan}};
        std::string salida;
        for (const auto& l : c.lineas) {
            esperados.push_back({.tipo = Tipo::lineaPrueba, .texto = l});
            salida += l + "\n";
        }
        esperados.push_back({.tipo = Tipo::pruebasAcaban, .pasaron = c.ok});
        EXPECT_EQ(mensajes_, esperados) << c.guion;
        EXPECT_EQ(r->second, salida);
    }
    // Only a start script: the no-tests message and no npm at all.
    escribir("package.json", R"({"scripts": {"start": "node s.js"}})");
    mensajes_.clear();
    const auto r = prueba::esperarTarea(ejecucion_->comprobar(), std::chrono::seconds(60));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->first);
    EXPECT_EQ(
        mensajes_,
        (std::vector<EstadoEjecucion>{{.tipo = Tipo::sinPruebas, .texto = "Esta aplicación aún no tiene pruebas."}}));
}

TEST_F(EjecucionLocalTest, SoltarElProyectoParaSuServidor) {
    app();
    ASSERT_TRUE(arrancar());
    const auto pids = arbolCompleto();
    ASSERT_GE(pids.size(), 4u);
    ejecucion_.reset();
    EXPECT_TRUE(ningunoVivo(pids));
}

}  // namespace
}  // namespace sorvenia
