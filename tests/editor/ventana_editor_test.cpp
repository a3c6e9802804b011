// The editor page at the default window and at the smallest one the window
// allows, as a new user first sees it: no AI tool on the computer, the
// agents' card up, three mesas fitted to the view. Nothing covers anything
// else (the menus fit their columns), and the design panel speaks the
// user's words. Its photographs are
// kept in build/capturas/ for a person to look at.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diseno_prueba.h"
#include "editor/gui/ia_editor.h"
#include "editor_prueba.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::cruzan;
using prueba::dentro;
using prueba::Buzon;

struct Tamano {
    int ancho;
    int alto;
    const char* nombre;
};

// The page's size in the window at its default size, and at the smallest
// (1000 × 640 less the title and menu bars, as a user measured it).
const std::vector<Tamano> tamanos = {{1440, 830, "normal"}, {990, 565, "minima"}};

// The design's app project, as native code reports it.
const json proyectoApp = {{"carpeta", "/home/ana/Sitios/reservas"},
                          {"nombre", "Reservas"},
                          {"fase", "construccion"},
                          {"hayAplicacion", true},
                          {"hechas", 2},
                          {"total", 5}};

class VentanaEditorTest : public prueba::EditorPrueba {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(abrirEditor());
        cargar(prueba::cargaEditor(prueba::disenoGuardado(), "Panadería Ercilla",
                                   {{"tarjetaAgentes", true}, {"agentesConectados", json::array({"Claude Code"})}}));
        // A third mesa, a wide one, beside the design's two.
        const json r = llamar("return await window.tarvel.herramienta('crear_mesa', {nombre: 'Landing con un nombre largo', "
                              "ancho: 1200, alto: 900});");
        ASSERT_TRUE(r.is_object() && r.value("error", true) == false) << r;
    }

    // Lays the page out at `t` and fits the mesas to the view.
    void medir(const Tamano& t) {
        ASSERT_NO_FATAL_FAILURE(dimensionar(t.ancho, t.alto));
        llamar("document.getElementById('zoom-ajustar').click(); return 1;");
        prueba::pausa(400);
    }

    // At size `t`, a request typed into the chat and a design asked for.
    void pedirDiseno(const Tamano& t) {
        medir(t);
        llamar("document.getElementById('chat-texto').value = 'Una landing para mi panadería';\n"
               "document.getElementById('chat-disenar').click(); return 1;");
    }

    void fotografiar(const Tamano& t, const std::string& que) {
        const auto foto = fotografiarPagina(t.ancho, "editor-" + que + "-" + t.nombre + ".png");
        ASSERT_TRUE(foto);
        EXPECT_EQ(foto->ancho, t.ancho);
    }
};

// The canvas bars side by side without covering each other, the mesas'
// titles apart at the fitted zoom, and the chat's cards above the chat,
// not over it; with no AI, «Mesa con IA» gives the card's sentence.
TEST_F(VentanaEditorTest, NadaTapaNadaEnNingunTamano) {
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        pedirDiseno(t);
        const json m = llamar(
            "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };\n"
            "const uno = (s) => caja(document.querySelector(s));\n"
            "return {lienzo: uno('#lienzo'), herramientas: uno('.herramientas-lienzo'), zoom: uno('.zoom'),\n"
            "  titulos: [...document.querySelectorAll('.mesa-titulo')].map(caja),\n"
            "  chat: uno('#panel-chat'), tarjeta: uno('#tarjeta-agentes'), sesion: uno('#ia-sesion'),\n"
            "  mensajes: uno('#chat-mensajes'), formulario: uno('.chat-form'),\n"
            "  avisos: [...document.querySelectorAll('.aviso span')].map(a => a.textContent),\n"
            "  caja: document.getElementById('chat-texto').value};");
        ASSERT_TRUE(m.is_object());

        EXPECT_FALSE(cruzan(m["herramientas"], m["zoom"])) << m["herramientas"] << m["zoom"];
        EXPECT_TRUE(dentro(m["herramientas"], m["lienzo"])) << m["herramientas"];
        EXPECT_TRUE(dentro(m["zoom"], m["lienzo"])) << m["zoom"];

        ASSERT_EQ(m["titulos"].size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = i + 1; j < 3; ++j)
                EXPECT_FALSE(cruzan(m["titulos"][i], m["titulos"][j])) << m["titulos"][i] << m["titulos"][j];

        // The cards, the messages and the form one under the other, all in
        // the panel, and room left for the messages.
        const std::vector<std::string> pila = {"tarjeta", "mensajes", "sesion", "formulario"};
        for (std::size_t i = 0; i + 1 < pila.size(); ++i)
            EXPECT_LE(m[pila[i]][3].get<double>(), m[pila[i + 1]][1].get<double>() + 0.5) << pila[i] << " covers " << pila[i + 1];
        for (const auto& parte : pila) EXPECT_TRUE(dentro(m[parte], m["chat"])) << parte << m[parte];
        EXPECT_GE(m["mensajes"][3].get<double>() - m["mensajes"][1].get<double>(), 64.0);

        EXPECT_EQ(m["avisos"], json::array({std::string(IAEditor::textoNingunaIA)}));
        EXPECT_EQ(m["caja"], "Una landing para mi panadería");
        fotografiar(t, "ventana");
        llamar("document.querySelectorAll('.aviso').forEach(a => a.remove()); return 1;");
    }
}

