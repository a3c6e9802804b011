// The model of an open design with its real editor page in a WebKitGTK view
// under Xvfb, against the local account service: what the editor itself
// does. A new model, the calls it makes of its page, the page's messages
// reaching the parts that answer them, the agents' tools in the page and
// the page falling, and how the editor ends (closing hands the page's last
// change and the upload in flight on). Each part's own behaviour is tested
// in its file (xxx_editor_test.cpp).

#include "editor/gui/editor_abierto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "centro/centro.h"
#include "centro/trabajos.h"
#include "cuenta/copia_local.h"
#include "diseno_prueba.h"
#include "editor/chats_editor.h"
#include "editor/gui/web_editor.h"
#include "editor_abierto_prueba.h"
#include "editor_doble.h"
#include "esperar_bucle.h"
#include "foto_prueba.h"
#include "navegacion/navegacion.h"
#include "navegacion/salida.h"
#include "patrones.h"
#include "plataforma/gui/javascript_web.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/ajustes.h"
#include "plataforma/navegador.h"
#include "plataforma/preferencias.h"
#include "plataforma/proceso.h"
#include "procesos_web.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;
using prueba::subidas;

class EditorAbiertoTest : public prueba::EditorAbiertoPrueba {};

TEST(EditorAbiertoEstado, UnModeloNuevo) {
    const auto a = EditorAbierto::crear();
    const auto b = EditorAbierto::crear();
    for (const auto& m : {a, b}) {
        EXPECT_TRUE(prueba::coincideEntero(m->clave(), "[0-9a-f]{16}")) << m->clave();
        EXPECT_TRUE(
            prueba::coincideEntero(m->diseno().ref, "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))
            << m->diseno().ref;
        EXPECT_EQ(m->nombre(), "Sin título");
        EXPECT_FALSE(m->id());
        EXPECT_FALSE(m->listo());
        EXPECT_FALSE(m->aparcado());
        EXPECT_EQ(m->web(), nullptr);  // no page until a screen asks for it
    }
    EXPECT_NE(a->clave(), b->clave());
    EXPECT_NE(a->diseno().ref, b->diseno().ref);
}

TEST(EditorAbiertoEstado, ElTextoDeCadaLlamadaALaPagina) {
    const struct {
        const char* funcion;
        json argumento;
        std::string esperado;
    } casos[] = {
        {"forzarCambio", json::object(), "window.tarvel && window.tarvel.forzarCambio({})"},
        {"aviso", {{"texto", "Hola \"tú\""}}, R"(window.tarvel && window.tarvel.aviso({"texto":"Hola \"tú\""}))"},
        {"pedir", "texto suelto", R"(window.tarvel && window.tarvel.pedir("texto suelto"))"},
        {"segundoPlano", true, "window.tarvel && window.tarvel.segundoPlano(true)"},
        {"cargar", nullptr, "window.tarvel && window.tarvel.cargar(null)"},
        {"trabajos", json::array({1, 2}), "window.tarvel && window.tarvel.trabajos([1,2])"},
        // A broken byte in a text is replaced, not a reason to drop the call.
        {"aviso",
         {{"texto", std::string("a\xff") + "b"}},
         "window.tarvel && window.tarvel.aviso({\"texto\":\"a\xef\xbf\xbd"
         "b\"})"},
    };
    const auto editor = EditorAbierto::crear();
    for (const auto& caso : casos) EXPECT_EQ(editor->textoLlamada(caso.funcion, caso.argumento), caso.esperado);
}

TEST(EditorAbiertoEstado, SinPaginaLasLlamadasNoHacenNada) {
    const auto m = EditorAbierto::crear();
    m->js("aviso", {{"texto", "nadie lo ve"}});
    m->renombrar("Otro nombre");
    EXPECT_EQ(m->nombre(), "Otro nombre");
    const json r = esperarTarea(m->herramienta("ver_tarvel", json::object(), std::nullopt)).value();
    EXPECT_EQ(r, json::array({{{"type", "text"}, {"text", "El editor no está abierto."}, {"error", true}}}));
}

