// A change asked of the local AI tool from the editor page (the real page in
// a WebKitGTK view): with an element selected, the button asks for a change
// of that element only; the answer's <cambio> blocks are applied to the
// elements the tool was shown and nothing else, as one undo step; the
// partial answer is only a preview, and a failed turn leaves the mesa as it
// was.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diseno_prueba.h"
#include "editor/gui/ia_editor.h"
#include "editor/publicacion_vps.h"
#include "editor_prueba.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::Buzon;

// The stored hero of the test design, as the tool must see it.
constexpr const char* tituloOriginal = "<h1 data-lid=\"titulo\">Cortes con oficio en el centro de Bilbao</h1>";

class CambioIATest : public prueba::EditorPrueba {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(abrirEditor());
        const json ias = json::array({{{"id", "claude"},
                                       {"nombre", "Claude"},
                                       {"detalle", ""},
                                       {"sesion", true},
                                       {"icono", ""},
                                       {"modelo", ""},
                                       {"modelos", json::array()}}});
        cargar(prueba::cargaEditor(prueba::disenoGuardado(), "Barbería Ercilla", {{"ias", ias}}));
        original_ = html("m1");
        ASSERT_NE(original_.find(tituloOriginal), std::string::npos) << original_;
    }

    std::string leer(const std::string& id) {
        const json r = llamar("return await window.tarvel.herramienta('leer', {id});", {{"id", id}});
        return r.is_object() ? r.value("texto", "") : "";
    }
    std::string html(const std::string& mesa) {
        const std::string t = leer(mesa);
        const auto p = t.find("\nHTML:\n");
        return p == std::string::npos ? "" : t.substr(p + 7);
    }

    // The user's click on an element of mesa m1 (apart from the last one, so
    // that two never make a double click).
    void clicEn(const std::string& lid) {
        prueba::pausa(500);
        ASSERT_EQ(
            llamar("const marco = document.querySelector('.mesa[data-mesa=\"m1\"] .mesa-marco');\n"
                   "const d = marco.querySelector('iframe').contentDocument;\n"
                   "const r = d.querySelector(`[data-lid=\"${lid}\"]`).getBoundingClientRect();\n"
                   "const m = marco.getBoundingClientRect();\n"
                   "const z = m.width / 1440;\n"
                   "const x = m.left + (r.left + r.width / 2) * z, y = m.top + (r.top + r.height / 2) * z;\n"
                   "for (const tipo of ['pointerdown', 'pointerup'])\n"
                   "  marco.dispatchEvent(new PointerEvent(tipo, {clientX: x, clientY: y, button: 0, pointerId: 1, "
                   "bubbles: true}));\n"
                   "return 1;",
                   {{"lid", lid}}),
            1);
    }

    // The user writes the order and presses the AI button; gives the "ia"
    // message the page posted.
    json pedir(const std::string& texto) {
        const std::size_t antes = buzon_->de("ia").size();
        llamar(
            "document.getElementById('chat-texto').value = t; document.getElementById('chat-disenar').click(); "
            "return 1;",
            {{"t", texto}});
        const json* m = buzon_->esperar("ia", antes + 1);
        return m ? *m : json();
    }

    json responder(const json& pedido, const json& respuesta) {
        json d = respuesta;
        d["req"] = pedido.value("req", -1);
        return llamar("window.tarvel.respuestaIA(d); await new Promise(r => setTimeout(r, 50)); return 1;", {{"d", d}});
    }

    void deshacer() {
        llamar(
            "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'z', ctrlKey: true, bubbles: true})); "
            "return 1;");
    }

    std::string textoEnLaMesa(const std::string& lid) {
        const json t = llamar(
            "const d = document.querySelector('.mesa[data-mesa=\"m1\"] iframe').contentDocument;\n"
            "const e = d.querySelector(`[data-lid=\"${lid}\"]`); return e ? e.textContent : null;",
            {{"lid", lid}});
        return t.is_string() ? t.get<std::string>() : "(ninguno)";
    }

    std::string avisos() {
        const json t = llamar("return [...document.querySelectorAll('.aviso')].map(a => a.textContent).join('|');");
        return t.is_string() ? t.get<std::string>() : "";
    }

    std::string original_;
};

