// The servers screen's file browser as the user has it: the real page and
// its model against the tests' own OpenSSH server on a loopback port (a
// VPS under the alias of server 41). A file whose name holds line feeds and
// tabs is one row, its name shown with visible symbols; opening it, and
// deleting it, act on that file and on no other; a folder with such a name
// opens by its listed path; messages that name a path
// the browser never listed, or a new name with "/", change nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "entorno_servidores.h"
#include "esperar_bucle.h"
#include "plataforma/correr_corto.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "servidores/acceso_vps.h"
#include "servidores/gui/servidores_modelo.h"
#include "servidores/gui/servidores_web.h"
#include "servidores/identidad_ssh.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
namespace I = IdentidadSSH;
namespace V = AccesoVPS;
using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;
using namespace std::chrono_literals;

constexpr std::int64_t id = 41;
// The text of the page's newest notice ("" without one).
const std::string avisoReciente =
    "(document.querySelector('#avisos .aviso:last-child span') || {textContent: ''}).textContent";
// A line-based listing would read this name as the file "a" and a second
// row for "victima", and an action on that row would reach the real file.
const std::string falsa = "a\nd\t0\t0\t-rw-r--r--\tvictima";
const std::string falsaVista = "a␊d␉0␉0␉-rw-r--r--␉victima";
const std::string noListado = "Ese elemento ya no está en la lista: vuelve a abrir la carpeta.";

std::string leer(const fs::path& f) {
    std::ifstream e(f, std::ios::binary);
    std::stringstream s;
    s << e.rdbuf();
    return s.str();
}

class ArchivosPagina : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(iniciarGtk());
        std::string motivo;
        sshd_ = prueba::sshd(&motivo);
        ASSERT_NE(sshd_, nullptr) << motivo;
        const auto preparado = esperarTarea(I::prepararFuera(id, "127.0.0.1"));
        ASSERT_TRUE(preparado && *preparado);
        if (!*esperarTarea(V::tieneAcceso(id), 30s)) {
            const auto r = esperarTarea(V::instalarLlave(id, prueba::claveRoot), 30s);
            ASSERT_TRUE(r && *r) << (r ? r->fallo().mensaje : "sin respuesta") << sshd_->registro();
        }
        arbol_ = sshd_->casa() / "arbol-pagina";
        fs::remove_all(arbol_);
        fs::create_directories(arbol_);
        std::ofstream(arbol_ / falsa) << "soy la del nombre raro";
        std::ofstream(arbol_ / "victima") << "soy la víctima";
        pantalla_ = std::make_unique<ServidoresWeb>(nullptr, nullptr);
        ASSERT_TRUE(cumple("window.servidores && document.readyState === 'complete'"));
    }
    void TearDown() override { pantalla_.reset(); }

    // What the page's function body returns; null while it cannot answer.
    json pagina(const std::string& cuerpo, json argumentos = json::object()) {
        const auto r = esperarTarea(pantalla_->modelo().web()->llamar(cuerpo, std::move(argumentos)));
        return r && r->ok() ? **r : json();
    }
    bool cumple(const std::string& expresion, json argumentos = json::object(),
                std::chrono::milliseconds limite = 30s) {
        return esperarHasta([&] { return pagina("return Boolean(" + expresion + ");", argumentos) == json(true); },
                            limite);
    }
    // The rows of the folder shown: the name as the server gave it, the
    // path the page acts on, and what the user reads.
    json filas() {
        return pagina(
            "return [...document.querySelectorAll('#entradas tr')].map(f => ({nombre: f.dataset.nombre, "
            "ruta: f.dataset.ruta ?? null, visto: f.querySelector('.nombre-entrada').textContent}));");
    }
    // Clicks the `boton`-th action of the row whose name is `nombre`.
    void pulsarEnFila(const std::string& nombre, int boton) {
        ASSERT_EQ(pagina("const f = [...document.querySelectorAll('#entradas tr')].find(f => f.dataset.nombre === "
                         "nombre); f.querySelectorAll('.acciones button')[boton].click(); return true;",
                         {{"nombre", nombre}, {"boton", boton}}),
                  json(true))
            << nombre;
    }
    // Sends a message as the page would; the notice it brings back.
    bool avisoTras(const json& mensaje, const std::string& aviso) {
        pagina(
            "document.getElementById('avisos')?.replaceChildren();"
            "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: mensaje})); return true;",
            {{"mensaje", mensaje.dump()}});
        return cumple(avisoReciente + " === aviso", {{"aviso", aviso}});
    }
    // The server chosen, its files view open on the test's folder.
    void abrirArbol() {
        pagina(
            "window.servidores.lista({vps: [{id: 41, nombre: 'vps', ip: '127.0.0.1'}]});"
            "document.querySelector(\".servidor[data-id='41']\").click(); return true;");
        ASSERT_TRUE(cumple("document.body.dataset.acceso === 'ok'", {}, 60s)) << sshd_->registro();
        pagina("document.querySelector('#pestanas [data-vista=archivos]').click(); return true;");
        ASSERT_TRUE(cumple("document.body.dataset.carpeta"));
        pagina("document.getElementById('ruta').value = ruta; document.getElementById('ir').click(); return true;",
               {{"ruta", arbol_.string()}});
        ASSERT_TRUE(cumple("document.body.dataset.carpeta === ruta", {{"ruta", arbol_.string()}}));
    }

    prueba::SshdPrueba* sshd_ = nullptr;
    fs::path arbol_;
    std::unique_ptr<ServidoresWeb> pantalla_;
};

