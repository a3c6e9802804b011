// The settings sheet with its real page in a real web view under Xvfb, the
// real Secret Service of the test session, and stand-in providers on
// 127.0.0.1: «Cargando…» until its page paints, opened by the navigation on
// either tab, keys saved through the
// page (a rejected one stores nothing), the cards the home page and the
// editor get when the sheet closes, connections saved and tested against a
// stand-in MCP server, a font added through the chooser, and the bridge
// registered in the AI clients' files, the video tool fetched when AI video
// is switched on. Screenshots of both tabs stay in
// build/capturas/.
#include "app/presentador_ajustes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>

#include "aislado.h"
#include "cache_propia.h"
#include "centro/centro.h"
#include "cuenta/llavero.h"
#include "editor_doble.h"
#include "ejecutar_prueba.h"
#include "esperar_bucle.h"
#include "foto_prueba.h"
#include "ias/deteccion.h"
#include "ias/estado_ias.h"
#include "ias/inicio_sesion.h"
#include "integraciones/conexiones.h"
#include "medios/fuentes.h"
#include "medios/instalacion_video.h"
#include "pagina_prueba.h"
#include "pantalla_prueba.h"
#include "pantallas/datos_inicio.h"
#include "pantallas/gui/ajustes_hoja.h"
#include "pantallas/gui/ajustes_modelo.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/pintura_widget.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/navegador.h"
#include "plataforma/objeto_g.h"
#include "plataforma/preferencias.h"
#include "servidor_http_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using prueba::esperarHasta;
using prueba::ServidorHTTPPrueba;

// Off the main thread, where the keychain may be read.
std::optional<std::string> enLlavero(const std::string& cuenta) {
    return std::async(std::launch::async, [cuenta] { return Llavero::leer(cuenta); }).get();
}

json tarjeta(const json& tarjetas, const std::string& id) {
    for (const auto& t : tarjetas)
        if (t["id"] == id) return t;
    return {};
}

class AjustesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::unsetenv("XDG_DATA_DIRS");
        prueba::usarCachePropia();
        // The real claude and codex are the ones the login shell finds
        // (registering in Claude Code runs "claude mcp add"; a tool that is
        // not installed offers how to install it instead of «Conectar»).
        fs::create_symlink(CLAUDE_BIN, prueba::raizAislada() / "path-login" / "claude");
        fs::create_symlink(CODEX_BIN, prueba::raizAislada() / "path-login" / "codex");
        ASSERT_TRUE(prueba::prepararPantallas(CARPETA_RECURSOS)) << "Hace falta una pantalla (xvfb-run).";
    }

    void SetUp() override {
        std::map<std::string, std::string> hosts;
        for (const char* s : {"gemini", "openai", "elevenlabs", "pexels", "unsplash"})
            hosts[s] = "http://127.0.0.1:" + std::to_string(proveedor.puerto());
        ASSERT_TRUE(Preferencias::estandar().fijarMapaTextos("pruebas.hostsServicios", hosts));
        anterior_ = Navegador::usarAbridor([this](const std::string& uri) {
            abiertos.push_back(uri);
            return true;
        });
        presentador = std::make_unique<PresentadorAjustes>(nav, nullptr);
        Centro::compartido().editor = editor;
    }

    void TearDown() override {
        presentador.reset();
        InstalacionVideo::global().reiniciar();
        Centro::compartido().editor.reset();
        Navegador::usarAbridor(anterior_);
    }

    const AjustesHoja& hoja() const { return *presentador->hoja(); }

    // The page's answer to a script (the body of an async function).
    json en(const std::string& guion) {
        auto r = prueba::esperarTarea(hoja().vista().llamar(guion));
        EXPECT_TRUE(r && r->ok()) << guion << (r && !r->ok() ? r->fallo().mensaje : "");
        return r && r->ok() ? **r : json();
    }
    bool esperarPagina(const std::string& condicion, std::chrono::milliseconds limite = std::chrono::seconds(20)) {
        return esperarHasta([&] { return en("return !!(" + condicion + ");") == true; }, limite);
    }
    // The text of the page's newest notice ("" without one).
    std::string aviso() {
        return en("return (document.querySelector('#avisos .aviso:last-child span') || {textContent: ''}).textContent;")
            .get<std::string>();
    }

    // The visible part of the sheet, as a person would see it.
    void capturar(const std::string& nombre) {
        bool hecho = false;
        Ref<GdkTexture> textura;
        struct Caja {
            bool* hecho;
            Ref<GdkTexture>* textura;
        } caja{&hecho, &textura};
        webkit_web_view_get_snapshot(
            hoja().vista().vistaWeb(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* objeto, GAsyncResult* resultado, gpointer datos) {
                auto* c = static_cast<Caja*>(datos);
                GdkTexture* t = webkit_web_view_get_snapshot_finish(comoG<WebKitWebView>(objeto), resultado, nullptr);
                if (t != nullptr) *c->textura = Ref<GdkTexture>::adoptar(t);
                *c->hecho = true;
            },
            &caja);
        ASSERT_TRUE(esperarHasta([&] { return hecho; }));
        ASSERT_TRUE(textura);
        EXPECT_TRUE(gdk_texture_save_to_png(textura.get(), prueba::rutaCaptura(nombre).c_str()));
    }

    // The same at another size of the sheet (the page lays itself out
    // again first).
    void capturarEn(const std::string& nombre, int ancho, int alto) {
        gtk_window_set_default_size(hoja().ventana(), ancho, alto);
        ASSERT_TRUE(esperarHasta([&] { return en("return innerWidth;") == json(ancho); })) << nombre;
        prueba::pausa(300);
        capturar(nombre);
    }

    std::string respuesta = ServidorHTTPPrueba::respuesta(200, "{}");
    ServidorHTTPPrueba proveedor{[this](const prueba::PeticionHTTP&) { return respuesta; }};
    std::shared_ptr<Navegacion> nav = std::make_shared<Navegacion>();
    std::shared_ptr<prueba::EditorDoble> editor = std::make_shared<prueba::EditorDoble>("0123456789abcdef");
    std::unique_ptr<PresentadorAjustes> presentador;
    std::vector<std::string> abiertos;

