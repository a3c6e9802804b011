// The model of an open design with its real editor page in a WebKitGTK view
// under Xvfb, against the local account service: opening a design from the
// account or from a template, the load error, the messages the page posts
// and the calls it receives.

#include "editor/gui/editor_abierto.h"
#include "editor/gui/tienda_editor.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "centro/centro.h"
#include "centro/trabajos.h"
#include "comun/conexion_tarvel.h"
#include "cuenta/copia_local.h"
#include "cuenta_prueba.h"
#include "diseno_prueba.h"
#include "editor/chats_editor.h"
#include "editor/escenas.h"
#include "editor/gui/renderizador.h"
#include "editor/gui/web_editor.h"
#include "editor_doble.h"
#include "editor_prueba.h"
#include "esperar_bucle.h"
#include "foto_prueba.h"
#include "ias/deteccion.h"
#include "movil_prueba.h"
#include "navegacion/navegacion.h"
#include "navegacion/salida.h"
#include "patrones.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/javascript_web.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/navegador.h"
#include "plataforma/preferencias.h"
#include "plataforma/proceso.h"
#include "procesos_web.h"

namespace sorvenia {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;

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

class EditorAbiertoTest : public prueba::CuentaPrueba {
protected:
    // The user defaults this process writes (the agents card seen...) stay
    // its own: tests run in parallel under one home.
    // ANDROID_HOME is there from the start, empty (no SDK named): a case
    // that names one later only replaces its value, which never moves the
    // environment under a thread reading it.
    static void SetUpTestSuite() {
        static prueba::CarpetaTemporal config;
        ::setenv("XDG_CONFIG_HOME", config.ruta().c_str(), 1);
        ::setenv("ANDROID_HOME", "", 1);
        ASSERT_TRUE(iniciarGtk());
    }

    void SetUp() override {
        prueba::CuentaPrueba::SetUp();
        anaConectada();
        cuenta_ = crear();
        ASSERT_TRUE(cuenta_->cliente());
        anteriorAbridor_ = Navegador::usarAbridor([this](const std::string& uri) {
            abiertos_.push_back(uri);
            return true;
        });
    }

    void TearDown() override {
        if (modelo_) modelo_->cerrar();
        EXPECT_TRUE(prueba::esperarSubidasFinales()) << "un editor cerrado sigue guardando";
        Navegador::usarAbridor(anteriorAbridor_);
        prueba::CuentaPrueba::TearDown();
    }

    // A design stored in Ana's account; its id.
    std::string guardarEnLaCuenta(const std::string& nombre, const json& doc) {
        const auto r = servicio.pedirComoAna("POST", "accion=guardar", json({{"nombre", nombre}, {"doc", doc}}).dump());
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        return json::parse(r.cuerpo).at("diseno").at("id").get<std::string>();
    }

    // Opens the editor as its screen does. Once the first load is over, the
    // test records every page call and has the page announce itself again
    // (each "listo" loads the design from scratch), so the calls of a whole
    // load are seen in order.
    void abrir(std::optional<std::string> id, std::optional<Plantilla> plantilla = std::nullopt) {
        cuenta_->usarCarpetaCopias(carpeta.ruta() / "copias");
        modelo_ = EditorAbierto::crear();
        WebVista& web = modelo_->vista();
        modelo_->preparar(cuenta_, nav_, std::move(id), std::move(plantilla));
        ASSERT_TRUE(esperarHasta([&] { return modelo_->listo() || modelo_->errorCarga(); }, std::chrono::seconds(20)));
        llamar(
            web,
            "window.__llamadas = [];\n"
            "for (const f of Object.keys(window.tarvel)) { const o = window.tarvel[f];\n"
            "  if (f !== 'herramienta') window.tarvel[f] = d => { window.__llamadas.push([f, d]); return o.call(window.tarvel, d); }; }\n"
            "return true;");
        enviar({{"tipo", "listo"}});
        if (modelo_->errorCarga()) {
            prueba::dejarCorrer(std::chrono::milliseconds(500));
        } else {
            ASSERT_TRUE(esperarLlamada("trabajos"));
        }
    }