TEST_F(EditorAbiertoTest, LosMensajesDeLaPagina) {
    const std::string id = guardarEnLaCuenta("Con chats", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    // Chats: kept, and written to the design's file.
    const json chats = json::array({{{"id", "c9"}, {"titulo", "Nueva"}}});
    enviar({{"tipo", "guardarChats"}, {"chats", chats}});
    ASSERT_TRUE(esperarHasta([&] { return leerChats(id) == chats; }));
    // A list with something that is not a chat is refused whole.
    enviar({{"tipo", "guardarChats"}, {"chats", json::array({1})}});

    // Malformed or unknown messages do nothing.
    enviar({{"tipo", 5}});
    enviar({{"tipo", "noExiste"}, {"x", 1}});
    enviar({{"sin", "tipo"}});

    // A change: native code holds the document (the autosave's own test
    // reads what it takes of the message), the page says it is not saved
    // yet. The refused chat list above has not replaced the chats.
    enviar({{"tipo", "cambio"},
            {"doc", {{"formato", 1}, {"paginas", json::array()}}},
            {"nombre", "Renombrado"},
            {"primera", {{"html", "<p>x</p>"}, {"w", 390}, {"h", 844}}}});
    ASSERT_TRUE(esperarHasta([&] {
        const auto doc = modelo_->documentoEnMemoria();
        return doc && doc->cadena() == R"({"formato":1,"paginas":[]})";
    }));
    EXPECT_EQ(modelo_->nombre(), "Renombrado");
    ASSERT_TRUE(esperarLlamada("estado"));
    EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", "cambios sin guardar"}}));
    EXPECT_EQ(leerChats(id), chats);

    // Links open only on the web, and only those that read as what they
    // are: no reversed text, no line break. The page base tells the page
    // why each refused link stayed closed.
    pagina(
        "const o = window.sorveniaEnlaces.rechazado; window.__rechazos = [];"
        "window.sorveniaEnlaces.rechazado = t => { window.__rechazos.push(t); return o(t); }; return true;");
    enviar({{"tipo", "enlace"}, {"url", "file:///etc/passwd"}});
    enviar({{"tipo", "integracion"}, {"accion", "instalar"}, {"url", "javascript:alert(1)"}});
    enviar({{"tipo", "enlace"},
            {"url",
             "https://sorvenia.example/\xe2\x80\xae"
             "gpj.exe"}});
    enviar({{"tipo", "enlace"}, {"url", "https://sorvenia.example/\nSet-Cookie: x"}});
    enviar({{"tipo", "enlace"}, {"url", "HTTPS://sorvenia.example/ayuda"}});
    ASSERT_TRUE(esperarHasta([&] { return !abiertos_.empty(); }));
    EXPECT_EQ(abiertos_, std::vector<std::string>{"HTTPS://sorvenia.example/ayuda"});
    ASSERT_TRUE(esperarHasta([&] { return pagina("return window.__rechazos.length;") == 4; }));
    const json rechazos = pagina("return window.__rechazos;");
    EXPECT_EQ(rechazos.at(0), *Navegador::enlaceRechazado("file:///etc/passwd"));
    EXPECT_EQ(rechazos.at(1), *Navegador::enlaceRechazado("javascript:alert(1)"));
    EXPECT_EQ(rechazos.at(3), "El enlace lleva caracteres de control, como saltos de línea.");

    // An AI design with a tool this computer does not have is answered at
    // once, and no turn starts (gemini is never among the detected tools).
    enviar({{"tipo", "ia"}, {"req", 7}, {"peticion", "Hazme una web"}, {"ia", "gemini"}});
    ASSERT_TRUE(esperarLlamada("respuestaIA"));
    const json sinIA = ultimaLlamada("respuestaIA");
    EXPECT_EQ(sinIA.value("req", 0), 7);
    const std::string error = sinIA.value("error", "");
    EXPECT_TRUE(error.starts_with("Gemini CLI no está instalada en este ordenador. Elige otra en el menú de la IA") ||
                error.starts_with("No hay ninguna IA en este ordenador."))
        << error;

    // Stopping another design's agent from the job list.
    Lanzamiento l;
    l.programa = "/bin/sleep";
    l.argumentos = {"30"};
    auto proceso = Proceso::lanzar(l);
    ASSERT_TRUE(proceso) << proceso.fallo().mensaje;
    auto otro = std::make_shared<prueba::EditorDoble>("k-otro", "d-otro");
    otro->proceso = *proceso;
    Trabajos::compartido().registrar(otro);
    enviar({{"tipo", "pararTrabajo"}, {"clave", "k-nadie"}});
    enviar({{"tipo", "pararTrabajo"}, {"clave", "k-otro"}});
    EXPECT_TRUE(esperarHasta([&] { return !(*proceso)->enMarcha(); }));
    Trabajos::compartido().quitar(*otro);

    // The agents card: seen, and the agents sheet opens.
    enviar({{"tipo", "conectarAgentes"}});
    ASSERT_TRUE(esperarHasta([&] { return nav_->agentes(); }));
    EXPECT_TRUE(Preferencias::estandar().leer(Ajustes::tarjetaAgentesVista));

    // Leaving goes back to the home screen.
    nav_->fijarPantalla(Navegacion::Pantalla::editor(id, std::nullopt));
    enviar({{"tipo", "salir"}});
    ASSERT_TRUE(esperarHasta([&] { return nav_->pantalla() == Navegacion::Pantalla::inicio(); }));
}

TEST_F(EditorAbiertoTest, CerrarSueltaLaPaginaYElCentro) {
    abrir(std::nullopt, Plantilla::web());
    const std::weak_ptr<EditorAbierto> debil = modelo_;
    modelo_->cerrar();
    EXPECT_TRUE(modelo_->cerrado());
    EXPECT_EQ(modelo_->web(), nullptr);
    EXPECT_FALSE(Centro::compartido().editor.lock());
    EXPECT_EQ(Trabajos::compartido().modelo(modelo_->clave()), nullptr);
    modelo_->cerrar();  // a second close does nothing
    modelo_.reset();
    // Released once the page has been asked for a last change.
    EXPECT_TRUE(esperarHasta([&] { return debil.expired(); }));
}

bool contiene(const json& valor, const std::string& texto) { return valor.dump().find(texto) != std::string::npos; }

// The page holds each change a moment before it hands it over. Quitting
// right after a change, or closing the editor right after one, still takes
// it: the quit flush asks the page first and uploads it; closing asks the
// page, keeps it on disk and uploads it.
TEST_F(EditorAbiertoTest, ElCambioQueLaPaginaRetieneNoSePierde) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    const auto antes = subidas(servicio).size();
    ASSERT_FALSE(herramienta("texto", {{"id", "titulo"}, {"texto", "Justo antes de salir"}}).empty());
    EXPECT_TRUE(modelo_->porGuardar()) << "the page may hold a change";
    EXPECT_TRUE(esperarTarea(modelo_->guardarAhora()).value_or(false));
    ASSERT_EQ(subidas(servicio).size(), antes + 1);
    EXPECT_TRUE(contiene(subidas(servicio).back().at("doc"), "Justo antes de salir"));

    ASSERT_FALSE(herramienta("texto", {{"id", "titulo"}, {"texto", "Justo antes de cerrar"}}).empty());
    modelo_->cerrar();
    ASSERT_TRUE(esperarHasta([&] { return subidas(servicio).size() == antes + 2 && !modelo_->porGuardar(); }));
    EXPECT_TRUE(contiene(subidas(servicio).back().at("doc"), "Justo antes de cerrar"));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt)) << "the upload removed the copy";
}

