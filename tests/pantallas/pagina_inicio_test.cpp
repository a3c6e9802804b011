// The home page (resources/editor/inicio/inicio.html) in a real WebKitGTK view
// under a display (Xvfb), never shown: "listo" once window.inicio exists,
// what it shows for the home data, the message each of its controls posts
// (clicking the real buttons), malformed data, outside text shown as text,
// and a picture of the home screen.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "esperar_bucle.h"
#include "ias/estado_ias.h"
#include "pagina_prueba.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;
using prueba::Buzon;
using prueba::pausa;

// The build's copy of the resources: the page with its fonts.
const std::filesystem::path carpetaEditor = std::filesystem::path(CARPETA_RECURSOS) / "editor";

// "2025-03-01T09:30:00Z" for now minus `minutos`.
std::string isoHace(int minutos) {
    // Works in whole seconds on time_t, so the minus is minutos × 60 seconds: with minutos = 3 the
    // result is three minutes before now, and with 40 it is forty minutes before.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - minutos * 60;
    std::tm tm{};
    // gmtime_r breaks the time down in UTC, which is what the trailing "Z" in the format claims;
    // local time would shift every value by the zone's offset.
    gmtime_r(&t, &tm);
    // The formatted text is 20 characters plus the terminating NUL, so 32 bytes leave room to
    // spare.
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return texto;
}