    json llamar(WebVista& web, const std::string& cuerpo, json args = json::object()) {
        const auto r = esperarTarea(web.llamar(cuerpo, std::move(args)));
        return r && r->ok() ? **r : json("sin respuesta");
    }
    json pagina(const std::string& cuerpo, json args = json::object()) {
        return llamar(*modelo_->web(), cuerpo, std::move(args));
    }
    // The names of the page functions called so far, in order.
    std::vector<std::string> llamadas() {
        std::vector<std::string> r;
        for (const json& l : pagina("return window.__llamadas || [];")) r.push_back(l.at(0));
        return r;
    }
    json ultimaLlamada(const std::string& funcion) {
        return pagina(
            "const l = (window.__llamadas || []).filter(x => x[0] === f); return l.length ? l[l.length - 1][1] : null;",
            {{"f", funcion}});
    }
    bool esperarLlamada(const std::string& funcion) {
        return esperarHasta([&] { return !ultimaLlamada(funcion).is_null(); });
    }
    // The page posts `mensaje` to native code the way the page's own script does.
    void enviar(const json& mensaje) {
        pagina("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: t})); return 1;",
               {{"t", mensaje.dump()}});
    }
    std::string herramienta(const std::string& nombre, json args = json::object()) {
        const json r = esperarTarea(modelo_->herramienta(nombre, std::move(args), std::nullopt)).value();
        return r.at(0).value("text", "");
    }
    std::shared_ptr<Cuenta> cuenta_;
    std::shared_ptr<Navegacion> nav_ = std::make_shared<Navegacion>();
    std::shared_ptr<EditorAbierto> modelo_;
    std::vector<std::string> abiertos_;
    Navegador::Abridor anteriorAbridor_;
};

TEST_F(EditorAbiertoTest, AbreUnDisenoDeLaCuentaConSusChats) {
    const std::string id = guardarEnLaCuenta("Barbería Ercilla", prueba::disenoGuardado());
    const json chats = json::array({{{"id", "c1"}, {"titulo", "Landing"}, {"mensajes", json::array()}}});
    escribirChats(chats, id);
    // An AI client in which the bridge is registered.
    const auto codex = ConexionTarvel::casa() / ".codex/config.toml";
    std::filesystem::create_directories(codex.parent_path());
    std::ofstream(codex) << "[mcp_servers.sorvenia-tarvel]\ncommand = \"/x/tarvel\"\n";

    abrir(id);
    ASSERT_FALSE(modelo_->errorCarga()) << *modelo_->errorCarga();
    EXPECT_EQ(modelo_->nombre(), "Barbería Ercilla");
    EXPECT_EQ(modelo_->diseno().version, 1);
    EXPECT_EQ(Centro::compartido().editor.lock(), modelo_);
    EXPECT_EQ(Trabajos::compartido().modelo(modelo_->clave()), modelo_);

    ASSERT_TRUE(esperarLlamada("destinos"));
    const json carga = ultimaLlamada("cargar");
    EXPECT_EQ(carga.at("nombre"), "Barbería Ercilla");
    EXPECT_EQ(carga.at("chats"), chats);
    EXPECT_EQ(carga.at("doc").at("paginas").at(0).at("mesas").size(), 2u);
    EXPECT_FALSE(carga.contains("plantilla"));
    EXPECT_TRUE(carga.at("tarjetaAgentes"));
    EXPECT_EQ(carga.at("agentesConectados"), json::array({"Codex"}));
    // The account's hosting comes as a publishing destination.
    EXPECT_EQ(ultimaLlamada("destinos").at("hostings").at(0).at("dominio"), "ana.example");

    const auto orden = llamadas();
    const auto cargar = std::ranges::find(orden, "cargar");
    ASSERT_NE(cargar, orden.end());
    EXPECT_EQ(*std::next(cargar), "trabajos");
    EXPECT_EQ(std::ranges::find(orden, "estado"), orden.end());  // nothing was recovered

    // The canvas shows the stored mesas, through the page's own tools.
    const std::string estado = herramienta("ver_tarvel");
    EXPECT_NE(estado.find("m2 «Contacto» · 390 × 844"), std::string::npos) << estado;
}

// Opening does not wait in line: the design is asked of the account as soon
// as the editor is prepared (its page not even made yet), and the page gets
// the design without waiting for the AI tools, whose list follows when the
// search ends. A stand-in claude answers its login probe only once the
// test lets it.
TEST_F(EditorAbiertoTest, ElDisenoSePideAlPrepararYLasIAsLleganDespues) {
    // The stand-in claude must still be waiting when the page is up: on a
    // busy machine the page alone can take longer than the probe's limit.
    const double limiteAntes = std::exchange(IAsLocales::limiteSonda, IAsLocales::limiteSonda * prueba::factorEspera());
    struct Restaurar {
        double valor;
        ~Restaurar() { IAsLocales::limiteSonda = valor; }
    } restaurar{limiteAntes};
    const fs::path login = carpeta.ruta() / "path-login";
    fs::create_directories(login);
    const fs::path suelta = carpeta.ruta() / "suelta";
    std::ofstream(login / "claude") << "#!/bin/sh\nwhile [ ! -e '" << suelta.string()
                                    << "' ]; do sleep 0.05; done\nprintf '{\"loggedIn\": true}'\n";
    fs::permissions(login / "claude", fs::perms::owner_all);
    fs::create_directories(carpeta.ruta() / "npm");
    ::setenv("SHELL", (fs::path(SORVENIA_FUENTE) / "tests/apoyo/bin/shell-login").c_str(), 1);
    ::setenv("SORVENIA_PATH_LOGIN", (login.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("npm_config_prefix", (carpeta.ruta() / "npm").c_str(), 1);

    const std::string id = guardarEnLaCuenta("Barbería Ercilla", prueba::disenoGuardado());
    const auto pedidosDelDiseno = [&] {
        return std::ranges::count_if(servicio.registro(), [&](const json& e) {
            return e.value("metodo", "") == "GET" && e.at("consulta").dump().find(id) != std::string::npos;
        });
    };
    cuenta_->usarCarpetaCopias(carpeta.ruta() / "copias");
    modelo_ = EditorAbierto::crear();
    modelo_->preparar(cuenta_, nav_, id, std::nullopt);
    EXPECT_TRUE(esperarHasta([&] { return pedidosDelDiseno() == 1; })) << "the design was not asked for at once";
    EXPECT_EQ(modelo_->web(), nullptr);

    // Now the page: it gets the design fetched before, not a second fetch,
    // and no list of tools yet.
    WebVista& web = modelo_->vista();
    ASSERT_TRUE(esperarHasta([&] { return modelo_->listo() || modelo_->errorCarga(); }, std::chrono::seconds(20)));
    ASSERT_FALSE(modelo_->errorCarga()) << *modelo_->errorCarga();
    EXPECT_EQ(pedidosDelDiseno(), 1);
    EXPECT_EQ(modelo_->nombre(), "Barbería Ercilla");
    const json mientras = llamar(web,
                                 "return {mesas: document.querySelectorAll('.capa-pagina .mesa').length,\n"
                                 "  lista: !document.getElementById('chat-ia').hidden,\n"
                                 "  tarjeta: !document.getElementById('ia-sesion').hidden};");
    EXPECT_EQ(mientras, json({{"mesas", 2}, {"lista", false}, {"tarjeta", false}}))
        << "while the tools are looked for, neither their list nor «no tools» shows";

    std::ofstream(suelta) << "";
    EXPECT_TRUE(esperarHasta(
        [&] {
            return llamar(
                       web,
                       "return !document.getElementById('chat-ia').hidden && document.getElementById('chat-ia').value;") ==
                   json("claude");
        },
        std::chrono::seconds(20)))
        << "the tools found never reached the page";
    EXPECT_EQ(llamar(web, "return document.getElementById('ia-sesion').hidden;"), json(true));
}

TEST_F(EditorAbiertoTest, UnDisenoNuevoNaceDeSuPlantilla) {
    abrir(std::nullopt, Plantilla::conId("movil"));
    const json carga = ultimaLlamada("cargar");
    EXPECT_TRUE(carga.at("doc").is_null());
    EXPECT_EQ(carga.at("nombre"), "Sin título");
    EXPECT_EQ(carga.at("chats"), json::array());
    EXPECT_EQ(carga.at("plantilla"),
              json({{"id", "movil"}, {"nombre", "Móvil"}, {"w", 390}, {"h", 844}, {"auto", false}}));
    const auto orden = llamadas();
    const std::set<std::string> vistas(orden.begin(), orden.end());
    // Where it can be published ("destinos") is read from the account at
    // once; nothing of an earlier life of the design is.
    for (const char* nunca : {"estado", "publicado", "vpsPublicado", "app"})
        EXPECT_FALSE(vistas.contains(nunca)) << nunca;
    EXPECT_NE(herramienta("ver_tarvel").find("«Móvil» · 390 × 844"), std::string::npos);
}

TEST_F(EditorAbiertoTest, UnDisenoQueNoSePuedeAbrirNoLlegaALaPagina) {
    abrir("0123456789abcdef");
    ASSERT_TRUE(modelo_->errorCarga());
    EXPECT_TRUE(modelo_->errorCarga()->starts_with("No se ha podido abrir el diseño: ")) << *modelo_->errorCarga();
    EXPECT_GT(modelo_->errorCarga()->size(), std::string("No se ha podido abrir el diseño: ").size());
    EXPECT_FALSE(modelo_->listo());
    EXPECT_TRUE(ultimaLlamada("cargar").is_null());
}

// A document that parses but is a bare value is refused as a local copy
// of it would be: opened, the page would show an empty design and the next
// autosave would write it over the stored one.
TEST_F(EditorAbiertoTest, UnDocumentoQueEsUnValorSueltoNoSeAbre) {
    for (const json& doc : {json(42), json("solo un texto"), json(true)}) {
        const std::string id = guardarEnLaCuenta("Suelto", doc);
        abrir(id);
        ASSERT_TRUE(modelo_->errorCarga()) << doc;
        EXPECT_EQ(*modelo_->errorCarga(),
                  "No se ha podido abrir el diseño: el documento guardado no es un diseño que se pueda leer.");
        EXPECT_FALSE(modelo_->listo()) << doc;
        EXPECT_TRUE(ultimaLlamada("cargar").is_null()) << doc;
        modelo_->cerrar();
        modelo_.reset();
    }
}

TEST_F(EditorAbiertoTest, LosMensajesDeLaPagina) {
    const std::string id = guardarEnLaCuenta("Con chats", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    // Chats: kept, and written to the design's file.
    const json chats = json::array({{{"id", "c9"}, {"titulo", "Nueva"}}});
    enviar({{"tipo", "guardarChats"}, {"chats", chats}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->agente().chats().size() == 1; }));
    EXPECT_EQ(leerChats(id), chats);
    // A list with something that is not a chat is refused whole.
    enviar({{"tipo", "guardarChats"}, {"chats", json::array({1})}});

    enviar({{"tipo", "usarSesion"}, {"sesiones", {{"claude", "s1"}, {"codex", "s2"}, {"gemini", 3}}}});
    enviar({{"tipo", "olvidarConversacion"}, {"ia", "codex"}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->agente().sesiones().size() == 1; }));
    EXPECT_EQ(modelo_->agente().sesiones(), (std::map<std::string, std::string>{{"claude", "s1"}}));
    EXPECT_EQ(modelo_->agente().chats().size(), 1u);

    // Malformed or unknown messages do nothing.
    enviar({{"tipo", 5}});
    enviar({{"tipo", "noExiste"}, {"x", 1}});
    enviar({{"sin", "tipo"}});

    // A change: the document is pending, the page says it is not saved yet.
    enviar({{"tipo", "cambio"},
            {"doc", {{"formato", 1}, {"paginas", json::array()}}},
            {"nombre", "Renombrado"},
            {"primera", {{"html", "<p>x</p>"}, {"w", 390}, {"h", 844}}}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->autoguardado().docPendiente().has_value(); }));
    EXPECT_EQ(modelo_->nombre(), "Renombrado");
    ASSERT_TRUE(modelo_->autoguardado().primeraMesa());
    EXPECT_EQ(modelo_->autoguardado().primeraMesa()->w, 390);
    ASSERT_TRUE(esperarLlamada("estado"));
    EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", "cambios sin guardar"}}));

    // Links open only on the web, and only those that read as what they
    // are: no reversed text, no line break.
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
    ASSERT_TRUE(esperarLlamada("aviso"));
    EXPECT_EQ(ultimaLlamada("aviso"),
              json({{"texto", "El enlace lleva caracteres de control, como saltos de línea."}}));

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
    EXPECT_TRUE(Preferencias::estandar().booleano("tarjetaAgentesVista"));

    // Leaving goes back to the home screen.
    nav_->fijarPantalla(Navegacion::Pantalla::editor(id, std::nullopt));
    enviar({{"tipo", "salir"}});
    ASSERT_TRUE(esperarHasta([&] { return nav_->pantalla() == Navegacion::Pantalla::inicio(); }));
}

// The bodies of the uploads the account received, oldest first.
std::vector<json> subidas(const prueba::ServicioLocalPrueba& servicio) {
    std::vector<json> r;
    for (const json& e : servicio.registroDe("guardar"))
        r.push_back(json::parse(e.value("cuerpo", "{}"), nullptr, false));
    return r;
}

TEST_F(EditorAbiertoTest, ElAutoguardadoSubeElUltimoCambioUnaVez) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    const auto antes = subidas(servicio).size();
    // Five quick changes: one upload, of the last one, with the version seen.
    for (int i = 1; i <= 5; ++i)
        enviar({{"tipo", "cambio"},
                {"doc", {{"formato", 1}, {"n", i}}},
                {"nombre", "Barbería"},
                {"primera", {{"html", "<h1 style=\"color:#123456\">Hola</h1>"}, {"w", 800}, {"h", 300}}}});
    ASSERT_TRUE(
        esperarHasta([&] { return subidas(servicio).size() == antes + 1 && !modelo_->autoguardado().guardando(); }));
    prueba::dejarCorrer(std::chrono::milliseconds(1800));
    const auto todas = subidas(servicio);
    ASSERT_EQ(todas.size(), antes + 1);
    EXPECT_EQ(todas.back().at("doc"), json({{"formato", 1}, {"n", 5}}));
    EXPECT_EQ(todas.back().at("id"), id);
    EXPECT_EQ(todas.back().at("version"), 1);
    EXPECT_FALSE(todas.back().contains("cliente_ref"));
    EXPECT_TRUE(todas.back().value("miniatura", "").starts_with("data:image/jpeg;base64,"));
    EXPECT_EQ(modelo_->diseno().version, 2);
    EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", "guardado"}}));

