// The home screen with a stand-in page (paginas/editor/inicio/inicio.html, which
// records every call it receives) in a real web view under Xvfb, against the
// local account service and the stand-in AI tools: the data the page gets
// and when, what each message does, and which messages are turned away.

#include "pantallas/gui/inicio_web.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actualizacion/actualizacion.h"
#include "aislado.h"
#include "cache_propia.h"
#include "editor_doble.h"
#include "esperar_bucle.h"
#include "ias/estado_ias.h"
#include "ias/inicio_sesion.h"
#include "pantalla_prueba.h"
#include "pantallas/gui/inicio_modelo.h"
#include "pantallas/gui/tienda_ventana.h"
#include "patrones.h"
#include "plataforma/ajustes.h"
#include "plataforma/cripto.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "plataforma/navegador.h"
#include "plataforma/objeto_g.h"
#include "plataforma/preferencias.h"
#include "plataforma/proceso.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using Pantalla = Navegacion::Pantalla;
using prueba::esperarHasta;
using prueba::esperarTarea;

TEST(InicioModeloTexto, CadaLlamadaALaPagina) {
    const InicioModelo modelo;
    EXPECT_EQ(modelo.textoLlamada("aviso", {{"texto", "«Hola»"}}),
              R"(window.inicio && window.inicio.aviso({"texto":"«Hola»"}))");
    // A broken byte in a text is replaced, not a reason to drop the call.
    EXPECT_EQ(modelo.textoLlamada("datos", {{"nombre", std::string("a\xff")}}),
              "window.inicio && window.inicio.datos({\"nombre\":\"a\xef\xbf\xbd\"})");
}

class InicioWebTest : public prueba::PantallaPrueba {
protected:
    // The program's surroundings (aislado.h: home, user defaults,
    // login-shell PATH) but the system's data folders (WebKit finds the
    // pages' MIME types there), plus: the stand-in page as the resources,
    // the test build's id, and two detected tools, claude signed out and
    // codex signed in.
    static void SetUpTestSuite() {
        ::unsetenv("XDG_DATA_DIRS");
        prueba::usarCachePropia();
        const auto path = prueba::raizAislada() / "path-login";
        for (const auto& [herramienta, estado] : {std::pair{"claude", "fuera"}, std::pair{"codex", "dentro"}}) {
            std::filesystem::create_symlink(prueba::apoyoBin(herramienta), path / herramienta);
            std::ofstream(path / (std::string(herramienta) + ".sesion")) << estado;
        }
        PantallaPrueba::SetUpTestSuite();
    }

    void SetUp() override {
        PantallaPrueba::SetUp();
        if (HasFatalFailure()) return;
        cuenta->usarCarpetaCopias(carpeta.ruta() / "copias");
        ASSERT_TRUE(Preferencias::estandar().fijarBooleano("bienvenidaCreada", true));
    }

    void TearDown() override {
        cerrar();
        // The job registry is the process's: leave it as it was.
        for (const auto& d : trabajos) {
            d->aparcado_ = false;
            Trabajos::compartido().termina(*d, 0, std::nullopt);
            Trabajos::compartido().quitar(*d);
        }
        PantallaPrueba::TearDown();
    }

    // A job of a stand-in editor of the design `id`, started now.
    std::shared_ptr<prueba::EditorDoble> trabajo(const std::string& clave, const std::string& id) {
        auto d = std::make_shared<prueba::EditorDoble>(clave, id, "Con agente");
        trabajos.push_back(d);
        Trabajos::compartido().registrar(d);
        Trabajos::compartido().empieza(*d, "Claude", "diseno");
        return d;
    }

    void cerrar() {
        if (ventana) {
            gtk_window_set_child(ventana.get(), nullptr);
            gtk_window_destroy(ventana.get());
            ventana = {};
        }
        pantalla.reset();
    }

    // Shows the screen and waits for the data the page gets once it has
    // said "listo" and the tools are detected (the detection its "listo"
    // asked for ended and its rows read), and for the end of the screen's
    // own refresh and of the sends it brings.
    void mostrar() {
        cerrar();
        const auto refrescos = servicio.registroDe("cuenta").size();
        const auto version = EstadoIAs::compartido().version();
        pantalla = std::make_unique<InicioWeb>(cuenta, nav);
        ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
        gtk_window_set_default_size(ventana.get(), 1000, 640);
        gtk_window_set_child(ventana.get(), pantalla->widget());
        gtk_window_present(ventana.get());
        ASSERT_TRUE(esperarHasta(
            [&] {
                const auto& estado = EstadoIAs::compartido();
                return estado.version() > version && !estado.detectando() && pantalla->modelo().herramientasAlDia() &&
                       ultimos("datos").value("iasListas", false);
            },
            std::chrono::seconds(30)))
            << llamadas();
        ASSERT_TRUE(esperarHasta([&] { return servicio.registroDe("cuenta").size() > refrescos && !cuenta->cargando(); }));
        pagina("return 1;");
    }