TEST_F(CambioIATest, LaSeleccionViajaConLaOrdenYSinRevision) {
    EXPECT_EQ(llamar("return document.getElementById('chat-disenar').textContent;"), "Mesa con IA");
    clicEn("titulo");
    EXPECT_EQ(llamar("return document.getElementById('chat-disenar').textContent;"), "Cambiar con IA");
    const json m = pedir("Pon el nombre de la barbería");
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(m.value("cambio", false), true) << m;
    EXPECT_EQ(m.value("revisar", true), false) << m;
    EXPECT_EQ(m.value("peticion", ""), "Pon el nombre de la barbería");
    EXPECT_EQ(m.value("ia", ""), "claude");
    EXPECT_EQ(m.value("ancho", 0), 1440);
    EXPECT_EQ(m.value("alto", 0), 900);
    // The mesa's sheet, then the selected element and nothing else of it.
    const std::string enviado = m.value("html", "");
    EXPECT_TRUE(enviado.starts_with("<style>.hero{padding:120px 96px;")) << enviado;
    EXPECT_TRUE(enviado.ends_with(std::string("</style>\n") + tituloOriginal)) << enviado;
    EXPECT_EQ(enviado.find("entradilla"), std::string::npos) << enviado;
}

TEST_F(CambioIATest, LaRespuestaSoloTocaLoQueLaIAVioYSeDeshaceDeUnaVez) {
    struct Caso {
        const char* nombre;
        const char* respuesta;
        std::vector<std::string> esta;    // in the mesa afterwards
        std::vector<std::string> noEsta;  // gone from it
    };
    const std::vector<Caso> casos = {
        {"reemplazar con estilo nuevo",
         "<style>.nuevo{letter-spacing:.1em}</style>\n<cambio lid=\"titulo\"><h1 data-lid=\"titulo\" "
         "class=\"nuevo\">Barbería Ercilla</h1></cambio>",
         {"<h1 data-lid=\"titulo\" class=\"nuevo\">Barbería Ercilla</h1>", ".nuevo{letter-spacing:.1em}"},
         {"Cortes con oficio"}},
        {"fuera de la selección no se toca",
         "<cambio lid=\"t1\" como=\"borrar\"></cambio><cambio lid=\"titulo\" como=\"despues\"><p "
         "class=\"desde\">Desde 1987</p></cambio>",
         {tituloOriginal, "data-lid=\"t1\"", "<p class=\"desde\" data-lid=\""},
         {}},
        {"dentro",
         "<cambio lid=\"titulo\" como=\"dentro\"><span>, con cita</span></cambio>",
         {"Cortes con oficio en el centro de Bilbao<span data-lid=\""},
         {}},
        {"una pieza sin bloques ocupa la selección",
         "<h2 class=\"otro\">Otro título</h2>",
         {"<h2 class=\"otro\" data-lid=\"titulo\">Otro título</h2>"},
         {"<h1"}},
        {"sin scripts",
         "<cambio lid=\"titulo\"><h1 data-lid=\"titulo\">Hola<script>robar()</script></h1></cambio>",
         {"<h1 data-lid=\"titulo\">Hola</h1>"},
         {"robar"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        clicEn("titulo");
        const json pedido = pedir("Cámbialo");
        ASSERT_TRUE(pedido.is_object());
        responder(pedido, {{"html", caso.respuesta}});
        const std::string todo = leer("m1");
        for (const auto& s : caso.esta) EXPECT_NE(todo.find(s), std::string::npos) << s << "\n" << todo;
        for (const auto& s : caso.noEsta) EXPECT_EQ(todo.find(s), std::string::npos) << s << "\n" << todo;
        // The rest of the mesa is as it was.
        for (const char* lid : {"entradilla", "reservar", "t1", "t2", "t3"})
            EXPECT_NE(todo.find(std::string("data-lid=\"") + lid + "\""), std::string::npos) << lid;
        EXPECT_NE(todo.find("<p data-lid=\"entradilla\">Barbería de barrio desde 1987."), std::string::npos);
        // One undo brings back the mesa as it was, sheet included.
        deshacer();
        EXPECT_EQ(html("m1"), original_);
        EXPECT_EQ(leer("m1").find(".nuevo"), std::string::npos);
    }
}

TEST_F(CambioIATest, ElParcialEsSoloUnaVistaPreviaYUnFalloDejaLaMesaComoEstaba) {
    clicEn("titulo");
    const json pedido = pedir("Otro titular");
    ASSERT_TRUE(pedido.is_object());
    const int req = pedido.value("req", -1);
    // The block still being written shows in the mesa, the design is untouched.
    llamar("window.tarvel.iaParcial({req, html: '<cambio lid=\"titulo\"><h1 data-lid=\"titulo\">Barber'}); return 1;",
           {{"req", req}});
    EXPECT_EQ(textoEnLaMesa("titulo"), "Barber");
    EXPECT_EQ(html("m1"), original_);
    // A partial answer of another request is not this one's.
    llamar("window.tarvel.iaParcial({req: req + 1, html: '<cambio lid=\"titulo\"><h1>Otro</h1></cambio>'}); return 1;",
           {{"req", req}});
    EXPECT_EQ(textoEnLaMesa("titulo"), "Barber");

    responder(pedido, {{"error", "Claude no ha devuelto un diseño (código 1). "}});
    EXPECT_EQ(textoEnLaMesa("titulo"), "Cortes con oficio en el centro de Bilbao");
    EXPECT_EQ(html("m1"), original_);
    EXPECT_NE(avisos().find("Claude no ha devuelto un diseño (código 1)."), std::string::npos) << avisos();

    // An answer that touches only what the tool was not shown changes
    // nothing and says so.
    clicEn("titulo");
    const json otro = pedir("Quita la tarjeta");
    responder(otro, {{"html", "<cambio lid=\"t1\" como=\"borrar\"></cambio>"}});
    EXPECT_EQ(html("m1"), original_);
    EXPECT_NE(avisos().find("La IA no ha devuelto ningún cambio que se pueda aplicar a lo que tenías seleccionado."),
              std::string::npos)
        << avisos();
}

// An agent's edit of the same mesa while the preview shows lands on the
// design, and the design never takes in the unfinished answer.
TEST_F(CambioIATest, UnaEdicionDuranteLaVistaPreviaVaAlDisenoSinLaVistaPrevia) {
    clicEn("titulo");
    const json pedido = pedir("Otro titular");
    ASSERT_TRUE(pedido.is_object());
    const int req = pedido.value("req", -1);
    llamar("window.tarvel.iaParcial({req, html: '<cambio lid=\"titulo\"><h1 data-lid=\"titulo\">Barber'}); return 1;",
           {{"req", req}});
    ASSERT_EQ(textoEnLaMesa("titulo"), "Barber");

    const json r = llamar("return await window.tarvel.herramienta('texto', {id: 'entradilla', texto: 'Abierto los "
                          "sábados'});");
    ASSERT_TRUE(r.is_object()) << r;
    EXPECT_FALSE(r.value("error", false)) << r;
    std::string esperado = original_;
    const auto desde = esperado.find("<p data-lid=\"entradilla\">");
    ASSERT_NE(desde, std::string::npos) << esperado;
    const auto hasta = esperado.find("</p>", desde);
    esperado.replace(desde, hasta - desde, "<p data-lid=\"entradilla\">Abierto los sábados");
    EXPECT_EQ(html("m1"), esperado);
    // The preview shows again, over the edited design.
    EXPECT_EQ(textoEnLaMesa("titulo"), "Barber");
    EXPECT_EQ(textoEnLaMesa("entradilla"), "Abierto los sábados");

    // The finished answer keeps the agent's edit.
    responder(pedido, {{"html", "<cambio lid=\"titulo\"><h1 data-lid=\"titulo\">Barbería Ercilla</h1></cambio>"}});
    const std::string despues = html("m1");
    EXPECT_NE(despues.find("<h1 data-lid=\"titulo\">Barbería Ercilla</h1>"), std::string::npos) << despues;
    EXPECT_NE(despues.find("Abierto los sábados"), std::string::npos) << despues;
}

TEST_F(CambioIATest, UnCambioDelPanelDuranteLaVistaPreviaVaAlDiseno) {
    clicEn("titulo");
    const json pedido = pedir("Otro titular");
    ASSERT_TRUE(pedido.is_object());
    llamar("window.tarvel.iaParcial({req, html: '<cambio lid=\"titulo\"><h1 data-lid=\"titulo\">Barber'}); return 1;",
           {{"req", pedido.value("req", -1)}});
    ASSERT_EQ(textoEnLaMesa("titulo"), "Barber");

    // The selected element's panel, built before the preview showed.
    ASSERT_EQ(llamar("const l = [...document.querySelectorAll('label.campo')]"
                     ".find((c) => c.textContent.startsWith('Color del texto'));"
                     "if (!l) return false;"
                     "const i = l.querySelector('input'); i.value = 'rgb(1, 2, 3)';"
                     "i.dispatchEvent(new Event('change')); return true;"),
              json(true));
    const std::string guardado = html("m1");
    EXPECT_NE(guardado.find("<h1 data-lid=\"titulo\" style=\"color: rgb(1, 2, 3);\">"), std::string::npos) << guardado;
    EXPECT_EQ(guardado.find("Barber<"), std::string::npos) << guardado;
    EXPECT_EQ(textoEnLaMesa("titulo"), "Barber");
}


// What a failed or impossible request leaves behind: the design, the undo
// button, the canvas and the box as they were, and one notice.
struct Rastro {
    json mesas, deshacer, camara, caja, avisos;
    bool operator==(const Rastro&) const = default;
};

void PrintTo(const Rastro& r, std::ostream* os) {
    *os << json{r.mesas, r.deshacer, r.camara, r.caja, r.avisos}.dump();
}

class SinIATest : public CambioIATest {
protected:
    Rastro rastro() {
        const json r = llamar(
            "return {mesas: [...document.querySelectorAll('.mesa')].map(m => m.dataset.mesa),\n"
            "  deshacer: document.getElementById('deshacer').disabled,\n"
            "  camara: document.getElementById('mundo').style.transform + ' ' +\n"
            "    document.getElementById('mundo-escala').style.transform,\n"
            "  caja: document.getElementById('chat-texto').value,\n"
            "  avisos: [...document.querySelectorAll('.aviso span')].map(a => a.textContent)};");
        return {r.value("mesas", json()), r.value("deshacer", json()), r.value("camara", json()),
                r.value("caja", json()), r.value("avisos", json())};
    }
    void escribir(const std::string& texto) {
        llamar("document.getElementById('chat-texto').value = t; return 1;", {{"t", texto}});
    }
    void pulsar() { llamar("document.getElementById('chat-disenar').click(); return 1;"); }
};

TEST_F(SinIATest, SinNingunaIANadaSeMueveYElAvisoDiceLoMismoQueLaTarjeta) {
    llamar("window.tarvel.ias([]); return 1;");
    escribir("Una landing para mi peluquería");
    Rastro antes = rastro();
    const std::size_t pedidos = buzon_->de("ia").size();
    pulsar();
    pulsar();  // a second click does not stack a second notice
    prueba::pausa(200);
    EXPECT_EQ(buzon_->de("ia").size(), pedidos) << "nothing is asked of native code";
    antes.avisos = json::array({std::string(IAEditor::textoNingunaIA)});
    EXPECT_EQ(rastro(), antes);
    // The card beside the chat says the very same sentence.
    EXPECT_EQ(llamar("const c = document.getElementById('ia-sesion');\n"
                     "return c.hidden ? null : c.querySelector('p').textContent;"),
              json(std::string(IAEditor::textoNingunaIA)));
}

TEST_F(SinIATest, UnTurnoFallidoDejaElDisenoElLienzoYLaPeticionComoEstaban) {
    escribir("Una landing para mi peluquería");
    Rastro antes = rastro();
    const json pedido = pedir("Una landing para mi peluquería");
    ASSERT_TRUE(pedido.is_object());
    ASSERT_NE(rastro().mesas, antes.mesas) << "the new mesa shows while the tool works";
    responder(pedido, {{"error", std::string(IAEditor::textoNingunaIA)}});
    antes.avisos = json::array({std::string(IAEditor::textoNingunaIA)});
    EXPECT_EQ(rastro(), antes);
    EXPECT_EQ(llamar("return document.getElementById('rehacer').disabled;"), json(true))
        << "the failed turn leaves nothing to redo";
}


// Feedback that must come once, and only when it says something new: the
// preview published on an earlier visit is offered without a notice; a new
// app project says where it is; publishing to a VPS without Claude Code says
// so before any domain is asked for.
TEST_F(SinIATest, AvisosQueLleganCuandoTocaYSoloEntonces) {
    llamar("window.tarvel.publicado({url: 'https://previa.example/p/1', paginas: 3, caduca: '', recordada: true});\n"
           "document.getElementById('publicar-boton').click(); return 1;");
    EXPECT_EQ(rastro().avisos, json::array());
    EXPECT_EQ(llamar("return [...document.querySelectorAll('#publicar-menu .opcion span')].map(s => s.textContent)"
                     ".includes('Abrir la vista previa');"),
              json(true));
    llamar("document.getElementById('publicar-menu').hidden = true; return 1;");

    llamar("window.tarvel.app({proyecto: {carpeta: '/home/ana/Aplicaciones/panaderia', nombre: 'panaderia'}, "
           "creado: true}); return 1;");
    EXPECT_EQ(rastro().avisos, json::array({"Proyecto de la app creado en /home/ana/Aplicaciones/panaderia."}));
    llamar("window.tarvel.app({proyecto: {carpeta: '/home/ana/Aplicaciones/panaderia', nombre: 'panaderia'}}); "
           "document.querySelectorAll('.aviso').forEach(a => a.remove()); return 1;");
    EXPECT_EQ(rastro().avisos, json::array());

    llamar("window.tarvel.ias([]);\n"
           "window.tarvel.destinos({hostings: [], vps: [{id: 5, nombre: 'Mi VPS', ip: '203.0.113.5'}]});\n"
           "document.getElementById('publicar-boton').click();\n"
           "[...document.querySelectorAll('#publicar-menu .opcion')].find(o => o.textContent.includes('Mi VPS')).click();\n"
           "await new Promise(r => setTimeout(r, 100));\n"
           "return 1;");
    EXPECT_EQ(rastro().avisos, json::array({std::string(PublicacionVPS::textoSinClaude)}));
    EXPECT_EQ(llamar("const c = document.getElementById('capa'); return !c || c.hidden;"), json(true))
        << "no dialog asks for the domain";
    EXPECT_TRUE(buzon_->de("publicarVPS").empty());
}

}  // namespace
}  // namespace sorvenia