TEST_F(ArchivosPagina, UnNombreConSaltosEsUnaFilaYBorrarlaNoTocaOtra) {
    abrirArbol();
    const std::string ruta = (arbol_ / falsa).string();
    const std::string victima = (arbol_ / "victima").string();
    ASSERT_EQ(filas(), json::array({{{"nombre", falsa}, {"ruta", ruta}, {"visto", falsaVista}},
                                    {{"nombre", "victima"}, {"ruta", victima}, {"visto", "victima"}}}));

    // Opening it shows that file, its path with the same symbols.
    pagina("[...document.querySelectorAll('#entradas .nombre-entrada')][0].click(); return true;");
    ASSERT_TRUE(
        cumple("!document.getElementById('visor').hidden && "
               "document.getElementById('visor-texto').textContent === 'soy la del nombre raro'"));
    EXPECT_EQ(pagina("return document.getElementById('visor-ruta').textContent;"), arbol_.string() + "/" + falsaVista);

    // «Borrar» asks in the page's dialog first; accepted, that file goes, and
    // "victima" stays.
    pulsarEnFila(falsa, 2);
    ASSERT_TRUE(cumple("!document.getElementById('capa').hidden"));
    EXPECT_EQ(pagina("return [document.getElementById('dialogo-titulo').textContent, "
                     "document.getElementById('dialogo-texto').textContent];"),
              json::array({"¿Borrar «" + falsaVista + "»?", "No se puede deshacer."}));
    pagina("document.getElementById('dialogo-aceptar').click(); return true;");
    ASSERT_TRUE(cumple(avisoReciente + " === 'Borrado'"));
    EXPECT_FALSE(fs::exists(arbol_ / falsa));
    EXPECT_EQ(leer(arbol_ / "victima"), "soy la víctima");
    ASSERT_TRUE(cumple("document.querySelectorAll('#entradas tr').length === 1"));
    EXPECT_EQ(filas(), json::array({{{"nombre", "victima"}, {"ruta", victima}, {"visto", "victima"}}}));

    // «Renombrar» names the entry by its path; the dialog's field starts with
    // the shown name, Enter accepts, and the new name goes beside it.
    pulsarEnFila("victima", 1);
    ASSERT_TRUE(cumple("document.getElementById('dialogo-campo')?.value === 'victima'"));
    pagina("const c = document.getElementById('dialogo-campo'); c.value = 'renombrada';"
           "c.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); return true;");
    ASSERT_TRUE(cumple(avisoReciente + " === 'Renombrado'"));
    EXPECT_EQ(leer(arbol_ / "renombrada"), "soy la víctima");
    EXPECT_FALSE(fs::exists(arbol_ / "victima"));
}