    json pagina(const std::string& cuerpo, json args = json::object()) {
        const auto r = esperarTarea(pantalla->vista().llamar(cuerpo, std::move(args)));
        return r && r->ok() ? **r : json("sin respuesta");
    }
    // Every call the page received, oldest first: [[function, argument]...].
    json llamadas() { return pagina("return window.llamadas;"); }
    // The account's changes reach the page from the main loop: a first
    // round trip lets those already scheduled land before the slate is
    // wiped.
    void olvidarLlamadas() {
        pagina("return 1;");
        pagina("window.llamadas = []; return 1;");
    }
    // The arguments of the calls of one function, oldest first.
    std::vector<json> de(const std::string& funcion) {
        std::vector<json> r;
        for (const json& l : llamadas())
            if (l.is_array() && l.at(0) == funcion) r.push_back(l.at(1));
        return r;
    }
    json ultimos(const std::string& funcion) {
        const auto r = de(funcion);
        return r.empty() ? json::object() : r.back();
    }
    // The page posts `mensaje` the way its own script does.
    void enviar(const json& mensaje) { pagina("window.enviar(m); return 1;", {{"m", mensaje}}); }
    // Messages are handled in order: once a later one has been answered,
    // every earlier one has had its effect.
    // (The account panel it opens is not kept.)
    void sincronizar() {
        const auto antes = abiertos.size();
        enviar({{"tipo", "menu"}, {"accion", "panel"}});
        ASSERT_TRUE(esperarHasta([&] { return abiertos.size() > antes; }));
        abiertos.pop_back();
    }
    // The ids of the designs in the page's latest data.
    std::vector<std::string> idsEnLaPagina() {
        std::vector<std::string> r;
        for (const json& d : ultimos("datos").value("disenos", json::array())) r.push_back(d.at("id"));
        return r;
    }

    std::string guardarEnLaCuenta(const std::string& nombre, json extra = json::object()) {
        extra["nombre"] = nombre;
        extra["doc"] = {{"n", nombre}};
        const auto r = servicio.pedirComoAna("POST", "accion=guardar", extra.dump());
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        return json::parse(r.cuerpo).at("diseno").at("id").get<std::string>();
    }

    std::unique_ptr<InicioWeb> pantalla;
    Ref<GtkWindow> ventana;
    std::vector<std::shared_ptr<prueba::EditorDoble>> trabajos;
};