private:
    Navegador::Abridor anterior_;
};

// A picture with nothing in it: none drawn, or every pixel looked at (every
// third of every third row) of one colour.
bool vacia(const Ref<GdkTexture>& textura) {
    if (!textura) return true;
    const auto pixeles = pixelesDe(textura.get());
    const guchar* primero = pixeles.en(0, 0);
    for (int y = 0; y < pixeles.alto; y += 3)
        for (int x = 0; x < pixeles.ancho; x += 3)
            if (!std::equal(primero, primero + 4, pixeles.en(x, y))) return false;
    return true;
}

// Until its page has painted, the sheet shows «Cargando…» over the window's
// background: every frame the window paints, from the first, has something
// in it. A picture of that state is kept.
TEST_F(AjustesTest, LaHojaDiceCargandoHastaQueSuPaginaSePinta) {
    struct Mirada {
        GtkWindow* ventana = nullptr;
        const AjustesHoja* hoja = nullptr;
        int fotogramas = 0;
        int cargando = 0;
        int vacios = 0;
        bool foto = false;
    } mirada;
    nav->fijarAjustes(true);
    ASSERT_NE(presentador->hoja(), nullptr);
    mirada.ventana = hoja().ventana();
    mirada.hoja = presentador->hoja();
    GdkFrameClock* reloj = gtk_widget_get_frame_clock(comoG<GtkWidget>(mirada.ventana));
    ASSERT_NE(reloj, nullptr);
    const auto alPintar = +[](GdkFrameClock*, gpointer datos) {
        auto* m = static_cast<Mirada*>(datos);
        GtkWidget* contenido = gtk_window_get_child(m->ventana);
        if (contenido == nullptr || gtk_widget_get_width(contenido) <= 0) return;  // not laid out yet
        ++m->fotogramas;
        const bool cargando = m->hoja->cargando();
        m->cargando += cargando ? 1 : 0;
        const auto textura = prueba::texturaDeVentana(m->ventana);
        if (vacia(textura)) {
            ++m->vacios;
            std::fprintf(stderr, "vacío: fotograma %d, cargando=%d\n", m->fotogramas, cargando ? 1 : 0);
        } else if (cargando && !m->foto) {
            m->foto = prueba::guardarCaptura("ajustes-cargando.png", prueba::pngDeVentana(m->ventana));
        }
    };
    const gulong senal = g_signal_connect(reloj, "after-paint", G_CALLBACK(alPintar), &mirada);
    const bool pintada = esperarHasta([&] { return !hoja().cargando(); }, std::chrono::seconds(30));
    // A few frames of the page itself.
    prueba::dejarCorrer(std::chrono::milliseconds(300));
    g_signal_handler_disconnect(reloj, senal);
    ASSERT_TRUE(pintada) << "the page never painted";
    EXPECT_GT(mirada.cargando, 0) << "no frame showed «Cargando…»";
    EXPECT_TRUE(mirada.foto);
    EXPECT_GT(mirada.fotogramas, mirada.cargando) << "no frame of the page";
    EXPECT_EQ(mirada.vacios, 0) << "an empty frame out of " << mirada.fotogramas;
    EXPECT_TRUE(esperarPagina("document.querySelectorAll('#servicios li').length === 7"));
}