// An agent told its change is done must not lose it to the editor's web
// process dying a moment later: the change is in native hands with the
// answer, the page loaded again shows it, and it is uploaded.
TEST_F(EditorAbiertoTest, ElCambioDeUnaHerramientaSobreviveALaCaidaDeLaPagina) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    const auto antes = subidas(servicio).size();
    ASSERT_EQ(herramienta("texto", {{"id", "titulo"}, {"texto", "Dicho y hecho"}}).find("Error"), std::string::npos);
    ASSERT_TRUE(modelo_->documentoEnMemoria()) << "the change is native state when the agent hears of it";
    EXPECT_NE(modelo_->documentoEnMemoria()->cadena().find("Dicho y hecho"), std::string::npos);

    ASSERT_GT(prueba::derribarProcesosWeb(), 0);
    ASSERT_TRUE(esperarHasta([&] { return subidas(servicio).size() > antes; })) << "nothing was uploaded";
    EXPECT_TRUE(contiene(subidas(servicio).back().at("doc"), "Dicho y hecho"));
    // The page loaded again shows the design as native code holds it, not
    // the account's older document.
    EXPECT_TRUE(esperarHasta([&] {
        return herramienta("leer", {{"id", "titulo"}}).find("Dicho y hecho") != std::string::npos;
    })) << herramienta("leer", {{"id", "titulo"}});
}