TEST_F(InicioWebTest, AlEstarListaLaPaginaRecibeLosDatosYLuegoLosTrabajos) {
    // A real picture: the address is handed out only for a PNG, JPEG or WebP.
    const std::string foto =
        "data:image/png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    const std::string conFoto = guardarEnLaCuenta("Con foto", {{"miniatura", foto}});
    const std::string sinFoto = guardarEnLaCuenta("Sin foto");
    ASSERT_TRUE(
        cuenta->guardarCopiaLocal(std::nullopt, "Borrador", JSONValor::decodificar(R"({"a":1})").value(), "R1"));
    ASSERT_TRUE(
        cuenta->guardarCopiaLocal(sinFoto, "Sin foto", JSONValor::decodificar(R"({"b":2})").value(), std::nullopt));
    trabajo("k-lista", "d-lista");

    mostrar();
    const json d = ultimos("datos");
    EXPECT_EQ(d.at("cliente"), json({{"nombre", "Ana Pérez"}, {"email", "ana@ana.example"}}));
    EXPECT_EQ(d.at("logo"), "logos/sorvenia.svg");
    EXPECT_EQ(d.at("error"), nullptr);
    EXPECT_EQ(d.at("integraciones"), json::array());
    EXPECT_FALSE(d.contains("actualizacion"));

    std::map<std::string, json> disenos;
    for (const json& e : d.at("disenos")) disenos[e.at("id")] = e;
    ASSERT_EQ(disenos.size(), 2u) << d.at("disenos");
    EXPECT_EQ(disenos[conFoto].at("nombre"), "Con foto");
    // The list came without the picture: its address, which the page loads.
    EXPECT_EQ(disenos[conFoto].at("miniatura"), servicio.base() + "/miniaturas/" + hex(sha256(foto)));
    EXPECT_EQ(disenos[sinFoto].at("miniatura"), "");
    EXPECT_TRUE(prueba::coincideEntero(disenos[sinFoto].at("modificado").get<std::string>(),
                                       R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));

    EXPECT_EQ(d.at("ias"), json::array({{{"id", "claude"}, {"nombre", "Claude Code"}, {"sesion", false}},
                                        {{"id", "codex"}, {"nombre", "Codex"}, {"sesion", true}}}));
    EXPECT_EQ(d.at("ia"), json({{"nombre", "Codex"}, {"logo", "logos/chatgpt.png"}, {"lista", true}}));
    // The list of tools: the two found, gemini not, with how to install it.
    const json herramientas = d.at("herramientas");
    ASSERT_EQ(herramientas.size(), 3u) << herramientas;
    std::vector<json> resumen;
    for (const json& h : herramientas)
        resumen.push_back({h.at("id"), h.at("nombre"), h.at("estado"), h.at("texto"), h.at("sesion")});
    EXPECT_EQ(resumen, (std::vector<json>{{"claude", "Claude Code", "instalada", "Instalada", false},
                                          {"codex", "Codex", "instalada", "Instalada", true},
                                          {"gemini", "Gemini CLI", "noInstalada", "No instalada", false}}));
    EXPECT_NE(herramientas[2].at("instalar").at("orden").get<std::string>().find("@google/gemini-cli"),
              std::string::npos)
        << herramientas[2];
    EXPECT_FALSE(herramientas[0].contains("instalar"));

    std::map<std::string, json> copias;
    for (const json& c : d.at("sinSubir")) copias[c.at("archivo")] = c;
    ASSERT_EQ(copias.size(), 2u) << d.at("sinSubir");
    EXPECT_EQ(copias["nuevo-R1.json"].at("nombre"), "Borrador");
    EXPECT_EQ(copias["nuevo-R1.json"].at("nuevo"), true);
    EXPECT_EQ(copias[sinFoto + ".json"].at("nuevo"), false);
    for (const auto& [archivo, c] : copias) {
        EXPECT_EQ(c.at("abrir"), true);
        EXPECT_TRUE(prueba::coincideEntero(c.at("fecha").get<std::string>(), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")) << c;
    }

    const json lista = Trabajos::compartido().lista();
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(d.at("trabajos"), lista);
    // The jobs follow the data, through their own function too.
    const json todas = llamadas();
    const auto datos = std::find_if(todas.begin(), todas.end(), [](const json& l) {
        return l.at(0) == "datos" && l.at(1).at("iasListas") == true;
    });
    ASSERT_NE(datos, todas.end());
    ASSERT_NE(std::next(datos), todas.end());
    EXPECT_EQ(*std::next(datos), json::array({"trabajos", lista}));
}

TEST_F(InicioWebTest, LaPaginaSigueALaCuentaALasHojasYALosTrabajos) {
    mostrar();
    olvidarLlamadas();

    // Opening a sheet sends nothing; a job change sends only the jobs.
    nav->fijarAjustes(true);
    nav->fijarAgentes(true);
    trabajo("k-cambio", "d-cambio");
    ASSERT_TRUE(esperarHasta([&] { return !de("trabajos").empty(); }));
    EXPECT_EQ(de("trabajos").back().at(0).at("clave"), "k-cambio");
    EXPECT_TRUE(de("datos").empty()) << llamadas();

    // Closing either sheet sends everything again.
    for (const bool agentes : {false, true}) {
        olvidarLlamadas();
        if (agentes) nav->fijarAgentes(false);
        else nav->fijarAjustes(false);
        ASSERT_TRUE(esperarHasta([&] { return !de("datos").empty(); })) << agentes;
    }

    // A new design in the account, once refreshed, reaches the page.
    const std::string id = guardarEnLaCuenta("Llega después");
    olvidarLlamadas();
    lanzar(cuenta->refrescar());
    ASSERT_TRUE(esperarHasta([&] { return idsEnLaPagina() == std::vector<std::string>{id}; })) << llamadas();

    // So does a failed refresh's error.
    servicio.interruptores({{"cuenta", {{"status", 500}}}});
    lanzar(cuenta->refrescar());
    ASSERT_TRUE(esperarHasta([&] { return ultimos("datos").value("error", json()).is_string(); })) << llamadas();
    EXPECT_EQ(ultimos("datos").at("error"), *cuenta->error());
}

TEST_F(InicioWebTest, AbrirNuevoYCrearLlevanAlEditor) {
    mostrar();
    const json recurso = {{"nombre", "logo.png"}, {"src", "data:image/png;base64,AAAA"}};
    const struct {
        json mensaje;
        Pantalla pantalla;
    } casos[] = {
        {{{"tipo", "abrir"}, {"id", "d-1"}}, Pantalla::editor("d-1", std::nullopt)},
        {{{"tipo", "abrir"}}, Pantalla::inicio()},
        {{{"tipo", "abrir"}, {"id", 7}}, Pantalla::inicio()},
        {{{"tipo", "nuevo"}, {"plantilla", "movil"}}, Pantalla::editor(std::nullopt, Plantilla::conId("movil"))},
        {{{"tipo", "nuevo"}, {"plantilla", "no-existe"}}, Pantalla::editor(std::nullopt, Plantilla::web())},
        {{{"tipo", "nuevo"}, {"plantilla", 3}}, Pantalla::editor(std::nullopt, Plantilla::web())},
        {{{"tipo", "nuevo"}}, Pantalla::editor(std::nullopt, Plantilla::web())},
        {{{"tipo", "crear"}, {"plantilla", "presentacion"}, {"ia", "codex"}, {"texto", "Una web de barbería"},
          {"recursos", {recurso}}, {"video", false}},
         Pantalla::editor(std::nullopt, Plantilla::conId("presentacion"))},
        {{{"tipo", "crear"}, {"recursos", {recurso, 5}}}, Pantalla::editor(std::nullopt, Plantilla::web())},
    };
    for (const auto& caso : casos) {
        nav->fijarPantalla(Pantalla::inicio());
        enviar(caso.mensaje);
        sincronizar();
        EXPECT_EQ(nav->pantalla(), caso.pantalla) << caso.mensaje;
    }
    // The last two requests were handed over whole, absent keys as nothing.
    nav->fijarPantalla(Pantalla::inicio());
    enviar(casos[7].mensaje);
    sincronizar();
    EXPECT_EQ(nav->promptPendiente, "Una web de barbería");
    EXPECT_EQ(nav->iaPendiente, "codex");
    EXPECT_EQ(nav->recursosPendientes, std::vector<json>{recurso});
    enviar(casos[8].mensaje);
    sincronizar();
    EXPECT_EQ(nav->promptPendiente, std::nullopt);
    EXPECT_EQ(nav->iaPendiente, std::nullopt);
    EXPECT_TRUE(nav->recursosPendientes.empty());
}

TEST_F(InicioWebTest, UnVideoSinLaIntegracionDeVideoAbreLosAjustes) {
    mostrar();
    nav->promptPendiente = "lo de antes";
    const json pedido = {{"tipo", "crear"}, {"texto", "Un vídeo de mi tienda"}, {"video", true}};
    enviar(pedido);
    ASSERT_TRUE(esperarHasta([&] { return nav->ajustes(); }));
    sincronizar();
    EXPECT_EQ(de("aviso").front(),
              json({{"texto", "Para hacer vídeos activa «Dejar que tu IA cree vídeos» en Ajustes → Integraciones "
                              "(necesitas Node.js 22 o más nuevo)."}}));
    EXPECT_EQ(nav->pantalla(), Pantalla::inicio());
    EXPECT_EQ(nav->promptPendiente, "lo de antes");

    // Turned on elsewhere (the settings sheet): the home page hears of it
    // and is sent its data again, without a sheet closing.
    const auto envios = de("datos").size();
    ASSERT_TRUE(Preferencias::estandar().fijar(Ajustes::videosIA, true));
    ASSERT_TRUE(esperarHasta([&] { return de("datos").size() > envios; })) << llamadas();
    enviar(pedido);
    ASSERT_TRUE(esperarHasta([&] { return nav->pantalla().esEditor(); }));
    EXPECT_EQ(nav->promptPendiente, "Un vídeo de mi tienda");
}

TEST_F(InicioWebTest, BorrarQuitaElDisenoDeLaCuentaYDeLaPagina) {
    const std::string a = guardarEnLaCuenta("Uno");
    const std::string b = guardarEnLaCuenta("Dos");
    mostrar();
    ASSERT_EQ(idsEnLaPagina().size(), 2u);
    enviar({{"tipo", "borrar"}});
    enviar({{"tipo", "borrar"}, {"id", a}});
    ASSERT_TRUE(esperarHasta([&] { return idsEnLaPagina() == std::vector<std::string>{b}; })) << llamadas();
    ASSERT_EQ(servicio.registroDe("borrar").size(), 1u);
    EXPECT_EQ(json::parse(servicio.registroDe("borrar")[0].at("cuerpo").get<std::string>()), json({{"id", a}}));
    EXPECT_EQ(cuenta->disenos().size(), 1u);
    EXPECT_EQ(ultimos("datos").at("error"), nullptr);
}

TEST_F(InicioWebTest, LasCopiasLocalesSeDescartanAbrenYSuben) {
    const std::string id = guardarEnLaCuenta("En la nube");
    const auto doc = JSONValor::decodificar(R"({"local":true})").value();
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "Borrador", doc, "R1"));
    ASSERT_TRUE(cuenta->guardarCopiaLocal(id, "En la nube", doc, std::nullopt));
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "Otro", doc, "R2"));
    mostrar();
    auto archivos = [&] {
        std::vector<std::string> r;
        const json datos = ultimos("datos");
        for (const json& c : datos.at("sinSubir")) r.push_back(c.at("archivo"));
        std::sort(r.begin(), r.end());
        return r;
    };
    ASSERT_EQ(archivos(), (std::vector<std::string>{id + ".json", "nuevo-R1.json", "nuevo-R2.json"})) << llamadas();

    // A name that matches no copy only sends the data again.
    for (const json& mensaje : {json{{"tipo", "descartarCopia"}, {"archivo", "nada.json"}},
                                json{{"tipo", "abrirCopia"}}, json{{"tipo", "subirCopia"}, {"archivo", 1}}}) {
        olvidarLlamadas();
        enviar(mensaje);
        ASSERT_TRUE(esperarHasta([&] { return de("datos").size() == 1; })) << mensaje;
        EXPECT_EQ(archivos().size(), 3u);
    }
    EXPECT_EQ(nav->pantalla(), Pantalla::inicio());
    EXPECT_EQ(servicio.registroDe("guardar").size(), 1u) << "only the test's own save";

    enviar({{"tipo", "descartarCopia"}, {"archivo", "nuevo-R1.json"}});
    ASSERT_TRUE(esperarHasta([&] { return archivos().size() == 2; }));
    EXPECT_FALSE(cuenta->copiaLocal(std::nullopt, "R1"));

    enviar({{"tipo", "abrirCopia"}, {"archivo", id + ".json"}});
    ASSERT_TRUE(esperarHasta([&] { return nav->pantalla() == Pantalla::editor(id, std::nullopt); }));
    ASSERT_TRUE(nav->copiaParaAbrir);
    EXPECT_EQ(nav->copiaParaAbrir->id, id);
    EXPECT_EQ(nav->copiaParaAbrir->doc.cadena(), R"({"local":true})");

    // An upload: the notice first, then the account is refreshed, then the
    // page gets the data.
    auto subir = [&](const std::string& archivo) {
        const auto refrescos = servicio.registroDe("cuenta").size();
        olvidarLlamadas();
        enviar({{"tipo", "subirCopia"}, {"archivo", archivo}});
        const bool hecho = esperarHasta([&] {
            return servicio.registroDe("cuenta").size() > refrescos && !cuenta->cargando() && de("datos").size() > 0;
        });
        EXPECT_TRUE(hecho) << llamadas();
        const json todas = llamadas();
        EXPECT_EQ(todas.at(0).at(0), "aviso") << todas;
        EXPECT_EQ(todas.back().at(0), "trabajos") << todas;
        return todas.at(0).at(1);
    };

    // One the account refuses says why, and the copy stays.
    servicio.interruptores({{"guardar", {{"status", 500}}}});
    EXPECT_EQ(subir("nuevo-R2.json"), json({{"texto", "No se ha podido subir «Otro»: Fallo forzado de «guardar»."}}));
    EXPECT_TRUE(cuenta->copiaLocal(std::nullopt, "R2"));
    EXPECT_EQ(archivos().size(), 2u);

    // One that goes through: the data without the copy and with the new
    // design.
    servicio.interruptores(json::object());
    EXPECT_EQ(subir("nuevo-R2.json"), json({{"texto", "«Otro» subido a tu cuenta."}}));
    EXPECT_EQ(archivos(), std::vector<std::string>{id + ".json"});
    const auto subida = json::parse(servicio.registroDe("guardar").back().at("cuerpo").get<std::string>());
    EXPECT_EQ(subida.at("nombre"), "Otro");
    EXPECT_EQ(subida.at("doc"), json({{"local", true}}));
    EXPECT_EQ(subida.at("cliente_ref"), "R2");
    EXPECT_EQ(idsEnLaPagina().size(), 2u);
}