    // Within 45 s of that thumbnail the next upload goes without one.
    enviar({{"tipo", "cambio"}, {"doc", {{"n", 6}}}});
    ASSERT_TRUE(
        esperarHasta([&] { return subidas(servicio).size() == antes + 2 && !modelo_->autoguardado().guardando(); }));
    EXPECT_FALSE(subidas(servicio).back().contains("miniatura"));
    EXPECT_EQ(subidas(servicio).back().at("version"), 2);
}

TEST_F(EditorAbiertoTest, UnDisenoNuevoSeSubeYGuardaSusChats) {
    abrir(std::nullopt, Plantilla::web());
    const json chats = json::array({{{"id", "c1"}, {"titulo", "Primera"}}});
    enviar({{"tipo", "guardarChats"}, {"chats", chats}});
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Mi web"}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->id().has_value() && !modelo_->autoguardado().guardando(); }));
    const json subida = subidas(servicio).back();
    EXPECT_EQ(subida.at("cliente_ref"), modelo_->diseno().ref);
    EXPECT_FALSE(subida.contains("id"));
    EXPECT_FALSE(subida.contains("version"));
    EXPECT_EQ(leerChats(modelo_->id()), chats);
    EXPECT_EQ(cuenta_->disenos().front().id, *modelo_->id());
}

// The tutorial's first visit makes the welcome design, named and filled
// from its template and uploaded at once; every later visit opens that one.
TEST_F(EditorAbiertoTest, ElTutorialAbreDosVecesElMismoDisenoDeBienvenida) {
    using Pantalla = Navegacion::Pantalla;
    nav_->tutorial(cuenta_->disenos());
    ASSERT_EQ(nav_->pantalla(), Pantalla::editor(std::nullopt, Plantilla::bienvenida()));
    abrir(nav_->pantalla().id(), nav_->pantalla().plantilla());
    ASSERT_TRUE(esperarHasta([&] {
        return modelo_->id() && !modelo_->autoguardado().guardando() && !modelo_->autoguardado().docPendiente();
    }));
    const std::string id = *modelo_->id();
    EXPECT_EQ(modelo_->nombre(), "Bienvenido a Sorvenia Code");
    const json primera = ultimaLlamada("cargar");
    EXPECT_EQ(primera.at("nombre"), "Bienvenido a Sorvenia Code");
    const std::string html = primera.at("doc").at("paginas").at(0).at("mesas").at(0).at("html");
    EXPECT_NE(html.find(">Bienvenido a Sorvenia Code</h1>"), std::string::npos) << html;
    const json subida = subidas(servicio).back();
    EXPECT_EQ(subida.at("nombre"), "Bienvenido a Sorvenia Code");
    EXPECT_EQ(subida.at("doc").at("paginas").at(0).at("mesas").at(0).at("html"), html);
    EXPECT_TRUE(std::ranges::any_of(subidas(servicio), [](const json& s) {
        return s.value("miniatura", "").starts_with("data:image/jpeg;base64,");
    }));
    EXPECT_NE(herramienta("ver_tarvel").find("Diseño «Bienvenido a Sorvenia Code»"), std::string::npos);
    modelo_->cerrar();
    modelo_.reset();

    const auto antes = subidas(servicio).size();
    nav_->tutorial(cuenta_->disenos());
    ASSERT_EQ(nav_->pantalla(), Pantalla::editor(id, Plantilla::bienvenida()));
    abrir(nav_->pantalla().id(), nav_->pantalla().plantilla());
    ASSERT_FALSE(modelo_->errorCarga()) << *modelo_->errorCarga();
    EXPECT_EQ(modelo_->id(), id);
    EXPECT_EQ(ultimaLlamada("cargar").at("doc").at("paginas").at(0).at("mesas").at(0).at("html"), html);
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_EQ(subidas(servicio).size(), antes);  // opening it again uploads nothing
    EXPECT_EQ(std::ranges::count_if(cuenta_->disenos(),
                                    [](const DisenoResumen& d) { return d.nombre == "Bienvenido a Sorvenia Code"; }),
              1);
}