// A data URL of the picture of a small web page: a dark hero of colour
// `hero` on top, a light body below.
std::string miniaturaSvg(const std::string& hero, const std::string& acento) {
    // hero and acento are pasted into the fill attributes as they are, so callers pass plain
    // "#rrggbb" colours; in the pictures made here the hero is the top 520 of 900 rows.
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='1440' height='900' viewBox='0 0 1440 900'>"
        "<rect width='1440' height='900' fill='#f7f4ee'/>"
        "<rect width='1440' height='520' fill='" + hero + "'/>"
        "<rect x='96' y='40' width='160' height='28' rx='6' fill='#ffffff' opacity='0.9'/>"
        "<rect x='1040' y='44' width='300' height='20' rx='10' fill='#ffffff' opacity='0.35'/>"
        "<rect x='96' y='190' width='720' height='70' rx='10' fill='#ffffff'/>"
        "<rect x='96' y='290' width='540' height='26' rx='8' fill='#ffffff' opacity='0.55'/>"
        "<rect x='96' y='370' width='220' height='64' rx='32' fill='" + acento + "'/>"
        "<rect x='96' y='600' width='392' height='220' rx='18' fill='#e8e2d6'/>"
        "<rect x='524' y='600' width='392' height='220' rx='18' fill='#e8e2d6'/>"
        "<rect x='952' y='600' width='392' height='220' rx='18' fill='#e8e2d6'/>"
        "</svg>";
    // Percent-encodes the SVG byte by byte: letters, digits and a few marks such as '/', '=', ':'
    // and the single quote stay, everything else becomes %XX. A space becomes %20 and '#' becomes
    // %23, so a colour like '#1d2b2a' is not read as the start of a URL fragment.
    std::string url = "data:image/svg+xml,";
    static const char* hex = "0123456789ABCDEF";
    for (const char letra : svg) {
        // std::isalnum needs a value an unsigned char can hold; a plain char above 127 would be
        // negative, so each byte is widened through unsigned char first.
        const auto c = static_cast<unsigned char>(letra);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '=' || c == ':' ||
            c == '\'')
            url += static_cast<char>(c);
        else {
            url += '%';
            // High nibble then low nibble: '#' is 0x23, giving "%23"; each byte of a multi-byte
            // UTF-8 letter gets its own %XX.
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// Nine integration rows; the columns are, in order, id, nombre, para, grupo, accion and estado.
// Three rows are "activo", which the display test expects to see marked as active, and the groups
// first appear in the order Vídeo, Voz, Imagen, Fotos.
json integraciones() {
    const std::vector<std::array<const char*, 6>> filas = {
        {"remotion", "Remotion", "Vídeos programados", "Vídeo", "video", "conectar"},
        {"hyperframes", "HyperFrames", "Vídeos desde HTML", "Vídeo", "video", "conectar"},
        {"higgsfield", "Higgsfield", "Vídeo con IA", "Vídeo", "clave", "conectar"},
        {"elevenlabs", "ElevenLabs", "Voces en off", "Voz", "clave", "activo"},
        {"gemini", "Nano Banana", "Imágenes con Gemini", "Imagen", "clave", "activo"},
        {"fal", "fal", "Flux y Kontext", "Imagen", "clave", "conectar"},
        {"openai", "GPT-image", "Imágenes de OpenAI", "Imagen", "clave", "conectar"},
        {"pexels", "Pexels", "Fotos de stock", "Fotos", "clave", "activo"},
        {"unsplash", "Unsplash", "Fotos de stock", "Fotos", "clave", "conectar"},
    };
    json r = json::array();
    // The logo path comes from the id alone, e.g. "fal" gives "logos/fal.png"; the badge test
    // expects no such picture to be requested.
    for (const auto& f : filas)
        r.push_back({{"id", f[0]},
                     {"nombre", f[1]},
                     {"para", f[2]},
                     {"grupo", f[3]},
                     {"accion", f[4]},
                     {"estado", f[5]},
                     {"logo", std::string("logos/") + f[0] + ".png"}});
    // The page gets the rows in this order, and the display test expects the cards in the same
    // order.
    return r;
}

// Two jobs: the first still working, started three minutes ago, tied to design d1 and openable;
// the second finished, from forty to twenty-eight minutes ago, with no design and not openable.
// The display test reads "hace 28 min · tardó 12 min" from the second one: 28 from hasta, 12 from
// 40 − 28.
json trabajos() {
    return json::array({{{"clave", "a1b2c3d4e5f60718"},
                         {"id", "d1"},
                         {"nombre", "Barbería Ercilla"},
                         {"ia", "Claude Code"},
                         {"estado", "trabajando"},
                         {"paso", "Escribiendo la sección de precios"},
                         {"texto", ""},
                         {"modo", "diseno"},
                         {"desde", isoHace(3)},
                         {"hasta", ""},
                         {"aqui", false},
                         {"abrible", true}},
                        {{"clave", "0f1e2d3c4b5a6978"},
                         {"id", ""},
                         {"nombre", "Landing de recetas"},
                         {"ia", "Codex"},
                         {"estado", "listo"},
                         {"paso", ""},
                         {"texto", "He terminado la portada y la sección de opiniones."},
                         {"modo", "diseno"},
                         {"desde", isoHace(40)},
                         {"hasta", isoHace(28)},
                         {"aqui", false},
                         {"abrible", false}}});
}

// The rows of the AI tools as native code builds them: claude connected and
// signed in, codex found without a session, gemini not found.
json herramientas() {
    // Builds one tool row the way native code does, with the state's code and its words both taken
    // from EstadoIAs. The logo path follows the id, except that "codex" maps to
    // "logos/chatgpt.png".
    const auto fila = [](const char* id, const char* nombre, EstadoIAs::Estado estado, bool sesion) {
        return json{{"id", id},
                    {"nombre", nombre},
                    {"logo", std::string("logos/") + (std::string(id) == "codex" ? "chatgpt" : id) + ".png"},
                    {"estado", EstadoIAs::texto(estado)},
                    {"texto", EstadoIAs::palabras(estado)},
                    {"sesion", sesion}};
    };
    // Only this row carries an instalar object, with the command and a note; the page shows an
    // install button just for it.
    json gemini = fila("gemini", "Gemini CLI", EstadoIAs::Estado::noInstalada, false);
    gemini["instalar"] = {{"orden", "npm install -g @google/gemini-cli"}, {"nota", "Pega esta orden en una terminal."}};
    // Order claude, codex, gemini: the tests index it as [1] for codex and [2] for gemini, and
    // expect three .ia cards.
    return json::array({fila("claude", "Claude Code", EstadoIAs::Estado::conectada, true),
                        fila("codex", "Codex", EstadoIAs::Estado::instalada, false), gemini});
}

// The full home data used by most tests. Dates are "YYYY-MM-DD HH:MM:SS" without a zone, and the
// page turns them into ISO times ending in ".000Z"; d2 has an empty miniatura, so it gets a
// placeholder letter. There are two local copies, one never uploaded, and a null error, so no
// error box shows.
json datosCompletos() {
    return {
        {"disenos",
         json::array({{{"id", "d1"},
                       {"nombre", "Barbería Ercilla"},
                       {"modificado", "2023-03-01 14:05:09"},
                       {"miniatura", miniaturaSvg("#1d2b2a", "#f4c95d")}},
                      {{"id", "d2"}, {"nombre", "Clínica dental Sonríe"}, {"modificado", "2023-02-20 10:00:00"}, {"miniatura", ""}},
                      {{"id", "d3"},
                       {"nombre", "Estudio Lumen"},
                       {"modificado", "2023-01-05 08:00:00"},
                       {"miniatura", miniaturaSvg("#2b1d3a", "#ff7a59")}}})},
        {"logo", "logos/sorvenia.svg"},
        {"cliente", {{"nombre", "Ane Etxeberria"}, {"email", "ane@ercilla.eus"}}},
        {"ia", {{"nombre", "Claude Code"}, {"logo", "logos/claude.png"}, {"lista", true}}},
        {"ias",
         json::array({{{"id", "claude"}, {"nombre", "Claude Code"}, {"sesion", true}},
                      {{"id", "codex"}, {"nombre", "Codex"}, {"sesion", false}}})},
        {"iasListas", true},
        {"herramientas", herramientas()},
        {"sinSubir",
         json::array({{{"archivo", "nuevo-5f2a.json"},
                       {"nombre", "Carta de verano"},
                       {"nuevo", true},
                       {"abrir", true},
                       {"fecha", "2023-03-01 14:05:09"}},
                      {{"archivo", "d2-7c1e.json"},
                       {"nombre", "Clínica dental Sonríe"},
                       {"nuevo", false},
                       {"abrir", true},
                       {"fecha", "2023-02-21 09:00:00"}}})},
        {"error", nullptr},
        {"actualizacion", {{"version", "1.8.0"}}},
        {"integraciones", integraciones()},
        {"trabajos", trabajos()},
    };
}

// Each test gets its own view and message box, loaded afresh and waited on until it posts "listo",
// so no state is carried from one test to the next.
class PaginaInicioTest : public ::testing::Test {
protected:
    // Runs once for the whole suite; without a display GTK cannot start and every test would fail
    // in SetUp instead.
    static void SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run)."; }

    void SetUp() override {
        // Stops early when the build's copy of the page is missing; the message prints the folder
        // that was looked in.
        ASSERT_TRUE(std::filesystem::exists(carpetaEditor / "inicio" / "inicio.html")) << carpetaEditor;
        OpcionesWebVista opciones;
        opciones.inspeccionable = true;
        vista_ = std::make_unique<WebVista>("inicio", opciones);
        // The box is created on the view before the page is loaded, so it is already listening
        // when the page posts «listo».
        buzon_ = std::make_unique<Buzon>(*vista_);
        vista_->cargarPagina(carpetaEditor / "inicio" / "inicio.html", carpetaEditor);
        // The first message the page posts at load is «listo»; until it comes, window.inicio
        // cannot be relied on, so every test starts only after it.
        ASSERT_TRUE(esperarHasta([&] { return !buzon_->de("listo").empty(); })) << "La página no ha dicho «listo».";
    }

    json llamar(const std::string& cuerpo, json argumentos = json::object()) {
        // cuerpo is a JavaScript function body run in the page; each key of argumentos becomes a
        // variable of that name in it (sel, d, alto, l in this file), and the returned value comes
        // back as JSON.
        return prueba::llamarEnPagina(*vista_, cuerpo, std::move(argumentos));
    }

    // Hands d to the page as the variable d; the result is not looked at, so a throw in the page
    // does not fail the test here.
    void datos(const json& d) { llamar("window.inicio.datos(d); return true;", {{"d", d}}); }

    // Clicks the element `selector` (it must exist and be enabled) and gives
    // the messages posted since: those that came within `esperaMs`, or
    // soon after the first one.
    std::vector<json> pulsar(const std::string& selector, int esperaMs = 200) {
        // Messages from here on are the ones this click caused; earlier ones are left out of the
        // result.
        const std::size_t antes = buzon_->mensajes.size();
        const json hecho = llamar(
            "const e = document.querySelector(sel);\n"
            "if (!e) return 'no existe';\n"
            "if (e.disabled) return 'desactivado';\n"
            "e.click(); return 'ok';",
            {{"sel", selector}});
        EXPECT_EQ(hecho, "ok") << selector;
        // When any message comes within esperaMs, waits another 80 ms to catch those that follow
        // it; when none comes, the result is empty after the full esperaMs. So an expected-empty
        // click costs 200 ms by default.
        if (esperarHasta([&] { return buzon_->mensajes.size() > antes; }, std::chrono::milliseconds(esperaMs))) pausa(80);
        // The slice from antes to the end, in the order they were posted.
        return {buzon_->mensajes.begin() + static_cast<std::ptrdiff_t>(antes), buzon_->mensajes.end()};
    }

    // Clicks and expects exactly one message, `esperado`.
    void pulsarYEsperar(const std::string& selector, const json& esperado) {
        SCOPED_TRACE(selector);
        // 5000 ms only bounds the wait; as the message is expected, pulsar returns about 80 ms
        // after it arrives.
        const auto m = pulsar(selector, 5000);
        // ASSERT so a wrong count stops before m[0] is read; the dump shows every message that did
        // come.
        ASSERT_EQ(m.size(), 1u) << json(m).dump();
        EXPECT_EQ(m[0], esperado);
    }

    // The text of the first element `selector` finds (null when none).
    json texto(const std::string& selector) {
        // textContent is returned as it is, untrimmed, so surrounding whitespace would make the
        // comparison fail; textos trims.
        return llamar("const e = document.querySelector(sel); return e ? e.textContent : null;", {{"sel", selector}});
    }
    json desactivado(const std::string& selector) {
        // Null when nothing matches; for an element without a disabled property the page returns
        // undefined.
        return llamar("const e = document.querySelector(sel); return e ? e.disabled : null;", {{"sel", selector}});
    }
    json textos(const std::string& selector) {
        // Every match, in document order, each trimmed; an empty array when nothing matches.
        return llamar("return [...document.querySelectorAll(sel)].map(e => e.textContent.trim());", {{"sel", selector}});
    }
    bool visible(const std::string& selector) {
        // Visible means it exists, neither it nor any ancestor has the hidden attribute, and it
        // has at least one layout box, which display:none leaves it without. Comparing to true
        // turns a null or false from the page into false.
        return llamar("const e = document.querySelector(sel); return !!e && !e.closest('[hidden]') && e.getClientRects().length > 0;",
                      {{"sel", selector}}) == true;
    }

    // Lays the page out at `ancho` × `alto`; `despues` runs in the page
    // right after the size is set.
    void fijarTamano(int ancho, int alto, const std::string& despues = "") {
        // The snapshot is taken for its side effect, laying the page out ancho pixels wide; only
        // its success is checked.
        ASSERT_TRUE(esperarTarea(vista_->instantanea(ancho, FormatoImagen::png)).value().ok());
        // despues is pasted into the script before the return, so it must be complete statements
        // ending in a semicolon.
        llamar("document.documentElement.style.height = alto + 'px'; window.dispatchEvent(new Event('resize')); " +
                   despues + " return 1;",
               {{"alto", alto}});
        // Gives the resize and any scrolling in despues time to settle before anything is
        // measured.
        pausa(300);
    }
    // A picture of the page at `ancho`, kept under `nombre` for people to look at.
    void guardarFoto(int ancho, const std::string& nombre) {
        // A fresh snapshot at ancho, so it shows the page as laid out after any earlier changes.
        const auto png = esperarTarea(vista_->instantanea(ancho, FormatoImagen::png));
        ASSERT_TRUE(png.has_value() && png->ok());
        // The file name alone is passed; where prueba::guardarFoto puts it is up to that helper.
        ASSERT_TRUE(prueba::guardarFoto(**png, nombre));
    }

    // Declared before buzon_, so the box, which refers to this view, is destroyed first when the
    // fixture goes away.
    std::unique_ptr<WebVista> vista_;
    std::unique_ptr<Buzon> buzon_;
};

TEST_F(PaginaInicioTest, DiceListoUnaVezConElObjetoEntero) {
    // Leaves time for a second «listo» to come, if the page were to post one, before counting.
    pausa(300);
    EXPECT_EQ(buzon_->de("listo").size(), 1u);
    EXPECT_EQ(buzon_->de("listo").front(), json({{"tipo", "listo"}}));
    // The three entry points native code calls, each expected as a function.
    EXPECT_EQ(llamar("return ['datos', 'trabajos', 'aviso'].map(f => typeof window.inicio[f]);"),
              json({"function", "function", "function"}));
    // The double guard native code uses for the jobs works as written.
    EXPECT_EQ(llamar("return !!(window.inicio && window.inicio.trabajos && (window.inicio.trabajos([]), true));"), true);
    // Before any data: placeholders of designs and the search for the AI tools.
    EXPECT_EQ(llamar("return document.querySelectorAll('#rejilla-disenos .esqueleto').length;"), 4);
    EXPECT_TRUE(visible("#ias-buscando"));
    // body's data-estado tells the loading state apart from the one after data.
    EXPECT_EQ(llamar("return document.body.dataset.estado;"), "cargando");
}

TEST_F(PaginaInicioTest, PintaDisenosCopiasTrabajosIAsEIntegraciones) {
    datos(datosCompletos());
    // One datos call is enough to move the body from "cargando" to "listo".
    EXPECT_EQ(llamar("return document.body.dataset.estado;"), "listo");
    // The account's logo takes the drawn one's place: one logo in the header.
    ASSERT_TRUE(esperarHasta([&] { return visible("#logo-imagen"); }));
    EXPECT_FALSE(visible("#logo-dibujo"));

    // Designs, in the account's order: name, date, picture or placeholder.
    EXPECT_EQ(textos(".diseno .diseno-nombre"), json({"Barbería Ercilla", "Clínica dental Sonríe", "Estudio Lumen"}));
    // The cards keep the order of disenos in the data, not sorted by date or name.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.diseno')].map(d => d.dataset.id);"), json({"d1", "d2", "d3"}));
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.diseno time')].map(t => t.getAttribute('datetime'));"),
              json({"2023-03-01T14:05:09.000Z", "2023-02-20T10:00:00.000Z", "2023-01-05T08:00:00.000Z"}));
    // The same times as day, short Spanish month and year, after "Editado".
    EXPECT_EQ(textos(".diseno .diseno-fecha"), json({"Editado 1 mar 2023", "Editado 20 feb 2023", "Editado 5 ene 2023"}));
    // d2's empty miniatura gives a placeholder with the first letter of its name, "C"; the two
    // others show their pictures.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.diseno .miniatura')].map(m => m.querySelector('img') ? 'imagen' : "
                     "m.querySelector('.sustituto-letra').textContent);"),
              json({"imagen", "C", "imagen"}));
    // The count is the number of design cards, here 3.
    EXPECT_EQ(texto("#disenos-cuenta"), "3");
    EXPECT_FALSE(visible("#disenos-vacio"));

    // Copies kept on this computer.
    EXPECT_TRUE(visible("#sin-subir"));
    EXPECT_EQ(textos(".copia .copia-nombre"), json({"Carta de verano", "Clínica dental Sonríe"}));
    const json detalles = textos(".copia .copia-detalle");
    // The wording depends on nuevo: true reads as a design never uploaded, false as changes that
    // did not reach the account; then the save date.
    EXPECT_EQ(detalles[0], "Diseño nuevo, nunca subido · guardado 1 mar 2023");
    EXPECT_EQ(detalles[1], "Cambios que no llegaron a tu cuenta · guardado 21 feb 2023");
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.copia')].map(c => c.dataset.archivo);"),
              json({"nuevo-5f2a.json", "d2-7c1e.json"}));

    // Jobs: the running one first, with its step; the finished one can be removed, not opened.
    EXPECT_EQ(textos(".trabajo .trabajo-nombre"), json({"Barbería Ercilla", "Landing de recetas"}));
    // State words come from estado, "trabajando" as «Trabajando» and "listo" as «Terminado», each
    // followed by the job's tool.
    EXPECT_EQ(textos(".trabajo .trabajo-estado"), json({"Trabajando · Claude Code", "Terminado · Codex"}));
    // Only the working job has a step, and only the finished one has a text: an empty paso or
    // texto leaves no element at all.
    EXPECT_EQ(textos(".trabajo .trabajo-paso"), json({"Escribiendo la sección de precios"}));
    EXPECT_EQ(textos(".trabajo .trabajo-texto"), json({"He terminado la portada y la sección de opiniones."}));
    // Both times depend on the clock: isoHace runs when trabajos() is built, so a test slow enough
    // to cross a minute would read one minute more.
    EXPECT_EQ(textos(".trabajo .trabajo-cuando"), json({"empezó hace 3 min", "hace 28 min · tardó 12 min"}));
    // The openable working job gets open and stop; the finished, non-openable one gets only
    // remove.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.trabajo')].map(t => [t.dataset.clave, "
                     "[...t.querySelectorAll('.trabajo-botones button')].map(b => b.className)]);"),
              json::parse(R"([["a1b2c3d4e5f60718", ["trabajo-abrir", "trabajo-parar"]],
                              ["0f1e2d3c4b5a6978", ["icono trabajo-quitar"]]])"));
    // The count is 1 with two jobs listed: here only the job still working is counted.
    EXPECT_EQ(texto("#trabajos-cuenta"), "1");
    EXPECT_FALSE(visible("#trabajos-vacio"));

    // The AI tools, in the words native code gives (the same as in Ajustes →
    // Agentes): connected, found without a session, not found.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.ia')].map(i => [i.dataset.ia, i.querySelector('strong').textContent, "
                     "i.querySelector('.estado-ia').textContent, i.querySelector('.ia-linea button') ? i.querySelector('.ia-linea button').textContent : '']);"),
              json::parse(R"([["claude", "Claude Code", "Conectada a Sorvenia", ""],
                              ["codex", "Codex", "Instalada", "Iniciar sesión"],
                              ["gemini", "Gemini CLI", "No instalada", "Instalar"]])"));
    // The install help stays folded until «Instalar».
    EXPECT_FALSE(visible(".ia-instalar[data-instalar-ayuda='gemini']"));
    // Once iasListas is true and tools are listed, the "searching" line hides.
    EXPECT_FALSE(visible("#ias-buscando"));
    // The request box starts with the signed-in tool, and names the other one's state.
    EXPECT_EQ(llamar("const s = document.getElementById('pedido-ia'); return [s.value, [...s.options].map(o => o.textContent)];"),
              json::parse(R"j(["claude", ["Claude Code", "Codex (sin sesión)"]])j"));
    // Nine page sizes to choose from, "web" by default.
    EXPECT_EQ(llamar("return document.getElementById('pedido-plantilla').options.length;"), 9);
    EXPECT_EQ(llamar("return document.getElementById('pedido-plantilla').value;"), "web");

    // Integration cards by group, active ones marked.
    EXPECT_EQ(textos(".grupo-integraciones h3"), json({"Vídeo", "Voz", "Imagen", "Fotos"}));
    // Each card's id, with '+' added when it has the "activa" class: the three "activo" rows.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.integracion')].map(i => i.dataset.integracion + (i.classList.contains('activa') ? '+' : ''));"),
              json({"remotion", "hyperframes", "higgsfield", "elevenlabs+", "gemini+", "fal", "openai", "pexels+", "unsplash"}));

    // The account, the current tool, the update offer; no error.
    EXPECT_EQ(texto("#cuenta-nombre"), "Ane Etxeberria");
    EXPECT_EQ(texto("#menu-email"), "ane@ercilla.eus");
    // The greeting uses only the first word of the account's name.
    EXPECT_EQ(texto("#saludo"), "Hola, Ane");
    EXPECT_EQ(texto("#ia-actual-nombre"), "Claude Code");
    EXPECT_TRUE(visible("#actualizacion"));
    EXPECT_EQ(texto("#actualizacion-texto"),
              "Hay una versión nueva de Sorvenia Code: la 1.8.0.");
    EXPECT_FALSE(visible("#error-cuenta"));

    // The job list alone replaces the jobs and nothing else.
    llamar("window.inicio.trabajos([]); return 1;");
    EXPECT_EQ(llamar("return document.querySelectorAll('.trabajo').length;"), 0);
    EXPECT_TRUE(visible("#trabajos-vacio"));
    EXPECT_EQ(llamar("return document.querySelectorAll('.diseno').length;"), 3);

    // An account error with nothing listed: the list could not be read, and
    // the account is not shown as empty; then an empty account: the empty
    // states.
    json vacio = datosCompletos();
    vacio["disenos"] = json::array();
    vacio["sinSubir"] = json::array();
    vacio["trabajos"] = json::array();
    vacio["error"] = "No hay conexión con sorvenia.es.";
    vacio.erase("actualizacion");
    vacio.erase("ia");
    vacio["ias"] = json::array();
    vacio["herramientas"] = json::array();
    vacio["iasListas"] = false;
    datos(vacio);
    // With an error and no designs the error shows and the empty state does not, so a failed read
    // never looks like an empty account.
    EXPECT_TRUE(visible("#error-cuenta"));
    EXPECT_EQ(texto("#error-texto"), "No hay conexión con sorvenia.es.");
    EXPECT_FALSE(visible("#disenos-vacio"));
    EXPECT_EQ(llamar("return document.querySelectorAll('.diseno').length;"), 0);
    // Without the error the same empty data give the empty states instead.
    vacio.erase("error");
    datos(vacio);
    EXPECT_FALSE(visible("#error-cuenta"));
    EXPECT_TRUE(visible("#disenos-vacio"));
    EXPECT_FALSE(visible("#sin-subir"));
    EXPECT_TRUE(visible("#trabajos-vacio"));
    EXPECT_FALSE(visible("#actualizacion"));
    EXPECT_FALSE(visible("#ia-actual"));
    EXPECT_TRUE(visible("#ias-buscando"));
    // With no tool to ask and nothing written, the create button stays disabled.
    EXPECT_EQ(desactivado("#pedido-crear"), true);
    // Tools detected, none installed: install buttons for all three.
    vacio["iasListas"] = true;
    // h is a copy of each row; every one is turned into a tool not installed, with a command and
    // an empty note, and appended to the empty list.
    for (json h : herramientas()) {
        h["estado"] = "noInstalada";
        h["texto"] = "No instalada";
        h["instalar"] = {{"orden", "npm install -g x"}, {"nota", ""}};
        vacio["herramientas"].push_back(h);
    }
    datos(vacio);
    EXPECT_FALSE(visible("#ias-buscando"));
    // One install button per tool, named by data-instalar, in the rows' order.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.ia .ia-linea button')].map(b => b.dataset.instalar);"),
              json({"claude", "codex", "gemini"}));
    // With no tool installed, the help line points to installing one.
    EXPECT_EQ(texto("#pedido-ayuda"),
              "Instala una IA (a la derecha) para pedirle diseños.");
}