// While the design opens the AI tools may still be looked for (no list yet):
// the chat shows neither the list nor the no-tools card, a design request
// says the tools are being looked for, and the list shows when it comes.
TEST_F(VentanaEditorTest, MientrasSeBuscanLasIAsElChatNoDiceQueNoHay) {
    cargar(prueba::cargaEditor(prueba::disenoGuardado(), "Panadería Ercilla", {{"ias", nullptr}}));
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        pedirDiseno(t);
        const json m = llamar(
            "return {lista: !document.getElementById('chat-ia').hidden, tarjeta: !document.getElementById('ia-sesion').hidden,\n"
            "  avisos: [...document.querySelectorAll('.aviso span')].map(a => a.textContent),\n"
            "  caja: document.getElementById('chat-texto').value};");
        EXPECT_EQ(m, json({{"lista", false},
                           {"tarjeta", false},
                           {"avisos", json::array({"Estoy buscando las IAs de este ordenador. Prueba otra vez en un momento."})},
                           {"caja", "Una landing para mi panadería"}}));
        fotografiar(t, "buscando-ias");
        llamar("document.querySelectorAll('.aviso').forEach(a => a.remove()); return 1;");
    }
    llamar("window.tarvel.ias([{id: 'claude', nombre: 'Claude Code', sesion: true}]); return 1;");
    EXPECT_EQ(llamar("const s = document.getElementById('chat-ia'); return !s.hidden && s.value;"), json("claude"));
}