TEST_F(AjustesTest, ClavesDesdeLaPaginaYTarjetas) {
    nav->fijarAjustes(true);
    ASSERT_NE(presentador->hoja(), nullptr);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#servicios li').length === 7"));
    EXPECT_EQ(en("return document.getElementById('integraciones').hidden;"), false);
    EXPECT_EQ(prueba::fallosDeInsignias(hoja().vista(), "#servicios li"), std::vector<std::string>(7, ""));

    // Rejected: the provider's rejection sentence, and nothing in the keychain.
    respuesta = ServidorHTTPPrueba::respuesta(401, R"({"error":"invalid_api_key"})");
    en(R"(const li = document.querySelector('#servicios li[data-id="openai"]');
          li.querySelector('input').value = '  sk-mala ';
          li.querySelector('button.principal').click();)");
    ASSERT_TRUE(esperarPagina(
        "[...document.querySelectorAll('#avisos .aviso span')].some(s => s.textContent.includes('no acepta'))"));
    EXPECT_EQ(aviso(), "OpenAI no acepta esa clave. Cópiala otra vez de su web (sin espacios) y vuelve a pegarla.");
    EXPECT_EQ(en("return document.querySelector('#avisos .aviso:last-child').className;"), "aviso error");
    EXPECT_EQ(enLlavero("servicio:openai"), std::nullopt);
    EXPECT_EQ(proveedor.peticiones().back().cabeceras.at("authorization"), "Bearer sk-mala");

    // Accepted: stored in the Secret Service, the row says so.
    respuesta = ServidorHTTPPrueba::respuesta(200, "{}");
    en(R"(const li = document.querySelector('#servicios li[data-id="openai"]');
          li.querySelector('input').value = 'sk-buena';
          li.querySelector('button.principal').click();)");
    ASSERT_TRUE(esperarPagina(
        "(document.querySelector('#avisos .aviso:last-child span') || {textContent: ''}).textContent.includes('la clave funciona')"));
    EXPECT_EQ(aviso(), "OpenAI conectado: la clave funciona");
    EXPECT_EQ(enLlavero("servicio:openai"), "sk-buena");
    ASSERT_TRUE(esperarPagina(
        R"(document.querySelector('#servicios li[data-id="openai"] .estado').textContent === 'Conectado')"));
    capturar("ajustes-integraciones.png");
    capturarEn("ajustes-integraciones-1000x640.png", 1000, 640);

    // Closing from the page: the sheet goes, the editor's page and the home
    // page's source of cards show the key as connected.
    editor->paginas.clear();
    en("document.getElementById('cerrar').click();");
    ASSERT_TRUE(esperarHasta([&] { return presentador->hoja() == nullptr; }));
    EXPECT_FALSE(nav->ajustes());
    ASSERT_FALSE(editor->paginas.empty());
    EXPECT_EQ(editor->paginas.back().first, "integraciones");
    EXPECT_EQ(tarjeta(editor->paginas.back().second, "openai")["estado"], "activo");
    EXPECT_EQ(tarjeta(nav->integraciones(), "openai")["estado"], "activo");
    EXPECT_EQ(tarjeta(nav->integraciones(), "pexels")["estado"], "conectar");

    // Removing it from a new sheet.
    nav->fijarAjustes(true);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#servicios li').length === 7"));
    en(R"(document.querySelector('#servicios li[data-id="openai"] button.peligro').click();)");
    ASSERT_TRUE(esperarPagina(
        "(document.querySelector('#avisos .aviso:last-child span') || {textContent: ''}).textContent === 'OpenAI desconectado'"));
    EXPECT_EQ(enLlavero("servicio:openai"), std::nullopt);
}