TEST_F(EditorAbiertoTest, UnConflictoGuardaUnaCopiaComoDisenoNuevo) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    // Saved meanwhile from another computer: the account is at version 2.
    servicio.pedirComoAna("POST", "accion=guardar",
                          json({{"id", id}, {"nombre", "Barbería"}, {"doc", {{"otro", 1}}}}).dump());
    const std::string refAntes = modelo_->diseno().ref;
    enviar({{"tipo", "cambio"}, {"doc", {{"mio", 1}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(
        esperarHasta([&] { return modelo_->id() && *modelo_->id() != id && !modelo_->autoguardado().guardando(); }));
    EXPECT_EQ(modelo_->nombre(), "Barbería (copia)");
    EXPECT_NE(modelo_->diseno().ref, refAntes);
    EXPECT_EQ(modelo_->diseno().version, 1);
    const auto todas = subidas(servicio);
    EXPECT_EQ(todas.back().at("doc"), json({{"mio", 1}}));
    EXPECT_EQ(todas.back().at("nombre"), "Barbería (copia)");
    EXPECT_FALSE(todas.back().contains("id"));
}

TEST_F(EditorAbiertoTest, SinConexionSeReintentaYAlSalirQuedaUnaCopia) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    servicio.interruptores({{"guardar", {{"status", 503}}}});
    enviar({{"tipo", "cambio"}, {"doc", {{"sin", "red"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(
        esperarHasta([&] { return ultimaLlamada("estado").value("guardado", "") == "sin conexión: reintento"; }));
    EXPECT_EQ(ultimaLlamada("estado").value("error", false), true);
    // The failed upload left the changes on this computer.
    const auto copia = cuenta_->copiaLocal(id, std::nullopt);
    ASSERT_TRUE(copia);
    EXPECT_EQ(copia->doc.cadena(), R"({"sin":"red"})");

    // The flush at quit gives up, and says so; the copy stays.
    EXPECT_FALSE(esperarTarea(modelo_->guardarAhora()).value_or(true));
    EXPECT_TRUE(cuenta_->copiaLocal(id, std::nullopt));

    // Back online, the next attempt uploads it and the copy goes.
    servicio.interruptores(json::object());
    enviar({{"tipo", "cambio"}, {"doc", {{"con", "red"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("estado") == json({{"guardado", "guardado"}}); }));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt));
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
    ASSERT_TRUE(
        esperarHasta([&] { return subidas(servicio).size() == antes + 2 && !modelo_->autoguardado().guardando(); }));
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
    ASSERT_TRUE(modelo_->autoguardado().docPendiente()) << "the change is native state when the agent hears of it";
    EXPECT_NE(modelo_->autoguardado().docPendiente()->cadena().find("Dicho y hecho"), std::string::npos);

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
    ASSERT_EQ(herramienta("texto", {{"id", "titulo"}, {"texto", "Antes de caer"}}).find("Error"), std::string::npos);
    const auto muestra = [&](const std::string& texto) {
        return esperarHasta([&] { return herramienta("leer", {{"id", "titulo"}}).find(texto) != std::string::npos; });
    };
    // The upload's thumbnail starts a web process of its own: ended while
    // it starts, the engine gives up on the whole program. The test waits
    // for the upload, so the only process it ends is the page's.
    ASSERT_TRUE(
        esperarHasta([&] { return !modelo_->autoguardado().docPendiente() && !modelo_->autoguardado().guardando(); }));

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
    ASSERT_TRUE(esperarHasta([&] { return modelo_->autoguardado().guardando(); }));
    modelo_->cerrar();
    const auto copia = cuenta_->copiaLocal(id, std::nullopt);
    ASSERT_TRUE(copia) << "the document in flight is on disk";
    EXPECT_EQ(copia->doc.cadena(), R"({"en":"vuelo"})");
    EXPECT_TRUE(esperandoA(modelo_));

    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return !modelo_->autoguardado().guardando(); }, std::chrono::seconds(30)));
    EXPECT_EQ(subidas(servicio).back().at("doc"), json({{"en", "vuelo"}}));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt)) << "the upload landed: the copy goes";
    EXPECT_FALSE(esperandoA(modelo_));
}

// A server that refuses every save with a conflict, or says the design is
// gone, is not asked again and again at once: the design becomes a new one
// once (" (copia)" added once after a conflict), the saves back off, and
// when one finally succeeds no copy of the design's earlier names is left.
TEST_F(EditorAbiertoTest, LosRechazosSeguidosEsperanYNoDejanCopiasHuerfanas) {
    struct Caso {
        int status;
        const char* codigo;
        const char* nombre;
    };
    for (const Caso c : {Caso{409, "conflicto", "Barbería (copia)"}, Caso{404, "no_existe", "Barbería"}}) {
        SCOPED_TRACE(c.codigo);
        if (modelo_) modelo_->cerrar();
        const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
        abrir(id);
        const auto antes = subidas(servicio).size();
        const json rechazo = {{"error", {{"code", c.codigo}, {"message", "No."}}}};
        servicio.interruptores({{"guardar", {{"status", c.status}, {"cuerpo", rechazo.dump()}}}});
        enviar({{"tipo", "cambio"}, {"doc", {{"mio", c.status}}}, {"nombre", "Barbería"}});
        prueba::dejarCorrer(std::chrono::milliseconds(3500));
        const auto rechazadas = subidas(servicio).size() - antes;
        EXPECT_GE(rechazadas, 2u);
        EXPECT_LE(rechazadas, 4u) << "the saves wait between attempts";
        EXPECT_EQ(modelo_->nombre(), c.nombre);

        servicio.interruptores(json::object());
        ASSERT_TRUE(
            esperarHasta([&] { return modelo_->id() && *modelo_->id() != id && !modelo_->autoguardado().guardando(); },
                         std::chrono::seconds(15)));
        EXPECT_EQ(subidas(servicio).back().at("nombre"), c.nombre);
        EXPECT_EQ(subidas(servicio).back().at("doc"), json({{"mio", c.status}}));
        EXPECT_TRUE(cuenta_->copiasLocales().empty()) << "no copy left behind";
    }
}

// An upload's document is on disk from the moment the upload starts: a
// server that keeps the request open (or a run killed meanwhile) must not
// leave the only copy in memory. The account's answer for that document
// removes the copy again.
TEST_F(EditorAbiertoTest, LaCopiaEstaEnDiscoDesdeQueEmpiezaLaSubida) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    servicio.interruptores({{"guardar", {{"colgar", 120}}}});  // held until let go below
    enviar({{"tipo", "cambio"}, {"doc", {{"en", "camino"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->autoguardado().guardando(); }));
    const auto copia = cuenta_->copiaLocal(id, std::nullopt);
    ASSERT_TRUE(copia) << "written before the upload is sent";
    EXPECT_EQ(copia->doc.cadena(), R"({"en":"camino"})");
    EXPECT_EQ(fs::status(carpeta.ruta() / "copias" / (id + ".json")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return !modelo_->autoguardado().guardando(); }, std::chrono::seconds(30)));
    EXPECT_EQ(subidas(servicio).back().at("doc"), json({{"en", "camino"}}));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt)) << "the account has it: the copy goes";
    EXPECT_FALSE(modelo_->soloEnMemoria());
}