// The design panel: no internal ids, computed colours in hex and weights by
// name, the auto-height box beside its label, and the text field following
// a text edited in place on the canvas.
TEST_F(VentanaEditorTest, ElPanelDeDisenoHablaComoElUsuario) {
    const auto texto = [this] {
        const json t = llamar("return document.getElementById('panel-diseno').innerText;");
        return t.is_string() ? t.get<std::string>() : std::string();
    };
    // A click on the hero's title, on the canvas.
    const auto clic = [this] {
        llamar("const marco = document.querySelector('.mesa[data-mesa=\"m1\"] .mesa-marco');\n"
               "const d = marco.querySelector('iframe').contentDocument;\n"
               "const r = d.querySelector('[data-lid=\"titulo\"]').getBoundingClientRect();\n"
               "const m = marco.getBoundingClientRect(), z = m.width / 1440;\n"
               "const x = m.left + (r.left + r.width / 2) * z, y = m.top + (r.top + r.height / 2) * z;\n"
               "for (const tipo of ['pointerdown', 'pointerup'])\n"
               "  marco.dispatchEvent(new PointerEvent(tipo, {clientX: x, clientY: y, button: 0, pointerId: 1, bubbles: true}));\n"
               "return 1;");
    };
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        medir(t);
        llamar("document.querySelector('.pestanas [data-pestana=\"diseno\"]').click();\n"
               "document.querySelector('.mesa[data-mesa=\"m1\"] .mesa-titulo').dispatchEvent(\n"
               "  new PointerEvent('pointerdown', {button: 0, pointerId: 1, bubbles: true}));\n"
               "document.getElementById('lienzo').dispatchEvent(new PointerEvent('pointerup', {button: 0, pointerId: 1, bubbles: true}));\n"
               "return 1;");
        prueba::pausa(200);
        const std::string mesa = texto();
        EXPECT_NE(mesa.find("Alto automático"), std::string::npos) << mesa;
        EXPECT_EQ(mesa.find("m1"), std::string::npos) << mesa;
        const json casilla = llamar(
            "const c = [...document.querySelectorAll('#panel-diseno .casilla')][0];\n"
            "const i = c.querySelector('input').getBoundingClientRect(), s = c.querySelector('span').getBoundingClientRect();\n"
            "return {hueco: s.left - i.right, alturas: Math.abs((i.top + i.bottom) / 2 - (s.top + s.bottom) / 2)};");
        EXPECT_GE(casilla["hueco"].get<double>(), 0.0) << casilla;
        EXPECT_LE(casilla["hueco"].get<double>(), 16.0) << casilla;
        EXPECT_LE(casilla["alturas"].get<double>(), 6.0) << casilla;
        fotografiar(t, "panel-mesa");

        prueba::pausa(500);
        clic();
        prueba::pausa(500);
        const std::string elemento = texto();
        EXPECT_NE(elemento.find("Color del texto"), std::string::npos) << elemento;
        // The canvas badge names the element by what it is and how its
        // text starts, not by its internal id.
        EXPECT_EQ(llamar("const r = document.querySelector('.mesa[data-mesa=\"m1\"] .marca-seleccion .marca-rotulo');\n"
                         "return r ? r.textContent : null;"),
                  "Título 1 · Cortes con oficio en el…");
        for (const char* crudo : {"rgb(", "rgba(", "— (", "titulo", "<h1>"})
            EXPECT_EQ(elemento.find(crudo), std::string::npos) << crudo << " in:\n" << elemento;
        EXPECT_EQ(llamar("return [...document.querySelectorAll('#panel-diseno input')]\n"
                         "  .filter(i => /^#[0-9A-F]{6}$/.test(i.placeholder)).length > 0;"),
                  json(true));
        EXPECT_EQ(llamar("return [...document.querySelectorAll('#panel-diseno select option')]\n"
                         "  .some(o => o.value === '' && /^(Fina|Normal|Media|Seminegrita|Negrita|Extranegrita|Negra) \\(actual\\)$/"
                         "  .test(o.textContent));"),
                  json(true));
        // The lists show their whole first choice.
        EXPECT_EQ(llamar("return [...document.querySelectorAll('#panel-diseno .grupo-panel select')]\n"
                         "  .filter(s => s.scrollWidth > s.clientWidth + 1 || s.getBoundingClientRect().width < 200).length;"),
                  json(0));
        fotografiar(t, "panel-elemento");
    }

    // Two clicks on the title edit it in place; what is typed there shows
    // in the panel's text field at once.
    clic();
    clic();
    // Read while the edit is still going on (the page's own focus watch ends
    // it in this window-less view): once the change has been delivered.
    EXPECT_EQ(llamar("const d = document.querySelector('.mesa[data-mesa=\"m1\"] iframe').contentDocument;\n"
                     "const e = d.querySelector('[data-lid=\"titulo\"]');\n"
                     "if (e.getAttribute('contenteditable') !== 'true') return 'not editing';\n"
                     "e.textContent = 'Pan de masa madre';\n"
                     "await null;\n"
                     "return document.querySelector('#panel-diseno textarea').value;"),
              "Pan de masa madre");
}