TEST_F(AjustesTest, ConexionesDesdeLaPagina) {
    respuesta = ServidorHTTPPrueba::respuesta(
        200, R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","serverInfo":{"name":"x"}}})");
    const std::string url = "http://127.0.0.1:" + std::to_string(proveedor.puerto()) + "/mcp";
    nav->fijarAjustes(true);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#servicios li').length === 7"));
    en("const f = document.getElementById('form-conexion');"
       "document.getElementById('nueva-conexion').open = true;"
       "f.elements.nombre.value = 'Mi MCP'; f.elements.url.value = '  " +
       url +
       " ';"
       "f.elements.secreto.value = 'tok-9'; f.requestSubmit();");
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#conexiones li[data-id]').length === 1"));
    EXPECT_EQ(aviso(), "Conexión guardada. Tu IA la tendrá desde el próximo encargo.");
    EXPECT_EQ(prueba::fallosDeInsignias(hoja().vista(), "#conexiones li[data-id]"), std::vector<std::string>{""});
    const auto lista = Conexiones::lista();
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].nombre, "mi-mcp");
    EXPECT_EQ(lista[0].url, url);
    EXPECT_EQ(enLlavero("conexion:" + lista[0].id), "tok-9");

    en("document.querySelector('#conexiones li[data-id] button:nth-of-type(1)').click();");
    ASSERT_TRUE(esperarPagina("document.querySelector('[data-prueba]').textContent.startsWith('Funciona')"));
    EXPECT_EQ(proveedor.peticiones().back().cabeceras.at("authorization"), "Bearer tok-9");

    // A refused save answers with its reason and changes nothing.
    en("const f = document.getElementById('form-conexion');"
       "f.elements.nombre.value = 'otra'; f.elements.url.value = 'http://ejemplo.com/mcp'; f.requestSubmit();");
    ASSERT_TRUE(esperarPagina(
        "(document.querySelector('#avisos .aviso:last-child span') || {textContent: ''}).textContent.startsWith('La dirección')"));
    EXPECT_EQ(Conexiones::lista().size(), 1u);

    en("document.querySelector('#conexiones li[data-id] button.peligro').click();");
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#conexiones li[data-id]').length === 0"));
    EXPECT_TRUE(Conexiones::lista().empty());
    EXPECT_EQ(enLlavero("conexion:" + lista[0].id), std::nullopt);
}

TEST_F(AjustesTest, FuentesDesdeElSelector) {
    std::error_code ec;
    fs::remove_all(Fuentes::carpeta(), ec);
    nav->fijarAjustes(true);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#servicios li').length === 7"));
    // The chooser answers with one real font file.
    const_cast<AjustesHoja&>(hoja()).modelo().fijarElegirFuentes(
        []() -> Tarea<std::optional<std::vector<std::string>>> {
            co_return std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"};
        });
    editor->paginas.clear();
    en("document.getElementById('anadir-fuentes').click();");
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#fuentes li[data-familia]').length === 1"));
    EXPECT_EQ(aviso(), "Añadidas 1 fuente de 1 familia: DejaVu Serif.");
    ASSERT_FALSE(editor->paginas.empty());
    EXPECT_EQ(editor->paginas.back().first, "fuentes");
    EXPECT_EQ(editor->paginas.back().second.at(0)["familia"], "DejaVu Serif");
    // The page shows the family in its own face, loaded through "fuente:".
    ASSERT_TRUE(
        esperarPagina("[...document.fonts].some(f => f.status === 'loaded' && f.family.startsWith('fuente-usuario'))"));

    // A cancelled chooser answers nothing.
    const_cast<AjustesHoja&>(hoja()).modelo().fijarElegirFuentes(
        []() -> Tarea<std::optional<std::vector<std::string>>> { co_return std::nullopt; });
    en("document.getElementById('avisos')?.replaceChildren();"
       "document.getElementById('anadir-fuentes').click();");
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_EQ(aviso(), "");

    en("document.querySelector('#fuentes li[data-familia] button').click();");
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#fuentes li[data-familia]').length === 0"));
    EXPECT_TRUE(Fuentes::lista().empty());
}