// The page falling twice in a row is not loaded again by itself: the window
// says so in Spanish with a «Volver a cargar» button, tools answer a sentence
// an agent can act on, and the button brings the design back as it was.
TEST_F(EditorAbiertoTest, DosCaidasSeguidasDejanLaFraseYVolverACargar) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    const auto antes = subidas(servicio).size();
    ASSERT_EQ(herramienta("texto", {{"id", "titulo"}, {"texto", "Antes de caer"}}).find("Error"), std::string::npos);
    const auto muestra = [&](const std::string& texto) {
        return esperarHasta([&] { return herramienta("leer", {{"id", "titulo"}}).find(texto) != std::string::npos; });
    };
    // The upload's thumbnail starts a web process of its own: ended while
    // it starts, the engine gives up on the whole program. The test waits
    // for the upload, so the only process it ends is the page's.
    ASSERT_TRUE(esperarHasta([&] { return subidas(servicio).size() > antes && autoguardadoEnCalma(); }));

    // Falling again once the page loaded again (its script runs), before it
    // has its design: a page that cannot get going is not loaded in a loop.
    ASSERT_GT(prueba::derribarProcesosWeb(), 0);
    ASSERT_TRUE(esperarHasta([&] { return pagina("return typeof window.tarvel;") == "object"; }))
        << "the first fall loads the page again";
    ASSERT_GT(prueba::derribarProcesosWeb(), 0);
    WebVista& web = *modelo_->web();
    ASSERT_TRUE(esperarHasta([&] { return web.caida(); })) << "no sign of the second fall";

    const json r = esperarTarea(modelo_->herramienta("leer", {{"id", "titulo"}}, std::nullopt)).value();
    EXPECT_EQ(r, json::array({{{"type", "text"}, {"text", textoEditorCaido}, {"error", true}}}));

    const auto enLaVista = [&](const char* cuerpo) {
        const auto propia = Ref<WebKitWebView>::adoptar(comoG<WebKitWebView>(g_object_ref(web.vistaWeb())));
        const auto r = esperarTarea(llamarFuncion(propia, "", cuerpo, json::object()));
        return r && r->ok() ? **r : json("sin respuesta");
    };
    ASSERT_TRUE(
        esperarHasta([&] { return enLaVista("return !!document.getElementById('volver-a-cargar');") == true; }));
    EXPECT_EQ(enLaVista("return document.getElementById('texto-caida').textContent;"),
              "El editor se ha cerrado por un fallo. Tu diseño sigue abierto, con sus cambios: pulsa «Volver a cargar» "
              "para seguir con él.");
    const auto foto = esperarTarea(web.instantanea(900, FormatoImagen::png));
    ASSERT_TRUE(foto && foto->ok());
    EXPECT_TRUE(prueba::guardarCaptura("editor-caido.png", **foto));
    web.soltarDelAnfitrion();

    enLaVista("document.getElementById('volver-a-cargar').click();");
    EXPECT_TRUE(muestra("Antes de caer")) << "«Volver a cargar» brings the design back as native code holds it";
    EXPECT_FALSE(web.caida());
}

bool esperandoA(const std::shared_ptr<EditorAbierto>& modelo) {
    return std::ranges::any_of(editoresPorGuardar(), [&](const auto& e) { return e.get() == modelo.get(); });
}

// Leaving while the last upload is under way: until it ends its document is
// on disk, and quitting waits for the editor although the job registry and
// the hub have let it go.
TEST_F(EditorAbiertoTest, CerrarConLaSubidaEnCursoLaGuardaHastaQueTermina) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    servicio.interruptores({{"guardar", {{"colgar", 120}}}});  // held until let go below
    enviar({{"tipo", "cambio"}, {"doc", {{"en", "vuelo"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(esperarHasta([&] { return subiendo(); }));
    modelo_->cerrar();
    const auto copia = cuenta_->copiaLocal(id, std::nullopt);
    ASSERT_TRUE(copia) << "the document in flight is on disk";
    EXPECT_EQ(copia->doc.cadena(), R"({"en":"vuelo"})");
    EXPECT_TRUE(esperandoA(modelo_));

    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return !modelo_->porGuardar(); }, std::chrono::seconds(30)));
    EXPECT_EQ(subidas(servicio).back().at("doc"), json({{"en", "vuelo"}}));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt)) << "the upload landed: the copy goes";
    EXPECT_FALSE(esperandoA(modelo_));
}

}  // namespace
}  // namespace sorvenia