// Nothing selected, the design panel explains the file's variables with a
// piece of CSS that never breaks across lines; the publish menu's domain
// search shows its whole placeholder. At both sizes.
TEST_F(VentanaEditorTest, LasAyudasSeLeenEnterasEnAmbosTamanos) {
    llamar("window.tarvel.destinos({hostings: [{id: 1, dominio: 'mi-web.example', plan: 'Hosting Web'}],\n"
           "  vps: [{id: 1, nombre: 'vps-pruebas', ip: '192.0.2.10', so: 'Debian 12'}]}); return 1;");
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        medir(t);
        llamar("document.querySelector('.pestanas [data-pestana=\"diseno\"]').click(); return 1;");
        prueba::pausa(200);
        EXPECT_EQ(llamar("const c = document.querySelector('#panel-diseno .ayuda .token');\n"
                         "return c ? [c.textContent, c.getClientRects().length] : null;"),
                  json::array({"var(--nombre)", 1}));
        fotografiar(t, "panel-archivo");

        llamar("document.getElementById('publicar-boton').click(); return 1;");
        const json campo = llamar(
            "const i = document.querySelector('#publicar-menu .buscar-dominio input'), c = getComputedStyle(i);\n"
            "const g = document.createElement('canvas').getContext('2d');\n"
            "g.font = `${c.fontWeight} ${c.fontSize} ${c.fontFamily}`;\n"
            "return {texto: i.placeholder, ancho: g.measureText(i.placeholder).width,\n"
            "  hueco: i.clientWidth - parseFloat(c.paddingLeft) - parseFloat(c.paddingRight)};");
        ASSERT_TRUE(campo.is_object()) << campo;
        EXPECT_FALSE(campo["texto"].get<std::string>().empty());
        EXPECT_LE(campo["ancho"].get<double>(), campo["hueco"].get<double>()) << campo;
        fotografiar(t, "publicar");
        llamar("document.getElementById('publicar-boton').click(); return 1;");
    }
}

// The video studio and the mobile panel, which open over the canvas, fit the
// smallest window as the default one: inside the page, clear of the side
// panels, nothing in them wider than they are.
TEST_F(VentanaEditorTest, ElEstudioDeVideoYElPanelMovilCaben) {
    json resumen = proyectoApp;
    resumen["movil"] = true;
    const std::string mirar =
        "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };\n"
        "const p = document.getElementById(id);\n"
        "const anchos = [...p.querySelectorAll('*')].filter(e => e.getClientRects().length && e.clientWidth > 0\n"
        "  && getComputedStyle(e).overflowX === 'visible' && e.scrollWidth > e.clientWidth + 1).map(e => e.id || e.className);\n"
        "return {panel: caja(p), visible: p.getClientRects().length > 0, anchos,\n"
        "  izquierda: caja(document.querySelector('.lateral.izquierda')), derecha: caja(document.querySelector('.lateral.derecha')),\n"
        "  pagina: [0, 0, innerWidth, innerHeight]};";
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        medir(t);
        llamar("window.tarvel.video({estado: 'disponible', nombre: 'Mi vídeo', motor: 'HyperFrames'});\n"
               "document.getElementById('video-boton').click();\n"
               "window.tarvel.video({estado: 'preparando', texto: 'Preparando el reproductor…', nombre: 'Mi vídeo', "
               "motor: 'HyperFrames'});\n"
               "return 1;");
        prueba::pausa(300);
        for (const char* id : {"panel-video", "panel-movil"}) {
            SCOPED_TRACE(id);
            if (std::string(id) == "panel-movil") {
                llamar("window.tarvel.app({proyecto: r}); document.getElementById('app-boton').click();\n"
                       "document.getElementById('app-movil').click(); return 1;",
                       {{"r", resumen}});
                prueba::pausa(300);
            }
            const json m = llamar(mirar, {{"id", id}});
            ASSERT_TRUE(m.is_object());
            ASSERT_EQ(m["visible"], true);
            EXPECT_TRUE(dentro(m["panel"], m["pagina"])) << m["panel"];
            EXPECT_FALSE(cruzan(m["panel"], m["derecha"])) << m["panel"] << m["derecha"];
            // The mobile panel may cover the pages column on a narrow
            // window (it needs the room); the video studio never does.
            if (std::string(id) == "panel-video")
                EXPECT_FALSE(cruzan(m["panel"], m["izquierda"])) << m["panel"] << m["izquierda"];
            EXPECT_EQ(m["anchos"], json::array()) << "contents wider than their box";
            fotografiar(t, std::string(id) == "panel-video" ? "video" : "movil");
        }
        llamar("document.getElementById('panel-movil').hidden = true; return 1;");
    }
}