// Every AI tool, the current one and every integration card shows a badge
// drawn the same way: the tools' own logos are not ours to ship, so the
// paths native code names for them must not leave a card with a bare
// letter or nothing. Our own mark alone is a picture.
TEST_F(PaginaInicioTest, CadaTarjetaTieneSuInsignia) {
    // Kept as d so its logo can be changed further down and sent again.
    json d = datosCompletos();
    datos(d);
    // Laid out at the window's default width, where the bar shows the current tool.
    ASSERT_TRUE(esperarTarea(vista_->instantanea(1440, FormatoImagen::png)).value().ok());
    // The checks expect one empty string per element found, 3 tools, 9 integrations, 1 current
    // tool; any non-empty string fails and shows which one.
    EXPECT_EQ(prueba::fallosDeInsignias(*vista_, ".ia"), std::vector<std::string>(3, ""));
    EXPECT_EQ(prueba::fallosDeInsignias(*vista_, ".integracion"), std::vector<std::string>(9, ""));
    EXPECT_EQ(prueba::fallosDeInsignias(*vista_, "#ia-actual"), std::vector<std::string>(1, ""));
    // Initials from the names: two words give their first letters, "Gemini CLI" as "GC"; one word
    // gives its first two, "Codex" as "Co".
    EXPECT_EQ(textos(".ia .insignia"), json({"CC", "Co", "GC"}));
    // No picture is asked for that is not ours: nothing failed to load.
    EXPECT_EQ(llamar("return document.querySelectorAll('.insignia img').length;"), 0);

    // Pictures of the side column's badges at the default size and the smallest.
    for (const auto& [ancho, alto] : {std::pair{1440, 900}, std::pair{1000, 640}}) {
        ASSERT_TRUE(esperarTarea(vista_->instantanea(ancho, FormatoImagen::png)).value().ok());
        // Scrolls the integration list's end into view so the lower badges are in the picture.
        llamar("document.documentElement.style.height = alto + 'px'; window.dispatchEvent(new Event('resize'));"
               "document.getElementById('lista-integraciones').scrollIntoView({block: 'end'}); return 1;",
               {{"alto", alto}});
        pausa(300);
        const auto png = esperarTarea(vista_->instantanea(ancho, FormatoImagen::png));
        ASSERT_TRUE(png.has_value() && png->ok());
        ASSERT_TRUE(prueba::guardarFoto(**png, "inicio-insignias-" + std::to_string(ancho) + "x" + std::to_string(alto) + ".png"));
    }

    // A card whose path is our own mark shows the mark, not initials.
    d["integraciones"][0]["logo"] = "logos/sorvenia.svg";
    datos(d);
    EXPECT_EQ(prueba::fallosDeInsignias(*vista_, ".integracion"), std::vector<std::string>(9, ""));
    // That card's badge now holds an img of class "propia" that actually loaded, naturalWidth
    // above zero.
    EXPECT_EQ(llamar("const i = document.querySelector('.integracion .insignia img');"
                     "return i ? [i.className, i.naturalWidth > 0] : null;"),
              json({"propia", true}));
}