// The local copies' folder cannot be made (a file stands in its place,
// which stops root as well) and the account refuses every save. The user
// is told at once, the change stays in memory and is tried again, quitting
// knows it is held nowhere else, and once the disk and the account are back
// it is uploaded with nothing left behind.
TEST_F(EditorAbiertoTest, SinCopiaNiCuentaElCambioSigueEnMemoriaYSeReintenta) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    const fs::path copias = carpeta.ruta() / "copias";
    fs::remove_all(copias);
    std::ofstream(copias) << "un archivo donde va la carpeta";
    servicio.interruptores({{"guardar", {{"status", 500}}}});
    const auto antes = subidas(servicio).size();
    enviar({{"tipo", "cambio"}, {"doc", {{"sin", "sitio"}}}, {"nombre", "Barbería"}});

    ASSERT_TRUE(esperarLlamada("aviso"));
    const json aviso = ultimaLlamada("aviso");
    EXPECT_TRUE(aviso.value("texto", "").starts_with("No se ha podido guardar una copia en este ordenador: ")) << aviso;
    EXPECT_NE(aviso.value("texto", "").find("no cierres el diseño"), std::string::npos) << aviso;
    EXPECT_EQ(aviso.value("error", false), true);
    ASSERT_TRUE(esperarHasta(
        [&] { return ultimaLlamada("estado").value("guardado", "") == "sin guardar en ningún sitio: reintento"; }));
    EXPECT_TRUE(modelo_->soloEnMemoria());
    EXPECT_TRUE(std::ranges::any_of(editoresSoloEnMemoria(), [&](const auto& e) { return e.get() == modelo_.get(); }));

    // The flush at quit can do neither: it says so, and the change is
    // still only in memory.
    EXPECT_FALSE(esperarTarea(modelo_->guardarAhora()).value_or(true));
    EXPECT_TRUE(modelo_->soloEnMemoria());

    // A quit nobody can answer leaves it in the last folder and names it.
    const fs::path ultima = carpeta.ruta() / "ultima";
    const std::string informe = dejarCopiasDeEmergencia({modelo_}, ultima);
    EXPECT_NE(informe.find("Los cambios de «Barbería» no se han podido guardar"), std::string::npos) << informe;
    EXPECT_NE(informe.find((ultima / (id + ".json")).string()), std::string::npos) << informe;
    std::ifstream archivo(ultima / (id + ".json"));
    const auto dejada = copias::decodificar(std::string(std::istreambuf_iterator<char>(archivo), {}));
    ASSERT_TRUE(dejada);
    EXPECT_EQ(dejada->doc.cadena(), R"({"sin":"sitio"})");

    // Disk and account back: the next attempt uploads it by itself.
    fs::remove(copias);
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta(
        [&] {
            const auto todas = subidas(servicio);
            return todas.size() > antes && todas.back().at("doc") == json({{"sin", "sitio"}}) &&
                   !modelo_->autoguardado().guardando() && !modelo_->soloEnMemoria();
        },
        std::chrono::seconds(25)));
    EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", "guardado"}}));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt));
}

// The pages the editor page sends with "publicar".
const json paginasWeb = json::array({{{"nombre", "Inicio"}, {"inicio", true}, {"html", "<h1>Hola</h1>"}},
                                     {{"nombre", "Contacto"}, {"html", "<p>Escríbenos</p>"}}});

TEST_F(EditorAbiertoTest, PublicaUnaPreviaYEnElHosting) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    json previa = ultimaLlamada("publicado");
    ASSERT_TRUE(previa.contains("url")) << previa;
    EXPECT_EQ(previa.at("paginas"), 2);
    EXPECT_FALSE(previa.at("caduca").get<std::string>().empty());
    EXPECT_EQ(previa.at("nueva"), true);
    const auto indice = prueba::obtener(previa.at("url").get<std::string>() + "index.html");
    EXPECT_EQ(indice.status, 200);
    EXPECT_EQ(indice.cuerpo, Renderizador::documento("<h1>Hola</h1>", "Inicio", true));
    EXPECT_EQ(json::parse(servicio.registroDe("previa").at(0).at("cuerpo").get<std::string>()).at("nombre"),
              "Barbería");
    EXPECT_TRUE(ultimaLlamada("aviso").is_null()) << "no scenes, no notice";
    // Nothing was pending, so nothing was saved first.
    EXPECT_EQ(servicio.registroDe("guardar").size(), 1u);

    // A second preview replaces one the editor now knows; a missing
    // "destino" means a preview too.
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}});
    ASSERT_TRUE(esperarHasta(
        [&] { return servicio.registroDe("previa").size() == 2 && ultimaLlamada("publicado") != previa; }));
    EXPECT_EQ(ultimaLlamada("publicado").at("nueva"), false);

    enviar(
        {{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "hosting"}, {"servicio", 7}, {"carpeta", "web"}});
    ASSERT_TRUE(esperarLlamada("publicadoHosting"));
    const json hosting = ultimaLlamada("publicadoHosting");
    EXPECT_EQ(hosting.at("dominio"), "ana.example");
    EXPECT_EQ(hosting.at("carpeta"), "web");
    EXPECT_EQ(hosting.at("servicio"), 7);
    EXPECT_EQ(hosting.at("paginas"), 2);
    EXPECT_EQ(hosting.at("nueva"), true);
    EXPECT_EQ(prueba::obtener(hosting.at("url").get<std::string>() + "contacto.html").cuerpo,
              Renderizador::documento("<p>Escríbenos</p>", "Contacto", true));

    // A hosting that is not Ana's: the account's message and code.
    enviar(
        {{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "hosting"}, {"servicio", 99}, {"carpeta", "web"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("publicadoHosting").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("publicadoHosting"),
              json({{"error", "Ese hosting no está en tu cuenta."}, {"codigo", "no_existe"}}));

    // A failed preview carries the sentence alone.
    servicio.interruptores({{"previa", {{"status", 500}}}});
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("publicado").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("publicado"), json({{"error", "Fallo forzado de «previa»."}}));
}

// The scene files the account received, in order.
std::vector<std::string> escenasRecibidas(const prueba::ServicioLocalPrueba& servicio) {
    std::vector<std::string> r;
    for (const json& e : servicio.registroDe("recurso")) r.push_back(e.at("consulta").value("ruta", ""));
    return r;
}

TEST_F(EditorAbiertoTest, LasEscenasSeSubenAntesDePublicar) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    const auto carpeta = Escenas::carpeta(id);
    std::filesystem::create_directories(carpeta);
    std::ofstream(carpeta / "ola.mp4") << "video de ola";
    std::ofstream(carpeta / "ola.jpg") << "poster de ola";
    std::ofstream(carpeta / "falta.jpg") << "poster de falta";  // its video is not on this computer
    abrir(id);
    const json paginas =
        json::array({{{"nombre", "Inicio"},
                      {"inicio", true},
                      {"html", R"(<video data-escena="ola" src="escenas/ola.mp4"></video>)"
                               R"(<video data-escena="falta" class="c" src="escenas/falta.mp4"></video>)"}}});

    enviar({{"tipo", "publicar"}, {"paginas", paginas}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    EXPECT_EQ(ultimaLlamada("aviso"), json({{"texto", "Subiendo 2 escenas de vídeo…"}}));
    EXPECT_EQ(escenasRecibidas(servicio),
              (std::vector<std::string>{"escenas/falta.jpg", "escenas/ola.mp4", "escenas/ola.jpg"}));
    const json previa = ultimaLlamada("publicado");
    ASSERT_TRUE(previa.contains("url")) << previa;
    const std::string indice = prueba::obtener(previa.at("url").get<std::string>() + "index.html").cuerpo;
    EXPECT_NE(indice.find(R"(<video data-escena="ola" src="escenas/ola.mp4"></video>)"), std::string::npos) << indice;
    EXPECT_NE(indice.find(R"(<img src="escenas/falta.jpg" alt="" data-escena="falta" class="c">)"), std::string::npos)
        << indice;

    // What the account already holds is not sent again; a changed file is.
    std::ofstream(carpeta / "ola.jpg") << "otro poster";
    enviar({{"tipo", "publicar"}, {"paginas", paginas}, {"destino", "previa"}});
    ASSERT_TRUE(esperarHasta([&] { return servicio.registroDe("previa").size() == 2; }));
    EXPECT_EQ(escenasRecibidas(servicio),
              (std::vector<std::string>{"escenas/falta.jpg", "escenas/ola.mp4", "escenas/ola.jpg", "escenas/ola.jpg"}));
    std::filesystem::remove_all(carpeta);
}

TEST_F(EditorAbiertoTest, PublicarSinPaginasNoHaceNada) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    for (const json& paginas : {json::array(), json("x"), json::array({1})})
        enviar({{"tipo", "publicar"}, {"paginas", paginas}});
    enviar({{"tipo", "publicar"}});
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_TRUE(servicio.registroDe("previa").empty());
    EXPECT_TRUE(ultimaLlamada("publicado").is_null());
    EXPECT_TRUE(ultimaLlamada("aviso").is_null()) << "no longer answered as an action to come";
}