// Switching AI video on fetches the video tool's copy: the line under the
// switch says how it goes and how it ended, a failure in its own words.
TEST_F(AjustesTest, ActivarVideosDescargaLaHerramientaYLoDice) {
    const fs::path base = prueba::raizAislada() / "ajustes-video";
    fs::remove_all(base);
    fs::create_directories(base / "sin-manifiesto");
    // A copy already in place: nothing to fetch, ready at once.
    fs::create_directories(base / "copia/node_modules/hyperframes/bin");
    fs::create_directories(base / "copia/node_modules/.bin");
    std::ofstream(base / "copia/node_modules/hyperframes/package.json") << R"({"version": "0.9.84"})";
    std::ofstream(base / "copia/node_modules/hyperframes/bin/hf.sh") << "#!/bin/sh\n";
    fs::permissions(base / "copia/node_modules/hyperframes/bin/hf.sh", static_cast<fs::perms>(0755));
    fs::create_symlink("../hyperframes/bin/hf.sh", base / "copia/node_modules/.bin/hyperframes");
    fs::path destino = base / "nueva";
    InstalacionVideo::global().fijarPreparar([&] {
        return HerramientaVideo::Descarga{.manifiesto = base / "sin-manifiesto", .destino = destino, .entorno = {}};
    });
    Preferencias::estandar().fijarBooleano("videosIA", false);
    nav->fijarAjustes(true);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#servicios li').length === 7"));
    EXPECT_EQ(en("return document.getElementById('videos-estado').hidden;"), true);

    editor->paginas.clear();
    en("document.getElementById('videos').click();");
    ASSERT_TRUE(esperarPagina("document.getElementById('videos-estado').classList.contains('mal')"));
    EXPECT_TRUE(Preferencias::estandar().booleano("videosIA"));
    // The open design's cards follow the switch without the sheet closing.
    ASSERT_TRUE(esperarHasta([&] {
        return std::any_of(editor->paginas.begin(), editor->paginas.end(),
                           [](const auto& p) { return p.first == "integraciones"; });
    }));
    EXPECT_NE(presentador->hoja(), nullptr);
    EXPECT_EQ(en("return document.getElementById('videos-estado').textContent;"),
              "No se puede descargar la herramienta de vídeo: falta la lista de sus paquetes entre los archivos de "
              "la aplicación. Vuelve a instalar Sorvenia Code.");
    en("document.getElementById('videos-estado').scrollIntoView({block: 'center'});");
    capturar("ajustes-video-fallo.png");

    destino = base / "copia";
    en("document.getElementById('videos').click(); document.getElementById('videos').click();");
    ASSERT_TRUE(esperarPagina("document.getElementById('videos-estado').textContent === 'Herramienta de vídeo lista.'"));
    EXPECT_EQ(en("return document.getElementById('videos-estado').classList.contains('mal');"), false);
    EXPECT_EQ(en("return document.getElementById('videos').checked;"), true);
    capturar("ajustes-video-lista.png");
    Preferencias::estandar().fijarBooleano("videosIA", false);
}