// A folder whose name holds a line feed opens by the path the listing gave;
// the path field shows it with the same symbols, and "Ir" on it as shown
// stays there.
TEST_F(ArchivosPagina, UnaCarpetaConSaltoSeAbrePorSuRuta) {
    const fs::path sub = arbol_ / "sub\ncarpeta";
    fs::create_directories(sub);
    std::ofstream(sub / "dentro") << "x";
    abrirArbol();
    const json dentro = json::array({{{"nombre", "dentro"}, {"ruta", sub.string() + "/dentro"}, {"visto", "dentro"}}});
    pagina("document.querySelector('#entradas tr[data-tipo=dir] .nombre-entrada').click(); return true;");
    ASSERT_TRUE(cumple("document.body.dataset.carpeta === ruta", {{"ruta", sub.string()}}));
    EXPECT_EQ(filas(), dentro);
    EXPECT_EQ(pagina("return document.getElementById('ruta').value;"), arbol_.string() + "/sub␊carpeta");

    pagina(
        "document.getElementById('entradas').replaceChildren(); document.getElementById('ir').click(); return true;");
    ASSERT_TRUE(cumple("document.querySelectorAll('#entradas tr').length > 0"));
    EXPECT_EQ(pagina("return document.body.dataset.carpeta;"), sub.string());
    EXPECT_EQ(filas(), dentro);
}

// Whatever the page sends, only what the last listing gave is acted on,
// and a new name stays in its folder.
TEST_F(ArchivosPagina, SoloSeTocaLoListado) {
    abrirArbol();
    std::ofstream(arbol_ / "sin-listar") << "llegó después";
    const std::string arbol = arbol_.string();
    const std::string victima = arbol + "/victima";
    const std::string nombreNoVale = "Ese nombre no vale: no puede estar vacío, llevar «/» ni ser «.» o «..».";
    struct Caso {
        json mensaje;
        std::string aviso;
    };
    const Caso casos[] = {
        {{{"tipo", "borrar"}, {"servidor", id}, {"ruta", arbol + "/sin-listar"}}, noListado},
        {{{"tipo", "borrar"}, {"servidor", id}, {"ruta", arbol + "//victima"}}, noListado},
        {{{"tipo", "borrar"}, {"servidor", 42}, {"ruta", victima}}, noListado},
        {{{"tipo", "descargar"}, {"servidor", id}, {"ruta", arbol + "/sin-listar"}}, noListado},
        {{{"tipo", "renombrar"}, {"servidor", id}, {"ruta", arbol + "/sin-listar"}, {"nombre", "x"}}, noListado},
        {{{"tipo", "renombrar"}, {"servidor", id}, {"ruta", victima}, {"nombre", "../fuera"}}, nombreNoVale},
        {{{"tipo", "renombrar"}, {"servidor", id}, {"ruta", victima}, {"nombre", ".."}}, nombreNoVale},
        {{{"tipo", "carpeta"}, {"servidor", id}, {"carpeta", sshd_->casa().string()}, {"nombre", "x"}}, noListado},
        {{{"tipo", "carpeta"}, {"servidor", id}, {"carpeta", arbol}, {"nombre", "../x"}}, nombreNoVale},
        {{{"tipo", "subir"}, {"servidor", id}, {"ruta", sshd_->casa().string()}}, noListado},
    };
    for (const auto& c : casos) EXPECT_TRUE(avisoTras(c.mensaje, c.aviso)) << c.mensaje.dump();
    EXPECT_EQ(leer(arbol_ / "sin-listar"), "llegó después");
    EXPECT_EQ(leer(arbol_ / "victima"), "soy la víctima");
    EXPECT_FALSE(fs::exists(sshd_->casa() / "fuera"));
    EXPECT_FALSE(fs::exists(sshd_->casa() / "x"));

    // A new folder in the one shown is made there.
    EXPECT_TRUE(
        avisoTras({{"tipo", "carpeta"}, {"servidor", id}, {"carpeta", arbol}, {"nombre", "nueva"}}, "Carpeta creada"));
    EXPECT_TRUE(fs::is_directory(arbol_ / "nueva"));
}

}  // namespace
}  // namespace sorvenia