// A design just made from a template, never changed, is uploaded with the
// document the page shows, then published under the id it gets. While the
// account refuses the upload, the page hears the account's reason.
TEST_F(EditorAbiertoTest, UnDisenoNuevoSinCambiosSeGuardaAntesDePublicar) {
    servicio.interruptores({{"guardar", {{"status", 500}}}});
    abrir(std::nullopt, Plantilla::web());
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    EXPECT_EQ(ultimaLlamada("publicado"),
              json({{"error",
                     "No se ha podido guardar: Fallo forzado de «guardar». Lo de este ordenador queda a "
                     "salvo y se ofrecerá al volver a abrirlo."}}));
    EXPECT_TRUE(ultimaLlamada("aviso").is_null()) << "told once, by the publishing's answer";
    EXPECT_TRUE(servicio.registroDe("previa").empty());
    EXPECT_FALSE(modelo_->id());

    servicio.interruptores(json::object());
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("publicado").contains("url"); }, std::chrono::seconds(30)))
        << ultimaLlamada("publicado");
    ASSERT_TRUE(modelo_->id());
    const auto pedidas = servicio.registroDe("previa");
    ASSERT_EQ(pedidas.size(), 1u);
    EXPECT_EQ(json::parse(pedidas[0].at("cuerpo").get<std::string>()).at("id"), *modelo_->id());
    // The upload that gave the id holds the template's page: one mesa.
    const auto guardados = servicio.registroDe("guardar");
    ASSERT_FALSE(guardados.empty());
    const json doc = json::parse(guardados.back().at("cuerpo").get<std::string>()).at("doc");
    ASSERT_TRUE(doc.contains("paginas")) << doc;
    EXPECT_EQ(doc.at("paginas").size(), 1u) << doc;
}

TEST_F(EditorAbiertoTest, PublicarEsperaALaPrimeraSubida) {
    // The first upload of a new design is held at the account; the user
    // publishes meanwhile.
    servicio.interruptores({{"guardar", {{"colgar", 120}}}});
    abrir(std::nullopt, Plantilla::web());
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Mi web"}});
    ASSERT_TRUE(esperarHasta([&] { return servicio.colgadas() == 1; }));
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarLlamada("publicado"));
    const json previa = ultimaLlamada("publicado");
    EXPECT_TRUE(previa.contains("url")) << previa;
    ASSERT_TRUE(modelo_->id());
    const auto pedidas = servicio.registroDe("previa");
    ASSERT_EQ(pedidas.size(), 1u);
    EXPECT_EQ(json::parse(pedidas[0].at("cuerpo").get<std::string>()).at("id"), *modelo_->id());
    EXPECT_EQ(servicio.registroDe("guardar").size(), 1u) << "one upload only";
}

TEST_F(EditorAbiertoTest, UnCambioPendienteSeGuardaAntesDePublicar) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    enviar({{"tipo", "cambio"}, {"doc", {{"formato", 1}, {"n", 9}}}, {"nombre", "Barbería"}});
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    const auto guardados = servicio.registroDe("guardar");
    ASSERT_EQ(guardados.size(), 2u);
    EXPECT_EQ(json::parse(guardados[1].at("cuerpo").get<std::string>()).at("doc"), json({{"formato", 1}, {"n", 9}}));
    EXPECT_FALSE(modelo_->autoguardado().docPendiente());
    // Published after the save: the service logs in order.
    std::vector<std::string> acciones;
    for (const json& e : servicio.registro()) acciones.push_back(e.value("accion", ""));
    std::erase_if(acciones, [](const std::string& a) { return a != "guardar" && a != "previa"; });
    EXPECT_EQ(acciones, (std::vector<std::string>{"guardar", "guardar", "previa"}));
}

TEST_F(EditorAbiertoTest, LaBusquedaDeDominiosDiceCualesEstanLibres) {
    std::ofstream(servicio.datos() / "dominios-ocupados.json") << R"(["mi-web.com"])";
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    enviar({{"tipo", "dominios"}, {"q", "Mi-Web.es"}});
    ASSERT_TRUE(esperarLlamada("dominios"));
    const json r = ultimaLlamada("dominios");
    ASSERT_EQ(r.at("dominios").size(), 5u) << r;
    EXPECT_EQ(r.at("dominios").at(0), json({{"dominio", "mi-web.es"}, {"tld", "es"}, {"libre", true}}));
    EXPECT_EQ(r.at("dominios").at(1), json({{"dominio", "mi-web.com"}, {"tld", "com"}, {"libre", false}}));
    EXPECT_EQ(r.at("pack"), json({{"mes", 5}, {"meses", 12}, {"base", 60}, {"plan", "Hosting Web"}}));

    // No words at all still asks the account, which finds nothing.
    enviar({{"tipo", "dominios"}});
    ASSERT_TRUE(esperarHasta([&] { return servicio.registroDe("dominios").size() == 2; }));
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("dominios").at("dominios").empty(); }));
    EXPECT_EQ(json::parse(servicio.registroDe("dominios").at(1).at("cuerpo").get<std::string>()), json({{"q", ""}}));

    servicio.interruptores({{"dominios", {{"status", 500}}}});
    enviar({{"tipo", "dominios"}, {"q", "otra"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("dominios").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("dominios"), json({{"error", "Fallo forzado de «dominios»."}}));
}

TEST_F(EditorAbiertoTest, LaTiendaSeAbreEnSuSeccionYUnaCompraRefrescaLosDestinos) {
    struct Apertura {
        std::string seccion;
        std::optional<std::string> ir;
        std::function<void()> alComprar;
    };
    std::vector<Apertura> aperturas;
    usarAbridorTienda([&](std::shared_ptr<Cuenta>, std::string seccion, std::optional<std::string> ir,
                          std::function<void()> alComprar) {
        aperturas.push_back({std::move(seccion), std::move(ir), std::move(alComprar)});
    });
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());
    ASSERT_TRUE(esperarLlamada("destinos"));
    EXPECT_EQ(ultimaLlamada("destinos").at("hostings").size(), 1u);

    enviar({{"tipo", "tienda"}, {"seccion", "vps"}});
    enviar({{"tipo", "tienda"}});
    ASSERT_TRUE(esperarHasta([&] { return aperturas.size() == 2; }));
    EXPECT_EQ(aperturas[0].seccion, "vps");
    EXPECT_EQ(aperturas[1].seccion, "mio");
    EXPECT_FALSE(aperturas[0].ir);

    // The purchase brought a new hosting: the page hears of it after the first wait.
    const auto archivo = servicio.datos() / "cuentas.json";
    json cuentas = json::parse(std::ifstream(archivo));
    cuentas["clientes"][0]["hostings"].push_back(
        {{"id", 8}, {"dominio", "nueva.example"}, {"plan", "Hosting Web"}, {"wordpress", false}});
    std::ofstream(archivo) << cuentas;
    const auto inicio = std::chrono::steady_clock::now();
    aperturas[0].alComprar();
    ASSERT_TRUE(
        esperarHasta([&] { return ultimaLlamada("destinos").at("hostings").size() == 2; }, std::chrono::seconds(10)));
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(2900));
    EXPECT_EQ(ultimaLlamada("destinos").at("hostings").at(1).at("dominio"), "nueva.example");

    // Without an opener the page is told the store cannot open.
    usarAbridorTienda({});
    enviar({{"tipo", "tienda"}});
    ASSERT_TRUE(esperarHasta([&] { return !ultimaLlamada("aviso").is_null(); }));
    EXPECT_EQ(ultimaLlamada("aviso"), json({{"texto", "La tienda no se puede abrir ahora."}}));
}