TEST_F(InicioWebTest, LosTrabajosSeParanQuitanYAbren) {
    mostrar();
    Lanzamiento l;
    l.programa = "/bin/sleep";
    l.argumentos = {"30"};
    auto proceso = Proceso::lanzar(l);
    ASSERT_TRUE(proceso) << proceso.fallo().mensaje;
    const auto agente = trabajo("k-agente", "d-agente");
    agente->proceso = *proceso;
    agente->aparcado_ = true;  // so that its job stays listed once ended

    // Unknown keys and a running job's dismissal do nothing.
    enviar({{"tipo", "pararTrabajo"}, {"clave", "otra"}});
    enviar({{"tipo", "quitarTrabajo"}, {"clave", "k-agente"}});
    enviar({{"tipo", "abrirTrabajo"}, {"clave", "otra"}});
    sincronizar();
    EXPECT_TRUE((*proceso)->enMarcha());
    EXPECT_EQ(Trabajos::compartido().lista().size(), 1u);
    EXPECT_EQ(nav->pantalla(), Pantalla::inicio());

    enviar({{"tipo", "pararTrabajo"}, {"clave", "k-agente"}});
    ASSERT_TRUE(esperarHasta([&] { return !(*proceso)->enMarcha(); }));

    enviar({{"tipo", "abrirTrabajo"}, {"clave", "k-agente"}});
    ASSERT_TRUE(esperarHasta([&] { return nav->pantalla() == Pantalla::editor("d-agente", std::nullopt); }));

    Trabajos::compartido().termina(*agente, 143, std::nullopt);
    olvidarLlamadas();
    enviar({{"tipo", "quitarTrabajo"}, {"clave", "k-agente"}});
    ASSERT_TRUE(esperarHasta([&] { return !de("trabajos").empty() && de("trabajos").back().empty(); })) << llamadas();
    EXPECT_TRUE(Trabajos::compartido().lista().empty());
}