TEST_F(AjustesTest, PestanaDeAgentes) {
    nav->fijarAgentes(true);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#lista-agentes li').length === 7"));
    EXPECT_EQ(en("return document.getElementById('agentes').hidden;"), false);
    EXPECT_EQ(en("return document.getElementById('integraciones').hidden;"), true);
    EXPECT_EQ(
        en("return [...document.querySelectorAll('#lista-agentes li strong')].map(e => e.textContent);"),
        json({"Claude (app)", "Claude Code", "Codex", "Cursor", "VS Code", "OpenCode", "Otros agentes"}));
    // Every agent has its badge; "Otros agentes" shows our own mark.
    EXPECT_EQ(prueba::fallosDeInsignias(hoja().vista(), "#lista-agentes li"), std::vector<std::string>(7, ""));
    EXPECT_EQ(en("return [...document.querySelectorAll('#lista-agentes .insignia')]"
                 ".map(i => i.querySelector('img.propia') ? 'marca' : i.textContent);"),
              json({"Cl", "CC", "Co", "Cu", "VC", "OC", "marca"}));
    // The desktop app has no Linux build: one sentence, nothing to press,
    // nothing to do by hand.
    EXPECT_EQ(en("const f = document.querySelector('#lista-agentes li[data-id=\"claudeApp\"]');"
                 "return [f.querySelector('.estado').textContent, f.querySelector('.texto span').textContent,"
                 "        f.querySelectorAll('button, details').length];"),
              json({"No disponible en Linux",
                    "La aplicación de escritorio de Claude no está disponible en Linux: usa Claude Code.", 0}));
    // Claude Code and Codex in the same words as the home screen's list,
    // built from the detection the sheet asked for.
    ASSERT_TRUE(esperarHasta([] { return EstadoIAs::compartido().listas() && !EstadoIAs::compartido().detectando(); },
                             std::chrono::seconds(60)));
    const auto detectadas = EstadoIAs::compartido().ias();
    const json inicio = std::async(std::launch::async, [&] { return DatosInicio::herramientas(detectadas); }).get();
    for (const auto& [tipo, agente] : {std::pair{std::size_t{0}, "claudeCode"}, std::pair{std::size_t{1}, "codex"}}) {
        EXPECT_EQ(inicio.at(tipo).at("texto"), "Instalada") << agente;
        EXPECT_TRUE(esperarPagina(std::string("document.querySelector('#lista-agentes li[data-id=\"") + agente +
                                  "\"] .estado').textContent === " + inicio.at(tipo).at("texto").dump()))
            << agente;
    }
    en(R"(document.querySelector('#lista-agentes li[data-id="cursor"] button').click();)");
    ASSERT_TRUE(esperarPagina(
        "(document.querySelector('#avisos .aviso:last-child span') || {textContent: ''}).textContent.includes('Reinicia Cursor')"));
    EXPECT_TRUE(fs::exists(fs::path(std::getenv("HOME")) / ".cursor" / "mcp.json"));
    ASSERT_TRUE(esperarPagina(
        R"(document.querySelector('#lista-agentes li[data-id="cursor"] .estado').textContent === 'Conectada a Sorvenia')"));
    capturar("ajustes-agentes.png");
    en("document.querySelector('#lista-agentes li:last-child').scrollIntoView({block: 'end'});");
    capturarEn("ajustes-agentes-1000x640.png", 1000, 640);

    // "abrir" only takes web addresses, and none with reversed text.
    en("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'abrir', url: "
       "'file:///etc/passwd'})}));"
       "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'abrir', url: "
       "'https://platform.openai.com/\\u202egpj.exe'})}));"
       "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'abrir', url: "
       "'https://platform.openai.com/api-keys'})}));");
    ASSERT_TRUE(esperarHasta([&] { return !abiertos.empty(); }));
    EXPECT_EQ(abiertos, std::vector<std::string>{"https://platform.openai.com/api-keys"});
    // The refused ones are not silent: the page says why.
    EXPECT_TRUE(esperarPagina(
        "(t => ['El enlace no es una dirección web (http o https).', 'El enlace lleva marcas de dirección del texto, "
        "que lo harían parecer otra dirección.'].every(x => t.includes(x)))([...document.querySelectorAll('#avisos "
        ".aviso.error span')].map(e => e.textContent))"));

    // Lowering the flag closes the sheet.
    nav->fijarAgentes(false);
    EXPECT_EQ(presentador->hoja(), nullptr);
}