TEST_F(PaginaInicioTest, AbrirYBorrarDisenosYNuevoDisenoConSuPlantilla) {
    datos(datosCompletos());
    // Opening posts at once, with no dialog in between.
    pulsarYEsperar(".diseno[data-id='d3'] .diseno-abrir", {{"tipo", "abrir"}, {"id", "d3"}});

    // Deleting asks first, in the page; cancelling sends nothing.
    EXPECT_TRUE(pulsar(".diseno[data-id='d2'] .diseno-borrar").empty());
    EXPECT_TRUE(visible("#dialogo"));
    EXPECT_EQ(texto("#dialogo-titulo"), "¿Borrar «Clínica dental Sonríe»?");
    // Cancel closes it and sends nothing.
    EXPECT_TRUE(pulsar("#dialogo-cancelar").empty());
    EXPECT_FALSE(visible("#dialogo"));
    // Opened again, since cancelling closed it; only accepting sends the deletion.
    EXPECT_TRUE(pulsar(".diseno[data-id='d2'] .diseno-borrar").empty());
    pulsarYEsperar("#dialogo-aceptar", {{"tipo", "borrar"}, {"id", "d2"}});
    EXPECT_FALSE(visible("#dialogo"));
    // Until the account's new list comes, the card stays, marked and inert.
    EXPECT_EQ(llamar("const d = document.querySelector(\".diseno[data-id='d2']\");"
                     "return [d.classList.contains('borrando'), d.querySelector('.diseno-abrir').disabled];"),
              json({true, true}));
    // An account error (the deletion failed) gives the card back.
    json conError = datosCompletos();
    conError["error"] = "No se ha podido borrar el diseño.";
    datos(conError);
    EXPECT_EQ(llamar("return document.querySelector(\".diseno[data-id='d2']\").classList.contains('borrando');"), false);
    // Reopens the dialog; its empty result is not checked here.
    pulsar(".diseno[data-id='d2'] .diseno-borrar");
    pulsarYEsperar("#dialogo-aceptar", {{"tipo", "borrar"}, {"id", "d2"}});
    // Another send of the same list keeps the mark and the very same cards.
    llamar("document.querySelector(\".diseno[data-id='d1']\").marcaDePrueba = 1; return 1;");
    datos(datosCompletos());
    // d2 stays marked, as its second deletion is still waiting for a list without it.
    EXPECT_EQ(llamar("return [document.querySelector(\".diseno[data-id='d1']\").marcaDePrueba, "
                     "document.querySelector(\".diseno[data-id='d2']\").classList.contains('borrando')];"),
              json({1, true}));
    json sinD2 = datosCompletos();
    // Removes index 1, which is d2; the card leaves once the list no longer has it.
    sinD2["disenos"].erase(1);
    datos(sinD2);
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.diseno')].map(d => d.dataset.id);"), json({"d1", "d3"}));

    // Escape also cancels.
    pulsar(".diseno[data-id='d1'] .diseno-borrar");
    // A bubbling keydown for Escape on the document closes the dialog without sending.
    llamar("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return 1;");
    pausa(100);
    EXPECT_FALSE(visible("#dialogo"));
    // Two deletions of d2 were accepted above; Escape added none.
    EXPECT_EQ(buzon_->de("borrar").size(), 2u);

    // A new design: the nine page sizes, then the chosen one.
    EXPECT_TRUE(pulsar("#nuevo-diseno").empty());
    EXPECT_EQ(llamar("return [...document.querySelectorAll('#dialogo .plantilla')].map(p => [p.dataset.plantilla, "
                     "p.querySelector('strong').textContent, p.querySelector('small').textContent]);"),
              json::parse(R"([["web", "Página web", "1440 × alto libre"], ["webmovil", "Web móvil", "390 × alto libre"],
                              ["escritorio", "Pantalla", "1440 × 900"], ["tableta", "Tableta", "834 × 1194"],
                              ["movil", "Móvil", "390 × 844"], ["redes", "Post redes", "1080 × 1350"],
                              ["presentacion", "Diapositiva", "1920 × 1080"], ["aplicacion", "Aplicación", "1440 × alto libre"],
                              ["appmovil", "App de móvil", "390 × 844"]])"));
    // Choosing a size sends it and closes the dialog.
    pulsarYEsperar("#dialogo .plantilla[data-plantilla='movil']", {{"tipo", "nuevo"}, {"plantilla", "movil"}});
    EXPECT_FALSE(visible("#dialogo"));

    // With no designs, the empty state's button does the same.
    json vacio = datosCompletos();
    vacio["disenos"] = json::array();
    datos(vacio);
    // The empty state's button opens the same chooser.
    pulsar("#vacio-nuevo");
    pulsarYEsperar("#dialogo .plantilla[data-plantilla='presentacion']", {{"tipo", "nuevo"}, {"plantilla", "presentacion"}});
}