TEST_F(EditorAbiertoTest, ElPackPublicaUnaPreviaAbreElPagoYTrasLaCompraPublicaEnElDominio) {
    std::vector<std::pair<std::string, std::optional<std::string>>> aperturas;
    std::function<void()> alComprar;
    usarAbridorTienda(
        [&](std::shared_ptr<Cuenta>, std::string seccion, std::optional<std::string> ir, std::function<void()> cb) {
            aperturas.emplace_back(std::move(seccion), std::move(ir));
            alComprar = std::move(cb);
        });
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    // Without a domain or pages nothing happens.
    enviar({{"tipo", "comprarPack"}, {"paginas", paginasWeb}});
    enviar({{"tipo", "comprarPack"}, {"dominio", "barberia.es"}, {"paginas", json::array()}});
    enviar({{"tipo", "comprarPack"}, {"dominio", "barberia.es"}, {"paginas", paginasWeb}});
    ASSERT_TRUE(esperarLlamada("pack"));
    EXPECT_EQ(ultimaLlamada("pack"), json({{"dominio", "barberia.es"}, {"abierto", true}}));
    EXPECT_TRUE(ultimaLlamada("publicado").contains("url"));
    EXPECT_EQ(servicio.registroDe("previa").size(), 1u);
    ASSERT_EQ(aperturas.size(), 1u);
    EXPECT_EQ(aperturas[0].first, "hosting");
    EXPECT_EQ(aperturas[0].second, "/panel/checkout.php?pack=tarvel&pack_dominio=barberia.es&pack_doc=" + id);

    // The purchase: the account lists the domain's hosting a moment later.
    const auto archivo = servicio.datos() / "cuentas.json";
    json cuentas = json::parse(std::ifstream(archivo));
    cuentas["clientes"][0]["hostings"].push_back(
        {{"id", 9}, {"dominio", "barberia.es"}, {"plan", "Hosting Web"}, {"wordpress", false}});
    std::ofstream(archivo) << cuentas;
    alComprar();
    ASSERT_TRUE(esperarLlamada("publicadoHosting"));
    const json hosting = ultimaLlamada("publicadoHosting");
    EXPECT_EQ(hosting.at("dominio"), "barberia.es");
    EXPECT_EQ(hosting.at("servicio"), 9);
    EXPECT_EQ(prueba::obtener(hosting.at("url").get<std::string>() + "contacto.html").cuerpo,
              Renderizador::documento("<p>Escríbenos</p>", "Contacto", true));
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("destinos").at("hostings").size() == 2; }));
    EXPECT_EQ(ultimaLlamada("destinos").at("publicada").at("dominio"), "barberia.es");

    // A failed preview opens no store.
    servicio.interruptores({{"previa", {{"status", 500}}}});
    enviar({{"tipo", "comprarPack"}, {"dominio", "otra.es"}, {"paginas", paginasWeb}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("pack").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("pack"), json({{"error", "Fallo forzado de «previa»."}}));
    EXPECT_EQ(aperturas.size(), 1u);
    usarAbridorTienda({});
}

}  // namespace
}  // namespace sorvenia

namespace sorvenia {
namespace {

// The design's app project from the page's "app" panel: a design without an
// id is saved first (and, when the account refuses it, the page is told the
// account's reason), the
// "appmovil" template makes a mobile project, and a design with a project
// gets it back at once, even with a change pending.
TEST_F(EditorAbiertoTest, ElPanelDeAppCreaElProyectoDelDisenoGuardado) {
    abrir(std::nullopt, Plantilla::conId("appmovil"));
    ASSERT_TRUE(esperarLlamada("app"));
    EXPECT_EQ(ultimaLlamada("app"), json({{"nuevo", true}, {"movil", true}}));

    // The account refuses the upload: no id, no project.
    servicio.interruptores({{"guardar", {{"status", 500}}}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", false}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("app"),
              json({{"error",
                     "No se ha podido guardar: Fallo forzado de «guardar». Lo de este ordenador queda a "
                     "salvo y se ofrecerá al volver a abrirlo."}}));
    EXPECT_FALSE(modelo_->app().proyecto());
    servicio.interruptores(json::object());

    // With a change the design is uploaded first, then the project made;
    // a second request meanwhile (a double click) gets the same project.
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Mi app de citas"}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", false}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", false}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("proyecto"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(modelo_->id());
    ASSERT_TRUE(modelo_->app().proyecto());
    const json resumen = ultimaLlamada("app").at("proyecto");
    EXPECT_EQ(ultimaLlamada("app").value("creado", false), true) << "the page announces a new project";
    const auto carpeta = ProyectoAplicacion::raiz() / "mi-app-de-citas";
    EXPECT_EQ(resumen.at("carpeta"), carpeta.string());
    EXPECT_EQ(resumen.at("movil"), true);
    EXPECT_TRUE(std::filesystem::is_directory(carpeta / "ios"));
    EXPECT_EQ(Preferencias::estandar().mapaTextos("appDeDiseno").at(*modelo_->id()), "mi-app-de-citas");
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_FALSE(std::filesystem::exists(ProyectoAplicacion::raiz() / "mi-app-de-citas-2"));
    EXPECT_EQ(std::ranges::count(llamadas(), std::string("app")), 3) << "nuevo, the error, one summary";

    // Asked again with a change pending: the same project, and no answer.
    const auto llamadasApp = std::ranges::count(llamadas(), std::string("app"));
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", false}}}, {"nombre", "Mi app de citas"}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", true}});
    enviar({{"tipo", "app"}, {"accion", "estado"}});
    ASSERT_TRUE(esperarHasta([&] { return std::ranges::count(llamadas(), std::string("app")) == llamadasApp + 1; }));
    EXPECT_EQ(ultimaLlamada("app").at("proyecto").at("carpeta"), carpeta.string());
    EXPECT_FALSE(ultimaLlamada("app").contains("creado")) << "an existing project is not announced again";
    EXPECT_FALSE(std::filesystem::exists(ProyectoAplicacion::raiz() / "mi-app-de-citas-2"));

    // iPhone work needs a Mac, and says so; an action that does not exist
    // is answered as such.
    enviar({{"tipo", "app"}, {"accion", "xcode"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("movil"); }));
    EXPECT_EQ(ultimaLlamada("app"), json({{"movil", {{"aviso", Movil::textoSoloMac}}}}));
    enviar({{"tipo", "app"}, {"accion", "inventada"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("app"),
              json({{"error", "Las aplicaciones todavía no están disponibles en Sorvenia Code."}}));
}

// The mobile panel of a mobile project, against the stand-in SDK: what it
// offers, a build that ends with the mirror on, the mirror stopped and
// started by the page, and everything stopped when the editor closes.
TEST_F(EditorAbiertoTest, ElPanelMovilCompilaYReflejaElDispositivo) {
    const auto raiz = std::filesystem::temp_directory_path() / ("panel-movil-" + std::to_string(::getpid()));
    const prueba::SdkPrueba sdk(raiz);
    sdk.fijar("avds", "Pixel_8\n");
    sdk.fijar("dispositivo", "emulator-5554\tdevice\n");
    sdk.fijar("pantalla.png", prueba::pngPrueba(1080, 2400, 0x2255aa));
    ::setenv("ANDROID_HOME", sdk.ruta().c_str(), 1);
    abrir(std::nullopt, Plantilla::conId("appmovil"));
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Citas móvil"}});
    enviar({{"tipo", "app"}, {"accion", "crear"}, {"movil", true}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->app().proyecto() != nullptr; }, std::chrono::seconds(30)));
    const auto carpeta = modelo_->app().proyecto()->carpeta();
    prueba::proyectoAndroidPrueba(carpeta, "es.sorvenia.citas");

    enviar({{"tipo", "app"}, {"accion", "movilEntorno"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("movil"); }));
    const json entorno = ultimaLlamada("app").at("movil").at("entorno");
    EXPECT_EQ(entorno.at("sdk"), sdk.ruta().string());
    EXPECT_EQ(entorno.at("avds"), json({"Pixel_8"}));
    EXPECT_EQ(entorno.at("dispositivoAndroid"), "emulator-5554");
    EXPECT_EQ(entorno.at("xcode"), nullptr);
    // The same project keeps its one mobile object.
    const auto movil = modelo_->movil().movil();
    ASSERT_TRUE(movil);
    EXPECT_EQ(movil->carpeta(), carpeta);
    EXPECT_EQ(modelo_->movil().movilDe(*modelo_->app().proyecto()), movil);

    // A malformed request does nothing; a good one builds and mirrors.
    enviar({{"tipo", "app"}, {"accion", "compilar"}, {"plataforma", 1}});
    enviar({{"tipo", "app"}, {"accion", "compilar"}, {"plataforma", "android"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").value("movil", json::object()).contains("pantalla"); },
                             std::chrono::seconds(30)));
    EXPECT_EQ(std::ranges::count_if(sdk.llamadasDe("gradlew"), [](const auto&) { return true; }), 1);
    EXPECT_EQ(modelo_->movil().espejoActivo(), Movil::Plataforma::android);
    enviar({{"tipo", "app"}, {"accion", "espejoParar"}});
    EXPECT_FALSE(modelo_->movil().espejoActivo());
    EXPECT_FALSE(movil->espejoEnMarcha());
    enviar({{"tipo", "app"}, {"accion", "espejo"}, {"plataforma", "android"}});
    EXPECT_TRUE(movil->espejoEnMarcha());
    // Parked, nobody sees it; shown again, it comes back.
    modelo_->movil().alAparcar();
    EXPECT_FALSE(movil->espejoEnMarcha());
    modelo_->movil().alVolver();
    EXPECT_TRUE(movil->espejoEnMarcha());

    modelo_->cerrar();
    EXPECT_FALSE(movil->espejoEnMarcha());
    EXPECT_FALSE(modelo_->movil().espejoActivo());
    // As the application quits: the device listing the mirror had in flight
    // ends before the test's process does.
    Movil::cerrarTodos();
    ::setenv("ANDROID_HOME", "", 1);
    std::filesystem::remove_all(raiz);
}

// The first upload of a new design is still running when the user asks for
// the app: its id is on the way, so the project waits for it instead of
// asking the user to save.
TEST_F(EditorAbiertoTest, ElPanelDeAppEsperaALaPrimeraSubida) {
    servicio.interruptores({{"guardar", {{"colgar", 120}}}});  // held until let go below
    abrir(std::nullopt, Plantilla::conId("aplicacion"));
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Reservas"}});
    ASSERT_TRUE(esperarHasta([&] { return servicio.colgadas() == 1; }));
    enviar({{"tipo", "app"}, {"accion", "crear"}});
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("app").contains("proyecto"); }, std::chrono::seconds(30)))
        << ultimaLlamada("app");
    ASSERT_TRUE(modelo_->id());
    EXPECT_EQ(Preferencias::estandar().mapaTextos("appDeDiseno").at(*modelo_->id()),
              ultimaLlamada("app").at("proyecto").at("nombre"));
    EXPECT_FALSE(ultimaLlamada("app").at("proyecto").contains("movil"));
    EXPECT_EQ(servicio.registroDe("guardar").size(), 1u) << "one upload only";
}