// A home screen that goes in the main loop's turn that made it, or in the
// turn the tools' shared state changed (a second start's "--nuevo" moves the
// window on at once), leaves no work behind on its model: the rows it asked
// for are read for a model that still lives, or not at all. Under
// AddressSanitizer, as the suite runs, a read of the model gone stops the
// program.
TEST_F(InicioWebTest, UnInicioQueSeVaEnSeguidaNoDejaTrabajoSobreSuModelo) {
    mostrar();  // a detection has ended: every change of the tools' state reads the rows again
    ASSERT_TRUE(EstadoIAs::compartido().listas());
    const std::weak_ptr<InicioModelo> primero = pantalla->modelo().weak_from_this();
    EstadoIAs::compartido().anunciar();
    cerrar();
    EXPECT_TRUE(primero.expired()) << "the screen gone still holds its model";
    auto pasajera = std::make_unique<InicioWeb>(cuenta, nav);
    const std::weak_ptr<InicioModelo> segundo = pasajera->modelo().weak_from_this();
    pasajera.reset();
    EXPECT_TRUE(segundo.expired());
    // The turns in which the work asked for would run.
    prueba::dejarCorrer(std::chrono::milliseconds(300));
    mostrar();
    EXPECT_TRUE(pantalla->modelo().herramientasAlDia()) << "a new screen still reads the rows";
}