TEST_F(PaginaInicioTest, CrearConIAConPlantillaImagenesYVideo) {
    datos(datosCompletos());
    // A signed-in tool is not enough: with the box empty the button stays disabled.
    EXPECT_EQ(desactivado("#pedido-crear"), true);  // nothing written yet

    // Two images attached through the file input (the native chooser fills it).
    llamar("const dt = new DataTransfer();\n"
           "const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='), c => c.charCodeAt(0));\n"
           "dt.items.add(new File([png], 'logo.png', {type: 'image/png'}));\n"
           "dt.items.add(new File([png], 'logo.png', {type: 'image/png'}));\n"
           "dt.items.add(new File(['hola'], 'notas.txt', {type: 'text/plain'}));\n"
           "const input = document.getElementById('pedido-archivos');\n"
           "input.files = dt.files;\n"
           "input.dispatchEvent(new Event('change'));\n"
           "return 1;");
    // Polled, as the attachments appear only once the page has dealt with the files.
    ASSERT_TRUE(esperarHasta([&] { return llamar("return document.querySelectorAll('.adjunto').length;") == 2; }));
    // A repeated name gets "-2" before its extension, "logo.png" then "logo-2.png"; the text file
    // is left out with a notice.
    EXPECT_EQ(textos(".adjunto .adjunto-nombre"), json({"logo.png", "logo-2.png"}));
    EXPECT_EQ(textos(".aviso span"), json({"Solo se pueden adjuntar imágenes."}));
    // One removed again.
    pulsar(".adjunto[title='logo-2.png'] .adjunto-quitar");
    EXPECT_EQ(textos(".adjunto .adjunto-nombre"), json({"logo.png"}));

    // The text has surrounding spaces, which the request leaves out; the size becomes "redes" and
    // the tool codex, which has no session.
    llamar("const t = document.getElementById('pedido-texto');\n"
           "t.value = '  Un vídeo de 20 segundos para presentar la barbería  ';\n"
           "t.dispatchEvent(new Event('input'));\n"
           "const p = document.getElementById('pedido-plantilla'); p.value = 'redes'; p.dispatchEvent(new Event('change'));\n"
           "const ia = document.getElementById('pedido-ia'); ia.value = 'codex'; ia.dispatchEvent(new Event('change'));\n"
           "return 1;");
    EXPECT_EQ(texto("#pedido-ayuda"), "Codex no tiene la sesión iniciada.");
    // A new data send keeps the user's choice of tool.
    datos(datosCompletos());
    EXPECT_EQ(llamar("return document.getElementById('pedido-ia').value;"), "codex");
    // Ticks the video box, so the request asks for video.
    pulsar("#pedido-video");

    // One click, one message, awaited up to 5000 ms.
    const auto m = pulsar("#pedido-crear", 5000);
    ASSERT_EQ(m.size(), 1u) << json(m).dump();
    const json& crear = m[0];
    EXPECT_EQ(crear.at("tipo"), "crear");
    EXPECT_EQ(crear.at("plantilla"), "redes");
    EXPECT_EQ(crear.at("ia"), "codex");
    // The text arrives trimmed of the spaces it was typed with.
    EXPECT_EQ(crear.at("texto"), "Un vídeo de 20 segundos para presentar la barbería");
    EXPECT_EQ(crear.at("video"), true);
    // Only one attachment is left after removing "logo-2.png".
    ASSERT_EQ(crear.at("recursos").size(), 1u);
    EXPECT_EQ(crear.at("recursos")[0].at("nombre"), "logo.png");
    // rfind with position 0 is a starts-with test: src must be a PNG data URL beginning with the
    // same base64 text the file was made from.
    EXPECT_EQ(crear.at("recursos")[0].at("src").get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
    // Each attachment carries just nombre and src, and the request just its six fields.
    EXPECT_EQ(crear.at("recursos")[0].size(), 2u);
    EXPECT_EQ(crear.size(), 6u);

    // A second click at once is the same click: nothing more.
    EXPECT_EQ(desactivado("#pedido-crear"), true);

    // Ctrl+Intro sends too, and an idea fills the box with its page size.
    pausa(1600);
    // An idea fills the text box and sets its page size, "redes" here.
    pulsar(".sugerencia[data-plantilla='redes']");
    EXPECT_EQ(llamar("return document.getElementById('pedido-plantilla').value;"), "redes");
    // Switches to the signed-in tool, unticks video, and sends with Ctrl+Enter in the text box
    // instead of the button.
    llamar("document.getElementById('pedido-ia').value = 'claude'; document.getElementById('pedido-ia').dispatchEvent(new Event('change'));"
           "document.getElementById('pedido-video').checked = false;"
           "document.getElementById('pedido-texto').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', ctrlKey: true, bubbles: true}));"
           "return 1;");
    // The result is not checked here; the ASSERT below checks the count.
    esperarHasta([&] { return buzon_->de("crear").size() >= 2; });
    const auto crears = buzon_->de("crear");
    ASSERT_EQ(crears.size(), 2u);
    EXPECT_EQ(crears[1].at("ia"), "claude");
    EXPECT_EQ(crears[1].at("video"), false);
    // The text is the one the idea put in the box.
    EXPECT_EQ(crears[1].at("texto"), "Un post para Instagram anunciando nuestras rebajas de verano, con mucho color");
}

TEST_F(PaginaInicioTest, CopiasTrabajosIAsYActualizacion) {
    datos(datosCompletos());
    pulsarYEsperar(".copia[data-archivo='d2-7c1e.json'] .copia-abrir", {{"tipo", "abrirCopia"}, {"archivo", "d2-7c1e.json"}});
    // Uploading shows «Subiendo…» in place of the copy's detail.
    pulsarYEsperar(".copia[data-archivo='nuevo-5f2a.json'] .copia-subir", {{"tipo", "subirCopia"}, {"archivo", "nuevo-5f2a.json"}});
    EXPECT_EQ(texto(".copia[data-archivo='nuevo-5f2a.json'] .copia-detalle"), "Subiendo…");
    // Other data meanwhile leaves it uploading; the upload's notice ends it.
    datos(datosCompletos());
    EXPECT_EQ(texto(".copia[data-archivo='nuevo-5f2a.json'] .copia-detalle"), "Subiendo…");
    EXPECT_EQ(desactivado(".copia[data-archivo='nuevo-5f2a.json'] .copia-subir"), true);
    // A notice about the upload ends the uploading state and puts the saved detail back.
    llamar("window.inicio.aviso({texto: 'No se ha podido subir «Carta de verano»: sin red'}); return 1;");
    EXPECT_EQ(texto(".copia[data-archivo='nuevo-5f2a.json'] .copia-detalle"),
              "Diseño nuevo, nunca subido · guardado 1 mar 2023");
    // Discarding asks first.
    EXPECT_TRUE(pulsar(".copia[data-archivo='d2-7c1e.json'] .copia-descartar").empty());
    EXPECT_EQ(texto("#dialogo-titulo"), "¿Descartar «Clínica dental Sonríe»?");
    pulsarYEsperar("#dialogo-aceptar", {{"tipo", "descartarCopia"}, {"archivo", "d2-7c1e.json"}});

    pulsarYEsperar(".trabajo[data-clave='a1b2c3d4e5f60718'] .trabajo-abrir", {{"tipo", "abrirTrabajo"}, {"clave", "a1b2c3d4e5f60718"}});
    pulsarYEsperar(".trabajo[data-clave='a1b2c3d4e5f60718'] .trabajo-parar", {{"tipo", "pararTrabajo"}, {"clave", "a1b2c3d4e5f60718"}});
    // After the stop message the button reads «Parando…».
    EXPECT_EQ(texto(".trabajo[data-clave='a1b2c3d4e5f60718'] .trabajo-parar"), "Parando…");
    pulsarYEsperar(".trabajo[data-clave='0f1e2d3c4b5a6978'] .trabajo-quitar", {{"tipo", "quitarTrabajo"}, {"clave", "0f1e2d3c4b5a6978"}});

    // A job that asks something is answered in its editor; one whose editor
    // is open says so. An unchanged row stays the same node.
    json lista = trabajos();
    lista[1]["estado"] = "pregunta";
    lista[1]["abrible"] = true;
    lista[1]["id"] = "d3";
    lista[1]["aqui"] = true;
    // Sends the changed list, then marks the first job's node to see whether the next send keeps
    // it.
    llamar("window.inicio.trabajos(l); document.querySelector(\".trabajo[data-clave='a1b2c3d4e5f60718']\").marcaDePrueba = 1; return 1;",
           {{"l", lista}});
    EXPECT_EQ(textos(".trabajo[data-clave='0f1e2d3c4b5a6978'] .trabajo-estado"), json({"Te pregunta algo · Codex · abierto"}));
    // A job that asks has a main open button, which posts the same message as any open.
    pulsarYEsperar(".trabajo[data-clave='0f1e2d3c4b5a6978'] .trabajo-abrir.principal", {{"tipo", "abrirTrabajo"}, {"clave", "0f1e2d3c4b5a6978"}});
    lista[1]["paso"] = "¿Quieres fotos propias o de stock?";
    // Only the second job's step changes, so the first row should be left as it is.
    llamar("window.inicio.trabajos(l); return 1;", {{"l", lista}});
    // The mark is still there, so the unchanged row kept its node.
    EXPECT_EQ(llamar("return document.querySelector(\".trabajo[data-clave='a1b2c3d4e5f60718']\").marcaDePrueba;"), 1);
    EXPECT_EQ(textos(".trabajo[data-clave='0f1e2d3c4b5a6978'] .trabajo-paso"), json({"¿Quieres fotos propias o de stock?"}));

    pulsarYEsperar(".ia [data-conectar='codex']", {{"tipo", "conectarIA"}, {"id", "codex"}});
    // After asking to connect, the button stays disabled.
    EXPECT_EQ(desactivado(".ia [data-conectar='codex']"), true);
    // «Instalar» opens no page: it unfolds the command, which «Copiar»
    // hands to native code; «Buscar de nuevo» asks for a new detection.
    EXPECT_TRUE(pulsar(".ia [data-instalar='gemini']").empty());
    EXPECT_TRUE(visible(".ia-instalar[data-instalar-ayuda='gemini']"));
    EXPECT_EQ(texto(".ia-instalar[data-instalar-ayuda='gemini'] .ia-orden"), "npm install -g @google/gemini-cli");
    EXPECT_EQ(texto(".ia-instalar[data-instalar-ayuda='gemini'] p"), "Pega esta orden en una terminal.");
    // «Copiar» sends the command's text to native code, and the button then reads «Copiada».
    pulsarYEsperar(".ia [data-copiar='gemini']", {{"tipo", "copiar"}, {"texto", "npm install -g @google/gemini-cli"}});
    EXPECT_EQ(texto(".ia [data-copiar='gemini']"), "Copiada");
    // «Buscar de nuevo» asks native code for a new detection, and disables itself.
    pulsarYEsperar(".ia [data-buscar='gemini']", {{"tipo", "buscarIAs"}});
    EXPECT_EQ(desactivado(".ia [data-buscar='gemini']"), true);
    // Unfolded it stays so when the data come again.
    datos(datosCompletos());
    EXPECT_TRUE(visible(".ia-instalar[data-instalar-ayuda='gemini']"));
    // A second «Instalar» folds the help again, still without a message.
    EXPECT_TRUE(pulsar(".ia [data-instalar='gemini']").empty());
    EXPECT_FALSE(visible(".ia-instalar[data-instalar-ayuda='gemini']"));
    pulsarYEsperar("#actualizacion-descargar", {{"tipo", "descargarActualizacion"}});
    // An integration's button opens settings through the same "menu" message as the account menu.
    pulsarYEsperar(".integracion[data-integracion='fal'] button", {{"tipo", "menu"}, {"accion", "ajustes"}});
}

TEST_F(PaginaInicioTest, ElMenuDeLaCuentaYElReintento) {
    datos(datosCompletos());
    EXPECT_FALSE(visible("#cuenta-menu"));
    pulsar("#cuenta-boton");
    EXPECT_TRUE(visible("#cuenta-menu"));
    EXPECT_EQ(texto("#menu-nombre"), "Ane Etxeberria");
    // The menu's actions in the order the page lists them.
    const std::vector<std::string> acciones = {"ajustes", "agentes", "agencia", "servidores", "tienda",
                                               "panel", "tutorial", "refrescar", "desconectar"};
    EXPECT_EQ(llamar("return [...document.querySelectorAll('#cuenta-menu [data-accion]')].map(b => b.dataset.accion);"), json(acciones));
    // The button closes it again; nothing is sent by opening or closing.
    EXPECT_TRUE(pulsar("#cuenta-boton").empty());
    EXPECT_FALSE(visible("#cuenta-menu"));
    // For each action the menu is opened first; every action but signing out posts its message at
    // once, and the menu is closed after.
    for (const std::string& accion : acciones) {
        pulsar("#cuenta-boton");
        ASSERT_TRUE(visible("#cuenta-menu")) << accion;
        const std::string boton = "#cuenta-menu [data-accion='" + accion + "']";
        if (accion == "desconectar") {
            // Signing out asks first.
            EXPECT_TRUE(pulsar(boton).empty());
            EXPECT_EQ(texto("#dialogo-titulo"), "¿Desconectar esta cuenta?");
            pulsarYEsperar("#dialogo-aceptar", {{"tipo", "menu"}, {"accion", accion}});
        } else {
            pulsarYEsperar(boton, {{"tipo", "menu"}, {"accion", accion}});
        }
        EXPECT_FALSE(visible("#cuenta-menu")) << accion;
    }
    // The account error offers a retry: a refresh.
    json conError = datosCompletos();
    conError["error"] = "El servidor no contesta.";
    // The error box's retry posts a refresh, then stays disabled.
    datos(conError);
    pulsarYEsperar("#error-reintentar", {{"tipo", "menu"}, {"accion", "refrescar"}});
    EXPECT_EQ(desactivado("#error-reintentar"), true);
    // The notices native code sends.
    llamar("window.inicio.aviso({texto: '«Carta de verano» subido a tu cuenta.'});"
           "window.inicio.aviso({texto: 'No se ha podido subir «Clínica»: sin red'}); return 1;");
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.aviso')].map(a => [a.querySelector('span').textContent, a.classList.contains('error')]);"),
              json::parse(R"([["«Carta de verano» subido a tu cuenta.", false], ["No se ha podido subir «Clínica»: sin red", true]])"));
}