// The notices of publishing, the preview, the app project, an export and
// a link no browser opened, all at once, at the window where they were seen
// piling up and at the smallest: a short stack over the canvas, clear of
// its bars, of the pages column and of the chat column with its «Iniciar
// sesión», and of a panel opened over the canvas. Every one goes by itself
// in time but the link no browser opened, whose address the user still has
// to copy. Their timers are held by the test and run at once.
TEST_F(VentanaEditorTest, LosAvisosSonPocosYNoTapanLosControles) {
    llamar(
        "window.tarvel.ias([{id: 'claude', nombre: 'Claude Code', sesion: false}]);\n"
        "window.tarvel.app({proyecto: r}); return 1;",
        {{"r", proyectoApp}});
    const std::string avisar =
        "window.__temporizadores = [];\n"
        "const propio = window.setTimeout;\n"
        "window.setTimeout = (f, ms, ...a) => { window.__temporizadores.push(() => f(...a)); return 0; };\n"
        "try {\n"
        "  window.tarvel.publicado({url: 'http://127.0.0.1:1/p/a1b2c/', caduca: '2030-01-01', paginas: 2, nueva: true});\n"
        "  window.tarvel.publicadoHosting({url: 'https://mi-web.example/', dominio: 'mi-web.example', paginas: 2, nueva: true});\n"
        "  window.tarvel.app({creado: true, proyecto: r});\n"
        "  window.sorveniaEnlaces.sinAbrir('http://127.0.0.1:1/ayuda');\n"
        "  window.tarvel.aviso({texto: 'Web exportada: 2 páginas en Barbería'});\n"
        "} finally { window.setTimeout = propio; }\n"
        "return 1;";
    // Read once the page has drawn what it was handed.
    const std::string mirar =
        "await new Promise((listo) => requestAnimationFrame(() => requestAnimationFrame(listo)));\n"
        "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };\n"
        "const seVe = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible';\n"
        "const sesion = [...document.querySelectorAll('#ia-sesion button')].find(b => b.textContent === 'Iniciar sesión');\n"
        "const panel = document.getElementById('panel-app');\n"
        "return {avisos: [...document.querySelectorAll('#avisos .aviso')].filter(seVe).map(caja),\n"
        "  sesion: sesion && seVe(sesion) ? caja(sesion) : null,\n"
        "  chat: caja(document.querySelector('.lateral.derecha')), paginas: caja(document.querySelector('.lateral.izquierda')),\n"
        "  barras: [...document.querySelectorAll('.zoom, .herramientas-lienzo')].filter(seVe).map(caja),\n"
        "  panel: seVe(panel) ? caja(panel) : null, pagina: [0, 0, innerWidth, innerHeight]};";
    // The page of a 1010 × 715 window, where they were seen, and the smallest.
    const std::vector<Tamano> ventanas = {{1000, 640, "1010x715"}, {990, 565, "minima"}};
    for (const auto& t : ventanas) {
        SCOPED_TRACE(t.nombre);
        ASSERT_NO_FATAL_FAILURE(enVentana(t.ancho, t.alto));
        llamar(avisar, {{"r", proyectoApp}});
        // Over the canvas alone, and the panel opened over it keeps clear.
        for (const bool conPanel : {false, true}) {
            SCOPED_TRACE(conPanel ? "with the app panel" : "on the canvas");
            if (conPanel)
                llamar(
                    "document.getElementById('app-boton').click();\n"
                    "[...document.querySelectorAll('#app-menu .opcion')].find(o => o.textContent.startsWith('Probar')).click();\n"
                    "return 1;");
            const json m = llamar(mirar);
            ASSERT_TRUE(m.is_object()) << m;
            ASSERT_TRUE(m["sesion"].is_array()) << "«Iniciar sesión» is not in the chat";
            EXPECT_EQ(m["avisos"].size(), 3u) << m["avisos"];
            for (const auto& a : m["avisos"]) {
                EXPECT_TRUE(dentro(a, m["pagina"])) << a;
                for (const char* parte : {"sesion", "chat", "paginas"})
                    EXPECT_FALSE(cruzan(a, m[parte])) << "a notice " << a << " over " << parte << m[parte];
                for (const auto& b : m["barras"]) EXPECT_FALSE(cruzan(a, b)) << "a notice " << a << " over a bar " << b;
                if (conPanel) {
                    ASSERT_TRUE(m["panel"].is_array());
                    EXPECT_FALSE(cruzan(a, m["panel"])) << "a notice " << a << " over the panel " << m["panel"];
                }
            }
            if (std::string(t.nombre) == "1010x715")
                EXPECT_TRUE(
                    fotografiarVentana(std::string("editor-avisos-") + (conPanel ? "panel-" : "") + "1010x715.png"));
        }
        llamar("document.querySelector('#panel-app [aria-label=Cerrar]').click(); return 1;");
        // In time they go, but the address to copy.
        llamar("for (const f of window.__temporizadores) f(); return 1;");
        EXPECT_EQ(llamar("return [...document.querySelectorAll('#avisos .aviso')].map(a => a.className);"),
                  json::array({"aviso error sin-navegador"}));
        llamar("document.querySelectorAll('.aviso').forEach(a => a.remove()); return 1;");
    }
}