TEST_F(InicioWebTest, LasIAsLocales) {
    mostrar();
    enviar({{"tipo", "conectarIA"}, {"id", "gemini"}});  // not detected: nothing
    // The stand-in claude's sign-in: its address is opened in the browser;
    // the home page types no code, so the login waits until it is ended
    // (here as when the application quits), and then the tools are
    // detected again.
    enviar({{"tipo", "conectarIA"}, {"id", "claude"}});
    ASSERT_TRUE(esperarHasta([&] { return abiertos.size() == 1; })) << llamadas();
    EXPECT_EQ(abiertos[0], "https://claude.example/oauth/authorize?code=true&state=falso");
    const auto datosAntes = de("datos").size();
    IAsLocales::terminarInicios();
    ASSERT_TRUE(esperarHasta([&] { return de("datos").size() > datosAntes; }, std::chrono::seconds(30))) << llamadas();
    EXPECT_TRUE(ultimos("datos").value("iasListas", false));
    EXPECT_TRUE(de("aviso").empty());
    abiertos.clear();

    // The bridge registered in Claude Code from Ajustes → Agentes: when the
    // sheet closes the list says so, in the sheet's words.
    std::ofstream(std::filesystem::path(std::getenv("HOME")) / ".claude.json")
        << R"({"mcpServers": {"sorvenia-tarvel": {"command": "/x"}}})";
    const auto antesDeLaHoja = de("datos").size();
    nav->fijarAgentes(true);
    nav->fijarAgentes(false);
    ASSERT_TRUE(esperarHasta([&] {
        const auto todos = de("datos");
        return todos.size() > antesDeLaHoja + 1;
    })) << llamadas();
    EXPECT_EQ(ultimos("datos").at("herramientas").at(0).at("texto"), "Conectada a Sorvenia");
    EXPECT_EQ(ultimos("datos").at("herramientas").at(1).at("texto"), "Instalada");
    std::filesystem::remove(std::filesystem::path(std::getenv("HOME")) / ".claude.json");

    // «Instalar» opens no web page: the help is on the page itself. After
    // installing from a terminal, «Buscar de nuevo» detects the tools again
    // and the list shows the new one.
    std::filesystem::create_symlink(prueba::apoyoBin("gemini"), prueba::raizAislada() / "path-login" / "gemini");
    const auto antes = de("datos").size();
    enviar({{"tipo", "buscarIAs"}});
    ASSERT_TRUE(esperarHasta([&] { return de("datos").size() > antes; }, std::chrono::seconds(30))) << llamadas();
    EXPECT_EQ(ultimos("datos").at("herramientas").at(2).at("texto"), "Instalada");
    std::filesystem::remove(prueba::raizAislada() / "path-login" / "gemini");
    sincronizar();
    EXPECT_TRUE(abiertos.empty()) << abiertos.front();
}