TEST_F(PaginaInicioTest, DatosMalFormadosNoRompenLaPagina) {
    // Every kind of wrong input native code could send: not an object, empty, wrong types,
    // repeated ids, unusable addresses.
    const std::vector<std::string> llamadas = {
        "window.inicio.datos(null)",
        "window.inicio.datos(42)",
        "window.inicio.datos('texto')",
        "window.inicio.datos([])",
        "window.inicio.datos()",
        "window.inicio.datos({})",
        "window.inicio.datos({disenos: 'no', sinSubir: {}, trabajos: 'x', ias: [1, null, {id: 7}], iasListas: 'sí', "
        "cliente: 'Ane', ia: [], error: 5, actualizacion: '1.2', integraciones: [null, 3, {}], logo: {}})",
        "window.inicio.datos({disenos: [null, 3, 'x', {id: 5}, {nombre: 'sin id'}, {id: 'ok', nombre: 7, modificado: {}, miniatura: 9}, "
        "{id: 'ok', nombre: 'repetido'}, {id: 'js', nombre: 'Enlace', miniatura: 'javascript:alert(1)'}], "
        "sinSubir: [{archivo: 3}, {archivo: 'a.json', nombre: null, nuevo: 'sí', fecha: 'ayer'}], "
        "trabajos: [{clave: 3}, {clave: 'k', estado: 'raro', desde: 12, hasta: null, abrible: 'sí'}], "
        "cliente: {nombre: 4, email: []}, ia: {nombre: 5}, ias: [{id: 'claude', nombre: 3, sesion: 'sí'}], iasListas: true, "
        "integraciones: [{id: 'x', estado: 3, grupo: null, logo: '../../etc/passwd'}], error: null})",
        "window.inicio.trabajos('no')",
        "window.inicio.trabajos({clave: 'a'})",
        "window.inicio.trabajos([null, {clave: 'b', estado: 5, paso: {}, texto: []}])",
        "window.inicio.aviso(null)",
        "window.inicio.aviso({texto: 4})",
        "window.inicio.aviso('hola')",
    };
    for (const std::string& js : llamadas) {
        SCOPED_TRACE(js);
        // Each call ends with "return 1" and its result is ignored; the page must go on working
        // after each one, which the checks below test.
        llamar(js + "; return 1;");
    }
    // The last whole data left what could be used of it.
    llamar("window.inicio.datos({disenos: [null, 3, 'x', {id: 5}, {nombre: 'sin id'}, {id: 'ok', nombre: 7, modificado: {}, miniatura: 9}, "
           "{id: 'ok', nombre: 'repetido'}, {id: 'js', nombre: 'Enlace', miniatura: 'javascript:alert(1)'}], "
           "sinSubir: [{archivo: 'a.json', nombre: null, nuevo: 'sí', fecha: 'ayer'}], "
           "trabajos: [{clave: 'k', estado: 'raro', desde: 12, hasta: null, abrible: 'sí'}], "
           "cliente: {nombre: 4, email: []}, ias: [{id: 'claude', nombre: 3, sesion: 'sí'}], iasListas: true, "
           "herramientas: [null, {id: 'claude', estado: 'raro', texto: 'x'}, {id: 'codex', nombre: 4, estado: 'noInstalada', texto: 5, "
           "instalar: {orden: 7}}, {id: 'codex', estado: 'instalada', texto: 'repetida'}, {id: 'gemini', estado: 'instalada', texto: 'Instalada', sesion: 'sí'}]}); return 1;");
    // Only designs with a text id are kept; of the two "ok", the first stays, with a name of 7
    // shown as «Sin título», a date of {} as «Sin fecha», and a miniatura of 9 as no picture. "js"
    // stays too, but its javascript: address gives no img.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.diseno')].map(d => [d.dataset.id, d.querySelector('.diseno-nombre').textContent, "
                     "d.querySelector('.diseno-fecha').textContent, !!d.querySelector('img')]);"),
              json::parse(R"([["ok", "Sin título", "Sin fecha", false], ["js", "Enlace", "Sin fecha", false]])"));
    // The copy with a null name is shown as «Sin título».
    EXPECT_EQ(textos(".copia .copia-nombre"), json({"Sin título"}));
    EXPECT_EQ(textos(".trabajo .trabajo-nombre"), json({"Sin título"}));
    // Rows with an unknown state, or repeated, are left out; a command that
    // is not text gives no «Instalar»; a session that is not true is none.
    EXPECT_EQ(llamar("return [...document.querySelectorAll('.ia')].map(i => [i.dataset.ia, i.querySelector('strong').textContent, "
                     "i.querySelector('.estado-ia').textContent, [...i.querySelectorAll('button')].map(b => b.textContent)]);"),
              json::parse(R"([["codex", "codex", "", []], ["gemini", "gemini", "Instalada", ["Iniciar sesión"]]])"));
    // A name that is not text shows as «Tu cuenta».
    EXPECT_EQ(texto("#cuenta-nombre"), "Tu cuenta");
    // None of the three wrong notices was shown.
    EXPECT_EQ(llamar("return document.querySelectorAll('.aviso').length;"), 0);

    // Good data afterwards shows as usual and the controls still work.
    datos(datosCompletos());
    EXPECT_EQ(textos(".diseno .diseno-nombre"), json({"Barbería Ercilla", "Clínica dental Sonríe", "Estudio Lumen"}));
    EXPECT_EQ(llamar("return document.querySelectorAll('.trabajo').length;"), 2);
    pulsarYEsperar(".diseno[data-id='d1'] .diseno-abrir", {{"tipo", "abrir"}, {"id", "d1"}});
    // Still a single «listo», so no wrong input made the page load again.
    EXPECT_EQ(buzon_->de("listo").size(), 1u);
}