// A command-line tool found without a session with its provider offers
// «Iniciar sesión», as on the home screen; its sign-in page opens in the
// browser and, once the login ends, the tools are searched again. Here a
// stand-in claude that is signed out, and the real codex in an empty home.
TEST_F(AjustesTest, UnaHerramientaSinSesionSeIniciaDesdeAgentes) {
    const fs::path enlace = prueba::raizAislada() / "path-login" / "claude";
    const fs::path sesion = prueba::raizAislada() / "path-login" / "claude.sesion";
    fs::remove(enlace);
    fs::create_symlink(prueba::apoyoBin("claude"), enlace);
    std::ofstream(sesion) << "fuera\n";
    struct Restaurar {
        fs::path enlace, sesion;
        ~Restaurar() {
            fs::remove(enlace);
            fs::remove(sesion);
            fs::create_symlink(CLAUDE_BIN, enlace);
        }
    } restaurar{enlace, sesion};

    const auto version = EstadoIAs::compartido().version();
    nav->fijarAgentes(true);
    // Once the detection the sheet asked for has ended (until then the
    // sheet shows what an earlier one found).
    ASSERT_TRUE(esperarHasta(
        [&] { return EstadoIAs::compartido().version() > version && !EstadoIAs::compartido().detectando(); },
        std::chrono::seconds(60)));
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#lista-agentes [data-sesion]').length === 2",
                              std::chrono::seconds(60)));
    EXPECT_EQ(en("return [...document.querySelectorAll('#lista-agentes [data-sesion]')]"
                 ".map(b => [b.closest('li').dataset.id, b.textContent]);"),
              json::parse(R"([["claudeCode", "Iniciar sesión"], ["codex", "Iniciar sesión"]])"));

    // The button says it is working at once (the list may be drawn again
    // meanwhile, as the shared state's last change reaches the sheet).
    EXPECT_EQ(en(R"(const b = document.querySelector('#lista-agentes [data-sesion="claudeCode"]');
                    b.click(); return [b.textContent, b.disabled];)"),
              json({"Abriendo…", true}));
    ASSERT_TRUE(esperarHasta([&] { return abiertos.size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(abiertos[0], "https://claude.example/oauth/authorize?code=true&state=falso");
    // Ended without a code (as when the application quits): the search
    // runs again and the button is back for another try.
    IAsLocales::terminarInicios();
    ASSERT_TRUE(esperarPagina(
        R"((document.querySelector('#lista-agentes [data-sesion="claudeCode"]') || {}).textContent === 'Iniciar sesión')",
        std::chrono::seconds(60)));
    // A client id that is not a command-line tool found does nothing.
    en("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'conectarIA', id: "
       "'cursor'})}));"
       "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'conectarIA', id: "
       "7})}));");
    prueba::dejarCorrer(std::chrono::milliseconds(300));
    EXPECT_EQ(abiertos.size(), 1u);
}

// A command-line tool that is not installed says so in the home screen's
// words and, instead of «Conectar», unfolds how to install it with npm; the
// desktop app offers nothing. Pictures at the sheet's size and at 1000×640.
TEST_F(AjustesTest, UnaHerramientaSinInstalarDiceComoInstalarla) {
    const fs::path codex = prueba::raizAislada() / "path-login" / "codex";
    fs::remove(codex);
    if (!IAsLocales::candidatas(IA::Tipo::codex).empty()) GTEST_SKIP() << "this machine has codex installed";
    nav->fijarAgentes(true);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#lista-agentes li').length === 7"));
    const std::string fila = R"(document.querySelector('#lista-agentes li[data-id="codex"]'))";
    // Once the detection the sheet asked for has ended.
    ASSERT_TRUE(
        esperarPagina(fila + ".querySelector('.estado').textContent === 'No instalada'", std::chrono::seconds(60)));
    EXPECT_EQ(en("const f = " + fila + "; return [f.querySelector('.estado').textContent,"
                 "[...f.querySelectorAll('.linea button')].map(b => b.textContent), !!f.querySelector('details')];"),
              json({"No instalada", json::array({"Instalar"}), false}));
    EXPECT_EQ(en("return " + fila + ".querySelector('[data-instalar-ayuda]').hidden;"), true);
    en(fila + ".querySelector('[data-instalar]').click();");
    EXPECT_EQ(en("return " + fila + ".querySelector('[data-instalar-ayuda]').hidden;"), false);
    const std::string orden = en("return " + fila + ".querySelector('.instalar pre').textContent;").get<std::string>();
    EXPECT_NE(orden.find("npm install -g"), std::string::npos) << orden;
    EXPECT_NE(orden.find("@openai/codex"), std::string::npos) << orden;
    EXPECT_NE(en("return " + fila + ".querySelector('.instalar p').textContent;").get<std::string>(), "");
    // «Buscar de nuevo» reads the states again; the help stays unfolded.
    en("window.ajustes.datos = ((antes) => (d) => { window.vueltas = (window.vueltas || 0) + 1; antes(d); })"
       "(window.ajustes.datos);" + fila + ".querySelector('.instalar button:last-child').click();");
    ASSERT_TRUE(esperarPagina("window.vueltas >= 1"));
    EXPECT_EQ(en("return " + fila + ".querySelector('[data-instalar-ayuda]').hidden;"), false);
    capturar("ajustes-agentes-instalar.png");

    gtk_window_set_default_size(hoja().ventana(), 1000, 640);
    ASSERT_TRUE(esperarPagina("window.innerWidth === 1000 && window.innerHeight <= 640"))
        << en("return [window.innerWidth, window.innerHeight];");
    // Nothing of the row runs past the sheet's width.
    EXPECT_EQ(en("return [...document.querySelectorAll('#lista-agentes li *')].filter(e => e.getBoundingClientRect().right"
                 " > document.documentElement.clientWidth + 1).length;"),
              0);
    capturar("ajustes-agentes-instalar-1000x640.png");
    fs::create_symlink(CODEX_BIN, codex);
}

// The five clients with files, registered from the page; then the real
// claude and codex command lines list the bridge.
TEST_F(AjustesTest, LosClientesRegistradosLoMuestranSusCLIs) {
    nav->fijarAgentes(true);
    ASSERT_TRUE(esperarPagina("document.querySelectorAll('#lista-agentes li button[data-anadir]').length === 6",
                              std::chrono::seconds(60)));
    const std::pair<const char*, const char*> clientes[] = {{"claudeCode", "Abre Claude Code"},
                                                            {"codex", "Reinicia Codex o ChatGPT."},
                                                            {"cursor", "Reinicia Cursor"},
                                                            {"vscode", "Reinicia VS Code"},
                                                            {"opencode", "Reinicia OpenCode."}};
    for (const auto& [id, despues] : clientes) {
        en("document.getElementById('avisos')?.replaceChildren();"
           "document.querySelector('#lista-agentes li[data-id=\"" +
           std::string(id) + "\"] button[data-anadir]').click();");
        ASSERT_TRUE(esperarPagina(
            "(document.querySelector('#avisos .aviso:last-child span') || {textContent: ''}).textContent !== ''",
            std::chrono::seconds(60)));
        EXPECT_NE(aviso().find(despues), std::string::npos) << id << ": " << aviso();
        EXPECT_EQ(en("return document.querySelector('#avisos .aviso:last-child').className;"), "aviso")
            << id << ": " << aviso();
        ASSERT_TRUE(esperarPagina("document.querySelector('#lista-agentes li[data-id=\"" + std::string(id) +
                                  "\"] .estado').textContent === 'Conectada a Sorvenia'"));
    }
    const fs::path casa = std::getenv("HOME");
    for (const char* fichero :
         {".cursor/mcp.json", ".config/Code/User/mcp.json", ".config/opencode/opencode.json", ".codex/config.toml"})
        EXPECT_TRUE(fs::exists(casa / fichero)) << fichero;
    capturar("ajustes-agentes-conectados.png");

    const std::map<std::string, std::string> entorno = {{"HOME", casa.string()},
                                                        {"CLAUDE_CONFIG_DIR", ""},
                                                        {"CODEX_HOME", ""},
                                                        {"DISABLE_AUTOUPDATER", "1"},
                                                        {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"}};
    const auto claude = prueba::ejecutarPrograma(CLAUDE_BIN, {"mcp", "list"}, "", entorno, std::chrono::seconds(60));
    EXPECT_NE(claude.salida.find("sorvenia-tarvel"), std::string::npos) << claude.salida << claude.errores;
    const auto codex = prueba::ejecutarPrograma(CODEX_BIN, {"mcp", "list"}, "", entorno, std::chrono::seconds(60));
    EXPECT_NE(codex.salida.find("sorvenia-tarvel"), std::string::npos) << codex.salida << codex.errores;
}

}  // namespace
}  // namespace sorvenia