TEST_F(InicioWebTest, ElMenuDeLaCuenta) {
    mostrar();
    const std::string bienvenida = guardarEnLaCuenta("Bienvenido a Sorvenia Code");
    lanzar(cuenta->refrescar());
    ASSERT_TRUE(esperarHasta([&] { return cuenta->disenos().size() == 1 && !cuenta->cargando(); }));
    const auto refrescos = servicio.registroDe("cuenta").size();

    const struct {
        const char* accion;
        std::function<bool()> hecho;
    } casos[] = {
        {"agentes", [&] { return nav->agentes(); }},
        {"ajustes", [&] { return nav->ajustes(); }},
        {"servidores", [&] { return nav->pantalla() == Pantalla::servidores(); }},
        {"agencia", [&] { return nav->pantalla() == Pantalla::agencia(); }},
        {"tutorial", [&] { return nav->pantalla() == Pantalla::editor(bienvenida, Plantilla::bienvenida()); }},
        {"panel", [&] { return abiertos == std::vector<std::string>{servicio.base() + "/panel/"}; }},
        {"tienda", [&] { return TiendaVentana::actual() && TiendaVentana::actual()->seccion() == "mio"; }},
        {"refrescar", [&] { return servicio.registroDe("cuenta").size() == refrescos + 1 && !cuenta->cargando(); }},
    };
    for (const auto& caso : casos) {
        enviar({{"tipo", "menu"}, {"accion", caso.accion}});
        EXPECT_TRUE(esperarHasta(caso.hecho)) << caso.accion;
    }
    if (const auto tienda = TiendaVentana::actual()) tienda->cerrar();

    // Unknown or missing actions do nothing.
    nav->fijarPantalla(Pantalla::inicio());
    enviar({{"tipo", "menu"}, {"accion", "otra"}});
    enviar({{"tipo", "menu"}});
    enviar({{"tipo", "menu"}, {"accion", true}});
    sincronizar();
    EXPECT_EQ(nav->pantalla(), Pantalla::inicio());
    EXPECT_EQ(abiertos.size(), 1u);

    enviar({{"tipo", "menu"}, {"accion", "desconectar"}});
    ASSERT_TRUE(esperarHasta([&] { return !cuenta->cliente() && !servicio.registroDe("desconectar").empty(); }));
    EXPECT_FALSE(claveGuardada());
}