// The mobile part of an agent's brief, for what the computer has: the
// Android sentence picked by what was found, iPhone builds always left to a
// Mac, and the fixed ends. No sentence claims Xcode or Android Studio.
TEST(EditorAbiertoEstado, ElEncargoDeUnaAppMovil) {
    const std::string inicio =
        "La app nativa va en ios/ (SwiftUI, skill app-ios) y android/ (Kotlin + Compose, skill app-android): LEE la "
        "skill antes de empezar. iPhone: las apps de iPhone solo se compilan en un Mac con Xcode, así que aquí no se "
        "puede compilar ni ver: escribe el código de ios/ igual, sin compilarlo, y dile al cliente que para probarla "
        "necesita un Mac.";
    const std::string sinSdk =
        " Android: no he encontrado el SDK de Android en este ordenador; escribe el código igual y dile al cliente "
        "que para compilarla y verla necesita el SDK (viene con Android Studio).";
    const std::string compila =
        ". Compila con android/gradlew :app:assembleDebug; el cliente la instala, la abre y la ve EN DIRECTO al lado "
        "del chat con «Compilar» del panel de la app, así que deja el proyecto compilando cada vez que acabes una "
        "parte.";
    const std::string fin =
        " Primero Android (es la que se puede probar aquí); el iPhone con las mismas pantallas y el mismo diseño. Si "
        "la app necesita datos compartidos, cuentas o pagos, usa las conexiones del cliente (Supabase, Stripe) o una "
        "API en su VPS.";
    const EntornoMovil::Simulador iphone{"A1-B2", "iPhone 16", true};
    const struct {
        EntornoMovil entorno;
        std::string medio;
    } casos[] = {
        {{}, sinSdk},
        // Whatever an iPhone toolchain says, it is not used here.
        {{"16.2", iphone, std::nullopt, std::nullopt, {}, std::nullopt, false, std::nullopt, std::nullopt}, sinSdk},
        // Debian's adb package is no SDK: the agent is told what it lacks.
        {{std::nullopt,
          std::nullopt,
          std::nullopt,
          "/usr/lib/jvm/java-17",
          {},
          std::nullopt,
          false,
          std::nullopt,
          "Faltan la plataforma de Android y las build-tools en /usr/lib/android-sdk."},
         " Android: el SDK de este ordenador está incompleto. Faltan la plataforma de Android y las build-tools en "
         "/usr/lib/android-sdk. No compiles: escribe el código igual y dile al cliente que instale lo que falta "
         "desde Android Studio (Tools › SDK Manager) para compilarla y verla."},
        // A Java home alone builds nothing.
        {{std::nullopt,
          std::nullopt,
          std::nullopt,
          "/usr/lib/jvm/java-17",
          {"Pixel"},
          std::nullopt,
          true,
          std::nullopt,
          std::nullopt},
         sinSdk},
        {{std::nullopt,
          std::nullopt,
          "/home/a/Android/Sdk",
          std::nullopt,
          {},
          std::nullopt,
          false,
          std::nullopt,
          std::nullopt},
         " Android: SDK en /home/a/Android/Sdk, sin JDK 17 o posterior (sin emuladores creados)" + compila},
        {{"16.2",
          iphone,
          "/home/a/Android/Sdk",
          "/usr/lib/jvm/java-17",
          {"Pixel_8", "Tablet"},
          "emulator-5554",
          true,
          std::nullopt,
          std::nullopt},
         " Android: SDK en /home/a/Android/Sdk, JDK en /usr/lib/jvm/java-17, emuladores: Pixel_8, Tablet" + compila},
    };
    for (const auto& caso : casos) {
        const std::string encargo = AppEditor::encargoMovil(caso.entorno);
        EXPECT_EQ(encargo, inicio + caso.medio + fin);
        EXPECT_EQ(encargo.find("Xcode 16.2"), std::string::npos);
        EXPECT_EQ(encargo.find("no tiene Android Studio"), std::string::npos);
    }
}

}  // namespace
}  // namespace sorvenia