TEST_F(PaginaInicioTest, ElTextoDeFueraSeVeComoTexto) {
    // Markup meant to run script or create elements if the page put it in as HTML.
    const std::string trampa = "<img src=x onerror=\"window.__roto=1\"><b>negrita</b>";
    json d = datosCompletos();
    d["disenos"][0]["nombre"] = "Diseño " + trampa;
    // Tries to close the src attribute and add a handler; the checks below expect the placeholder
    // instead.
    d["disenos"][1]["miniatura"] = "x\" onerror=\"window.__roto=2";
    d["sinSubir"][0]["nombre"] = "Copia " + trampa;
    d["cliente"] = {{"nombre", "<script>window.__roto=3</script>Ane"}, {"email", "<i>ane</i>@x.es"}};
    d["error"] = "Fallo <a href='https://malo.example'>pulsa</a>";
    d["ias"][1]["nombre"] = "<u>Codex</u>";
    d["herramientas"][1]["nombre"] = "<u>Codex</u>";
    d["herramientas"][1]["texto"] = "<b>Instalada</b>";
    d["herramientas"][2]["instalar"]["orden"] = "npm i " + trampa;
    d["integraciones"][0]["nombre"] = "<em>Remotion</em>";
    d["trabajos"][0]["paso"] = "Paso " + trampa;
    d["trabajos"][1]["texto"] = "Texto " + trampa;
    d["trabajos"][1]["nombre"] = "<h1>Grande</h1>";
    datos(d);
    llamar("window.inicio.aviso({texto: 'Aviso <img src=x onerror=\"window.__roto=4\">'}); return 1;");
    // Opens the delete dialog so its title, built from the name, is checked too.
    pulsar(".diseno[data-id='d1'] .diseno-borrar");
    pausa(200);

    EXPECT_EQ(textos(".diseno[data-id='d1'] .diseno-nombre"), json({"Diseño " + trampa}));
    EXPECT_EQ(texto("#dialogo-titulo"), "¿Borrar «Diseño " + trampa + "»?");
    EXPECT_EQ(textos(".copia-nombre")[0], "Copia " + trampa);
    EXPECT_EQ(texto("#cuenta-nombre"), "<script>window.__roto=3</script>Ane");
    EXPECT_EQ(texto("#menu-email"), "<i>ane</i>@x.es");
    EXPECT_EQ(texto("#error-texto"), "Fallo <a href='https://malo.example'>pulsa</a>");
    EXPECT_EQ(textos(".ia[data-ia='codex'] strong"), json({"<u>Codex</u>"}));
    EXPECT_EQ(textos(".ia[data-ia='codex'] .estado-ia"), json({"<b>Instalada</b>"}));
    EXPECT_EQ(textos(".ia-orden"), json({"npm i " + trampa}));
    EXPECT_EQ(textos(".integracion[data-integracion='remotion'] strong"), json({"<em>Remotion</em>"}));
    EXPECT_EQ(textos(".trabajo-paso"), json({"Paso " + trampa}));
    EXPECT_EQ(textos(".trabajo-nombre")[1], "<h1>Grande</h1>");
    // Every value comes back as the same characters, markup included, as plain text.
    EXPECT_EQ(textos(".aviso span"), json({"Aviso <img src=x onerror=\"window.__roto=4\">"}));
    // The bad thumbnail address is not used: the placeholder shows.
    EXPECT_EQ(llamar("return !!document.querySelector(\".diseno[data-id='d2'] .sustituto-letra\");"), true);

    // Not one element made of it, nothing ran.
    EXPECT_EQ(llamar("return ['b', 'i', 'u', 'em', 'h1:not(#pedido-titulo)', 'script:not([src])', 'a[href]', 'img[src=\"x\"]', '[onerror]']"
                     ".map(s => document.querySelectorAll(s).length);"),
              json({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // None of the four handlers or scripts set window.__roto.
    EXPECT_EQ(llamar("return window.__roto === undefined;"), true);
}

TEST_F(PaginaInicioTest, FotoDeLaPantallaDeInicio) {
    json d = datosCompletos();
    // Six designs, four with pictures, for a fuller home screen; only the first local copy is
    // kept.
    d["disenos"] = json::array({
        {{"id", "d1"}, {"nombre", "Barbería Ercilla"}, {"modificado", "2023-03-01 14:05:09"}, {"miniatura", miniaturaSvg("#1d2b2a", "#f4c95d")}},
        {{"id", "d2"}, {"nombre", "Clínica dental Sonríe"}, {"modificado", "2023-02-20 10:00:00"}, {"miniatura", ""}},
        {{"id", "d3"}, {"nombre", "Estudio Lumen"}, {"modificado", "2023-01-05 08:00:00"}, {"miniatura", miniaturaSvg("#2b1d3a", "#ff7a59")}},
        {{"id", "d4"}, {"nombre", "Panadería Orbe"}, {"modificado", "2022-12-12 12:00:00"}, {"miniatura", miniaturaSvg("#7a2e1f", "#ffd166")}},
        {{"id", "d5"}, {"nombre", "Festival Arrasate"}, {"modificado", "2022-11-02 18:30:00"}, {"miniatura", ""}},
        {{"id", "d6"}, {"nombre", "Gimnasio Kora"}, {"modificado", "2022-10-20 07:15:00"}, {"miniatura", miniaturaSvg("#0f3d5e", "#3ecf8e")}},
    });
    d["sinSubir"] = json::array({d["sinSubir"][0]});
    datos(d);
    // Typing text enables the create button, so the picture shows it ready.
    llamar("document.getElementById('pedido-texto').value = 'Una web para mi barbería en Bilbao, con precios y reservas';"
           "document.getElementById('pedido-texto').dispatchEvent(new Event('input')); return 1;");
    EXPECT_EQ(desactivado("#pedido-crear"), false);

    // The picture lays the page out 1440 pixels wide in a 900-pixel-tall window.
    ASSERT_TRUE(esperarTarea(vista_->instantanea(1440, FormatoImagen::png)).value().ok());
    llamar("document.documentElement.style.height = '900px'; window.dispatchEvent(new Event('resize')); return 1;");
    // Waits until every design picture has loaded, so none is blank in the picture.
    ASSERT_TRUE(esperarHasta([&] {
        return llamar("return [...document.querySelectorAll('.diseno img')].every(i => i.complete && i.naturalWidth > 0);") == true;
    }));
    pausa(300);
    const auto png = esperarTarea(vista_->instantanea(1440, FormatoImagen::png));
    ASSERT_TRUE(png.has_value());
    // On failure the message says why the snapshot failed.
    ASSERT_TRUE(png->ok()) << png->fallo().mensaje;

    const auto foto = prueba::guardarFoto(**png, "inicio.png");
    ASSERT_TRUE(foto);
    // The saved picture has the window's size, 1440 × 900.
    ASSERT_EQ(foto->ancho, 1440);
    ASSERT_EQ(foto->alto, 900);

    // foto->color(x, y) gives the pixel's channels, indexed [0], [1], [2] for red, green and blue.
    const auto color = [&](int x, int y) { return foto->color(x, y); };
    // Dark all over: the bar on top and the side column.
    const auto barra = color(700, 20);
    // The three channels add up to under 120 of 765: dark.
    EXPECT_LT(barra[0] + barra[1] + barra[2], 120);
    const auto lateral = color(1430, 880);
    EXPECT_LT(lateral[0] + lateral[1] + lateral[2], 120);
    // The first card's thumbnail shows its dark green hero where the page put it.
    const json punto = llamar(
        "const r = document.querySelector(\".diseno[data-id='d1'] .miniatura\").getBoundingClientRect();\n"
        "return [Math.round(r.left + r.width * 0.9), Math.round(r.top + r.height * 0.1), Math.round(r.bottom)];");
    ASSERT_TRUE(punto.is_array());
    // The point is read from the picture, so the thumbnail's bottom must be above row 900.
    ASSERT_LT(punto[2].get<int>(), 900) << "La primera fila de diseños no cabe en la foto.";
    const auto hero = color(punto[0], punto[1]);
    // Each channel within 12 of the hero's colour #1d2b2a, allowing for scaling and colour
    // rounding.
    EXPECT_NEAR(hero[0], 0x1d, 12);
    EXPECT_NEAR(hero[1], 0x2b, 12);
    EXPECT_NEAR(hero[2], 0x2a, 12);
}


// The AI list with the install help unfolded fits the side column at the
// default window and at 1000×640: the command wraps instead of running out.
TEST_F(PaginaInicioTest, LaAyudaDeInstalarCabeEnLaColumna) {
    json d = datosCompletos();
    // A long command with no spaces in its paths, to check that it wraps rather than running past
    // the column.
    d["herramientas"][2]["instalar"]["orden"] =
        "PATH=\"$HOME/.local/share/SorveniaTarvel/node/node_modules/.bin\":\"$PATH\" npm install -g --prefix "
        "\"$HOME/.local/share/SorveniaTarvel/node\" @google/gemini-cli";
    d["herramientas"][2]["instalar"]["nota"] =
        "Gemini CLI necesita Node.js 20 o más nuevo y el de tu sistema es más antiguo: esta orden usa el que trae "
        "Sorvenia Code.";
    datos(d);
    // Unfolds the install help; the click posts nothing.
    EXPECT_TRUE(pulsar(".ia [data-instalar='gemini']").empty());
    for (const auto& [ancho, alto, nombre] : {std::tuple{1440, 830, "inicio-ias-instalar.png"},
                                               std::tuple{1000, 640, "inicio-ias-instalar-1000x640.png"}}) {
        // The AI heading is scrolled into view so the unfolded help is in the picture.
        fijarTamano(ancho, alto, "document.getElementById('ias-titulo').scrollIntoView();");
        // Counts every laid-out element in the list whose right edge passes the list's by more
        // than 1 px, and checks whether the command's box scrolls sideways, also with a 1 px
        // tolerance.
        const json medida = llamar(
            "const lista = document.getElementById('lista-ias').getBoundingClientRect();\n"
            "const fuera = [...document.querySelectorAll('#lista-ias *')]\n"
            "  .filter(e => e.getClientRects().length && e.getBoundingClientRect().right > lista.right + 1).length;\n"
            "const orden = document.querySelector('.ia-orden');\n"
            "return {fuera, desborda: orden.scrollWidth > orden.clientWidth + 1};");
        // Both must hold at each size: nothing outside the list and no overflow of the command.
        EXPECT_EQ(medida, json({{"fuera", 0}, {"desborda", false}})) << ancho;
        guardarFoto(ancho, nombre);
    }
}

// The section tabs stay in the bar at the smallest window as at the default
// one, whole and clear of the other items of the bar.
TEST_F(PaginaInicioTest, LasPestanasSiguenEnLaVentanaMasPequena) {
    datos(datosCompletos());
    for (const auto& [ancho, alto, nombre] : {std::tuple{1440, 830, "inicio-ventana-normal.png"},
                                               std::tuple{1000, 570, "inicio-ventana-minima.png"}}) {
        fijarTamano(ancho, alto);
        // caja gives an element's box as [left, top, right, bottom]; tabs narrower than 20 px or
        // not laid out count as not showing their text.
        const json medida = llamar(
            "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };\n"
            "const pestanas = [...document.querySelectorAll('.navegacion .pestana')];\n"
            "const otros = [...document.querySelectorAll('.barra > *:not(.navegacion)')]\n"
            "  .filter(e => e.getClientRects().length).map(caja);\n"
            "return {textos: pestanas.filter(p => p.getClientRects().length && p.getBoundingClientRect().width > 20)\n"
            "          .map(p => p.textContent.trim()),\n"
            "        pestanas: pestanas.map(caja), otros, ancho: window.innerWidth};");
        ASSERT_TRUE(medida.is_object()) << ancho;
        // innerWidth equal to ancho shows the page was laid out at the width asked for.
        EXPECT_EQ(medida["ancho"], ancho);
        EXPECT_EQ(medida["textos"], json({"Diseños", "Servidores", "Agencia"})) << ancho;
        for (const auto& p : medida["pestanas"]) {
            // Each tab's right edge within the window.
            EXPECT_LE(p[2].get<double>(), ancho) << ancho;
            for (const auto& o : medida["otros"]) {
                // Two boxes cross when they overlap on both axes; edges that only touch, such as
                // one's right equal to the other's left, do not count.
                const bool cruzan = p[0].get<double>() < o[2].get<double>() && o[0].get<double>() < p[2].get<double>() &&
                                    p[1].get<double>() < o[3].get<double>() && o[1].get<double>() < p[3].get<double>();
                EXPECT_FALSE(cruzan) << ancho << ": " << p << " / " << o;
            }
        }
        guardarFoto(ancho, nombre);
    }
}

}  // namespace
}  // namespace sorvenia