// A preview published again (the hosting pack publishes one before the
// store opens) has a new address, and the old one answers «Aquí no hay
// nada»: the notice of the old one goes, and the new one is offered, in the
// notices and in the publish menu, also once the design is published on its
// hosting (which has a notice of its own).
TEST_F(VentanaEditorTest, UnaVistaPreviaNuevaQuitaElAvisoDeLaAnterior) {
    llamar(
        "window.tarvel.publicado({url: 'http://127.0.0.1:1/p/vieja/', caduca: '2030-01-01', paginas: 2, nueva: true});\n"
        "window.tarvel.publicado({url: 'http://127.0.0.1:1/p/nueva/', caduca: '2030-01-01', paginas: 3});\n"
        "window.tarvel.publicadoHosting({url: 'https://mi-web.example/', dominio: 'mi-web.example', paginas: 2});\n"
        "return 1;");
    EXPECT_EQ(llamar("return [...document.querySelectorAll('#avisos .aviso span')].map(s => s.textContent);"),
              json::array({"Vista previa publicada (3 páginas): http://127.0.0.1:1/p/nueva/",
                           "Publicada en mi-web.example (2 páginas): https://mi-web.example/"}));
    llamar("document.querySelector('#avisos .aviso button:not(.cerrar)').click(); return 1;");
    ASSERT_NE(buzon_->ultimo("enlace"), nullptr);
    EXPECT_EQ(buzon_->ultimo("enlace")->value("url", ""), "http://127.0.0.1:1/p/nueva/");
    llamar("document.getElementById('publicar-boton').click(); return 1;");
    EXPECT_EQ(llamar("return [...document.querySelectorAll('#publicar-menu .opcion')]\n"
                     "  .filter(o => o.textContent.includes('://')).map(o => o.textContent);"),
              json::array({"Abrir la vista previahttp://127.0.0.1:1/p/nueva/"}));
}

// «Mesa nueva»'s menu fits the column of pages and mesas at both sizes:
// the menu and each option inside the column, no text wider than its box,
// and the column does not scroll sideways for it.
TEST_F(VentanaEditorTest, ElMenuDeMesaNuevaCabeEnSuColumna) {
    const std::string mirar =
        "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };\n"
        "const menu = document.getElementById('mesa-nueva-menu'), columna = document.querySelector('.lateral.izquierda');\n"
        "return {visible: menu.getClientRects().length > 0, menu: caja(menu), columna: caja(columna),\n"
        "  opciones: [...menu.querySelectorAll('.opcion')].map(caja),\n"
        "  cortadas: [...menu.querySelectorAll('.opcion *')].filter(e => e.scrollWidth > e.clientWidth + 1).map(e => e.textContent),\n"
        "  ancho: [columna.scrollWidth, columna.clientWidth]};";
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        medir(t);
        llamar("document.getElementById('mesa-nueva').click(); return 1;");
        prueba::pausa(200);
        const json m = llamar(mirar);
        ASSERT_TRUE(m.is_object());
        ASSERT_EQ(m["visible"], true);
        EXPECT_TRUE(dentro(m["menu"], m["columna"])) << m["menu"] << m["columna"];
        ASSERT_EQ(m["opciones"].size(), 6u);
        for (const auto& o : m["opciones"]) EXPECT_TRUE(dentro(o, m["columna"])) << o << m["columna"];
        EXPECT_EQ(m["cortadas"], json::array());
        EXPECT_LE(m["ancho"][0].get<int>(), m["ancho"][1].get<int>()) << "the column scrolls sideways";
        fotografiar(t, "mesa-nueva");
        llamar("document.getElementById('mesa-nueva').click(); return 1;");
    }
}