TEST_F(InicioWebTest, LosMensajesMalFormadosSeIgnoran) {
    mostrar();
    olvidarLlamadas();
    pagina(R"(
        const marco = document.createElement('iframe');
        marco.srcdoc = "<script>document.dispatchEvent(new CustomEvent('sorvenia-mensaje', " +
                       "{detail: JSON.stringify({tipo: 'menu', accion: 'agencia'})}));<\/script>";
        document.body.appendChild(marco);
        await new Promise(r => marco.onload = r);
        for (const m of [{tipo: 5}, {otro: 'listo'}, {tipo: 'Abrir', id: 'x'}, {tipo: 'descargarActualizacion'},
                         [1, 2], 'listo', null])
            document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify(m)}));
        document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: {tipo: 'listo'}}));
        return 1;
    )");
    // Without the account the model does nothing either.
    pantalla->modelo().fijarCuenta({});
    enviar({{"tipo", "menu"}, {"accion", "servidores"}});
    pantalla->modelo().fijarCuenta(cuenta);
    sincronizar();
    // A "listo" taken by mistake would send the data once the tools are
    // detected again: give it the time.
    prueba::dejarCorrer(std::chrono::milliseconds(1500));
    EXPECT_EQ(nav->pantalla(), Pantalla::inicio());
    EXPECT_TRUE(de("aviso").empty()) << llamadas();
    EXPECT_TRUE(de("datos").empty()) << llamadas();
}

// The welcome design opens once, for a customer with no design after a
// refresh that worked.
TEST_F(InicioWebTest, LaBienvenidaSeAbreUnaVezSinDisenos) {
    ASSERT_TRUE(Preferencias::estandar().quitar("bienvenidaCreada"));
    mostrar();
    ASSERT_TRUE(esperarHasta([&] { return nav->pantalla().esEditor(); }));
    EXPECT_EQ(nav->pantalla(), Pantalla::editor(std::nullopt, Plantilla::bienvenida()));
    EXPECT_TRUE(Preferencias::estandar().booleano("bienvenidaCreada"));

    // The next visit stays home, with the list still empty.
    nav->fijarPantalla(Pantalla::inicio());
    mostrar();
    sincronizar();
    EXPECT_EQ(nav->pantalla(), Pantalla::inicio());
}

TEST_F(InicioWebTest, SinBienvenidaTrasUnRefrescoFallidoOConDisenos) {
    ASSERT_TRUE(Preferencias::estandar().quitar("bienvenidaCreada"));
    for (const bool conDiseno : {false, true}) {
        if (conDiseno) {
            servicio.interruptores(json::object());
            guardarEnLaCuenta("Ya tengo uno");
        } else {
            servicio.interruptores({{"cuenta", {{"status", 500}}}});
        }
        mostrar();
        sincronizar();
        EXPECT_EQ(nav->pantalla(), Pantalla::inicio()) << conDiseno;
        EXPECT_FALSE(Preferencias::estandar().existe("bienvenidaCreada")) << conDiseno;
    }
}

}  // namespace
}  // namespace sorvenia

namespace sorvenia {
namespace {

// A newer build published on the account site is offered on the home
// screen, and the offer opens its package.
TEST_F(InicioWebTest, LaOfertaDeUnaVersionNueva) {
    Actualizacion::detalle::olvidar();
    const std::string fichero = "SorveniaCode-9.9-" + std::to_string(Actualizacion::compilacionInstalada() + 1) + ".tar.gz";
    const auto carpeta = servicio.datos() / "descargas/sorvenia-code-linux";
    std::filesystem::create_directories(carpeta);
    std::ofstream(carpeta / "ultima.json")
        << json({{"build", Actualizacion::compilacionInstalada() + 1}, {"version", "9.9"}, {"fichero", fichero}});

    mostrar();
    ASSERT_TRUE(esperarHasta([&] { return ultimos("datos").value("actualizacion", json()) == json({{"version", "9.9"}}); }));
    enviar({{"tipo", "descargarActualizacion"}});
    EXPECT_TRUE(esperarHasta([&] {
        return abiertos == std::vector<std::string>{servicio.base() + "/descargas/sorvenia-code-linux/" + fichero};
    }));
    Actualizacion::detalle::olvidar();
}

}  // namespace
}  // namespace sorvenia