// The panels a user opens over the canvas (the app's run panel, its
// deployment, the video studio), in a window of each size the window
// allows: the smallest page, the widths where the columns narrow and where
// the zoom bar changes corner, and large screens. No canvas bar shows over
// a panel or peeks out beside it: while a panel is open, a bar is either
// out of sight or clear of the panel. A window of its own, since the panels
// are placed by the window's height; the smallest one's pictures are kept.
TEST_F(VentanaEditorTest, NingunaBarraDelLienzoAsomaSobreUnPanelAbierto) {
    const std::vector<Tamano> ventanas = {{1000, 640, "minima"}, {1100, 700, "1100"}, {1101, 700, "1101"},
                                          {1260, 760, "1260"},   {1261, 760, "1261"}, {1440, 900, "normal"},
                                          {1920, 1080, "grande"}};
    llamar(
        "window.tarvel.app({proyecto: r});\n"
        "window.tarvel.video({estado: 'disponible', nombre: 'Mi vídeo', motor: 'HyperFrames'}); return 1;",
        {{"r", proyectoApp}});
    // Each panel as the user opens it, and how it closes.
    struct Panel {
        const char* id;
        const char* abrir;
        const char* cerrar;
    };
    const std::string desdeElMenu =
        "document.getElementById('app-boton').click();\n"
        "[...document.querySelectorAll('#app-menu .opcion')].find(o => o.textContent.startsWith(opcion)).click();";
    const Panel paneles[] = {
        {"panel-app", "Probar y construir", "#panel-app [aria-label=Cerrar]"},
        {"panel-despliegue", "Desplegar en un VPS", "#panel-despliegue [aria-label=Cerrar]"},
        {"panel-video", nullptr, "#video-cerrar"},
    };
    const std::string mirar =
        "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };\n"
        "const seVe = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible';\n"
        "const p = document.getElementById(id);\n"
        "return {abierto: seVe(p), panel: caja(p), barras: [...document.querySelectorAll('.zoom, .herramientas-lienzo')]\n"
        "  .filter(seVe).map((b) => ({barra: b.className, caja: caja(b)}))};";
    for (const auto& t : ventanas) {
        SCOPED_TRACE(t.nombre);
        ASSERT_NO_FATAL_FAILURE(enVentana(t.ancho, t.alto));
        for (const auto& p : paneles) {
            SCOPED_TRACE(p.id);
            if (p.abrir != nullptr) llamar(desdeElMenu + " return 1;", {{"opcion", p.abrir}});
            else llamar("document.getElementById('video-boton').click(); return 1;");
            const json m = llamar(mirar, {{"id", p.id}});
            ASSERT_TRUE(m.is_object()) << m;
            ASSERT_EQ(m["abierto"], true);
            for (const auto& b : m["barras"])
                EXPECT_FALSE(cruzan(b["caja"], m["panel"]))
                    << b["barra"] << b["caja"] << " over the panel " << m["panel"];
            if (std::string(t.nombre) == "minima") {
                const auto foto = fotografiarVentana(std::string("editor-barras-") + p.id + "-minima.png");
                ASSERT_TRUE(foto);
                EXPECT_EQ(foto->ancho, t.ancho);
            }
            llamar("document.querySelector(cerrar).click(); return 1;", {{"cerrar", p.cerrar}});
        }
        // With the panels closed the bars are back.
        EXPECT_EQ(
            llamar("return [...document.querySelectorAll('.zoom, .herramientas-lienzo')]\n"
                   "  .every((b) => b.getClientRects().length > 0 && getComputedStyle(b).visibility === 'visible');"),
            json(true));
    }
}

}  // namespace
}  // namespace sorvenia
