// The editor in the test build, end to end: a signed-in customer starts the
// application with "--nuevo" or "--abrir" (or starts it again with them while
// its window is open), the design comes from the local account service into
// the real editor page, and what the page shows is read through the test
// channel. The screenshots stay in build/capturas/.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app_e2e.h"
#include "cliente_mcp.h"
#include "diseno_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

constexpr const char* idDiseno = "00112233445566aa";
// The same id with its last letter mistyped, and what the window says of it.
constexpr const char* idEquivocado = "00112233445566ab";
const std::string avisoEquivocado =
    "No hay ningún diseño con el identificador «00112233445566ab» en tu cuenta. Comprueba que está bien escrito.";

// True when `texto` is in a design the account stores or in a local copy
// of unsent changes.
bool guardadoEnAlgunSitio(const fs::path& raiz, const std::string& texto) {
    const auto contiene = [&](const fs::path& archivo) {
        return prueba::leer(archivo).value_or("").find(texto) != std::string::npos;
    };
    std::error_code error;
    for (fs::directory_iterator i(raiz / "cuenta-local/clientes/1/disenos", error), fin; !error && i != fin;
         i.increment(error))
        if (contiene(i->path())) return true;
    for (fs::recursive_directory_iterator i(raiz / "home", error), fin; !error && i != fin; i.increment(error))
        if (i->path().parent_path().filename() == "sin-subir" && contiene(i->path())) return true;
    return false;
}

class EditorE2E : public prueba::AppE2E {
protected:
    // The two-mesa design of the editor tests, stored in the account.
    void guardarBarberia(int version, const std::string& modificado) {
        guardarDiseno({{"id", idDiseno},
                       {"nombre", "Barbería Ercilla"},
                       {"version", version},
                       {"creado", "2026-12-01 10:00:00"},
                       {"modificado", modificado},
                       {"doc", prueba::disenoGuardado()}});
    }
    // Waits until the page has the design: its canvas is not empty.
    bool cargado(const std::string& mesa) {
        return esperarQue([&] { return herramienta("ver_tarvel").find(mesa) != std::string::npos; }, 40s);
    }
    // An outside AI client on the installed bridge, initialised.
    std::unique_ptr<prueba::ClienteMCP> clienteMCP() {
        const fs::path puente = raiz_ / "home/.sorvenia-tarvel/bin/tarvel";
        EXPECT_TRUE(esperarQue([&] { return fs::exists(raiz_ / "home/.local/share/SorveniaTarvel/mcp.json"); }));
        auto mcp = std::make_unique<prueba::ClienteMCP>(puente.string(), entorno_);
        const auto inicio = mcp->pedir("initialize", {{"protocolVersion", "2025-06-18"},
                                                      {"capabilities", json::object()},
                                                      {"clientInfo", {{"name", "claude-code"}, {"version", "1.0"}}}});
        EXPECT_TRUE(inicio && inicio->contains("result")) << (inicio ? inicio->dump() : "sin respuesta");
        return mcp;
    }
    // The signed-in customer's design, with a file where the local copies'
    // folder goes (which stops root too) and an account that refuses every
    // save; gives that file's path.
    fs::path sinCopiaNiCuenta() {
        entrarComoCliente();
        guardarBarberia(1, "2026-12-01 10:00:00");
        const fs::path sinSubir = raiz_ / "home/.local/share/SorveniaTarvel" / prueba::idPruebas / "sin-subir";
        fs::create_directories(sinSubir.parent_path());
        std::ofstream(sinSubir) << "un archivo donde va la carpeta";
        arrancarCuentaLocal({"--fallar", "guardar=500"});
        return sinSubir;
    }
    // The account's service ends abruptly (a request it held never lands)
    // and starts again plainly, and the design opens again: the recovery
    // question is asked and answered «Recuperar».
    void recuperarAlVolver() {
        cuentaLocal_->senal(SIGKILL);
        ASSERT_TRUE(cuentaLocal_->esperar(10s).has_value());
        arrancarCuentaLocal();
        fs::remove(canal_ / "boton.hecho");
        arrancarAplicacion({"--abrir", idDiseno});
        std::ofstream(canal_ / "boton.pulsar") << "Recuperar";
        ASSERT_TRUE(esperarQue([&] { return fs::exists(canal_ / "boton.hecho"); }, 40s)) << "no recovery question";
        EXPECT_NE(
            prueba::leer(canal_ / "boton.hecho").value_or("").find("Hay cambios de este ordenador que no se subieron"),
            std::string::npos);
    }
    // What the notices of the page `web` say (comun/avisos.js), "" without any.
    std::string avisos(const std::string& web) {
        const json r = valor("const a = document.getElementById('avisos'); return a ? a.textContent : '';", web);
        return r.is_string() ? r.get<std::string>() : "";
    }
    std::string texto(const std::string& id) {
        const json r = valor("const e = document.getElementById(" + json(id).dump() + "); return e ? e.textContent : null;",
                             "editor");
        return r.is_string() ? r.get<std::string>() : "";
    }
    // Notes every save state the page shows from now on. The autosave
    // uploads 1.5 s after a change, so on a busy machine «cambios sin
    // guardar» can come and go between two looks of the test.
    void anotarEstadosDeGuardado() {
        valor(
            "window.__guardados = []; new MutationObserver((cambios) => { for (const c of cambios) {"
            " if (c.type === 'characterData') window.__guardados.push(c.target.data);"
            " for (const n of c.addedNodes) window.__guardados.push(n.textContent); } })"
            ".observe(document.getElementById('guardado'), {childList: true, characterData: true, subtree: true});"
            " return 1;",
            "editor");
    }
    bool seHaMostrado(const std::string& estado) {
        return valor("return (window.__guardados || []).includes(" + json(estado).dump() + ");", "editor") == true;
    }
};

TEST_F(EditorE2E, NuevoAbreUnDisenoDeLaPlantilla) {
    entrarComoCliente();
    arrancarCuentaLocal();
    arrancarAplicacion({"--nuevo", "movil"});
    ASSERT_TRUE(cargado("«Móvil» · 390 × 844")) << herramienta("ver_tarvel");
    EXPECT_EQ(texto("nombre"), "Sin título");
    EXPECT_TRUE(capturar("ventana", "editor-nuevo.png", "editor"));
}

// A new design lists the account's VPS in «Publicar» as soon as it opens,
// without a purchase to refresh the account; the account names its hostings
// only with a design it stores, so the hosting follows the first upload.
TEST_F(EditorE2E, UnDisenoNuevoOfreceDondePublicarloSinComprarNada) {
    entrarComoCliente();
    // The customer also has a VPS.
    const fs::path cuentas = raiz_ / "cuenta-local/cuentas.json";
    json registro = json::parse(prueba::leer(cuentas).value_or("{}"));
    registro["clientes"][0]["vps"] = json::array({{{"id", 1}, {"nombre", "vps-pruebas"}, {"ip", "192.0.2.10"}, {"so", "Debian 12"}}});
    std::ofstream(cuentas) << registro;
    arrancarCuentaLocal();
    arrancarAplicacion({"--nuevo", "movil"});
    ASSERT_TRUE(cargado("«Móvil» · 390 × 844")) << herramienta("ver_tarvel");
    // The publish menu's entries, read with the menu open, which is closed again.
    const auto publicar = [&] {
        const json t = valor("document.getElementById('publicar-boton').click();"
                             "const t = document.getElementById('publicar-menu').innerText;"
                             "document.getElementById('publicar-boton').click(); return t;",
                             "editor");
        return t.is_string() ? t.get<std::string>() : std::string();
    };
    EXPECT_TRUE(esperarQue([&] { return publicar().find("En tu VPS vps-pruebas") != std::string::npos; }))
        << publicar();

    EXPECT_FALSE(herramienta("crear_mesa", {{"nombre", "Contacto"}, {"ancho", 390}, {"alto", 844}}).empty());
    EXPECT_TRUE(esperarQue([&] { return publicar().find("En mi-web.example") != std::string::npos; })) << publicar();
    EXPECT_NE(publicar().find("En tu VPS vps-pruebas"), std::string::npos) << publicar();
}

TEST_F(EditorE2E, AbrirTraeElDisenoSusChatsYDondePublicarlo) {
    entrarComoCliente();
    guardarBarberia(3, "2026-12-02 11:30:00");
    const fs::path chats = raiz_ / "home/.local/share/SorveniaTarvel/chats";
    fs::create_directories(chats);
    std::ofstream(chats / (std::string(idDiseno) + ".json"))
        << json::array({{{"id", "c1"}, {"titulo", "Landing de la barbería"}, {"mensajes", json::array()}}});
    arrancarCuentaLocal();
    arrancarAplicacion({"--abrir", idDiseno});

    ASSERT_TRUE(cargado("m2 «Contacto» · 390 × 844")) << herramienta("ver_tarvel");
    EXPECT_NE(herramienta("ver_tarvel").find("m1 «Inicio»"), std::string::npos);
    EXPECT_EQ(texto("nombre"), "Barbería Ercilla");
    EXPECT_NE(texto("chat-lista").find("Landing de la barbería"), std::string::npos) << texto("chat-lista");
    EXPECT_TRUE(capturar("ventana", "editor-dos-mesas.png", "editor"));

    // The account's hosting is offered as a place to publish.
    valor("document.getElementById('publicar-boton').click(); return 1;", "editor");
    EXPECT_TRUE(esperarQue([&] {
        return valor("return document.body.innerText.includes('En mi-web.example');", "editor") == true;
    }));

    // A change made in the page reaches the application, which answers with
    // the save state.
    anotarEstadosDeGuardado();
    EXPECT_EQ(herramienta("texto", {{"id", "titulo"}, {"texto", "Cortes a navaja"}}).empty(), false);
    EXPECT_TRUE(esperarQue([&] { return seHaMostrado("cambios sin guardar"); })) << texto("guardado");
}

// Started again while its window is open, the program has that window do
// what the arguments ask, as a first start would, and ends: a new design of
// a page size, then, with that one changed, another new one (the changed one
// is kept as any design the editor leaves), then a design of the account.
// An id the account does not hold leaves that design on screen, and its page
// says so among its notices. What cannot be carried out is
// refused as a start with no window refuses it, with the same sentence and
// status; what needs no window is answered on the console; and a window too
// busy to answer is not waited for: the start says so and ends. None of
// those changes the window.
TEST_F(EditorE2E, OtroArranqueLoHaceLaVentanaAbierta) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal();
    const auto sinVentana = arrancarOtraVez({"--nuevo", "nada"});
    EXPECT_EQ(sinVentana.estado, 2);
    EXPECT_EQ(sinVentana.errores,
              "No hay ninguna plantilla «nada». Las plantillas son: web, webmovil, escritorio, tableta, movil, redes, "
              "presentacion, aplicacion, appmovil.\n");
    arrancarAplicacion({}, (raiz_ / "errores-app.txt").string());
    ASSERT_TRUE(esperarQue([&] { return !valor("return 1;", "inicio").is_null(); }, 30s)) << "no home screen";

    const auto nuevo = arrancarOtraVez({"--nuevo", "movil"});
    EXPECT_EQ(nuevo.estado, 0) << nuevo.errores;
    EXPECT_EQ(nuevo.salida + nuevo.errores, "");
    ASSERT_TRUE(cargado("«Móvil» · 390 × 844")) << herramienta("ver_tarvel");
    EXPECT_EQ(texto("nombre"), "Sin título");
    EXPECT_TRUE(capturar("ventana", "otro-arranque-nuevo.png", "editor"));

    EXPECT_FALSE(herramienta("crear_mesa", {{"nombre", "Precios"}, {"ancho", 390}, {"alto", 844}}).empty());
    ASSERT_TRUE(cargado("«Precios»")) << herramienta("ver_tarvel");
    const auto otroNuevo = arrancarOtraVez({"--nuevo", "movil"});
    EXPECT_EQ(otroNuevo.estado, 0) << otroNuevo.errores;
    EXPECT_EQ(otroNuevo.salida + otroNuevo.errores, "");
    const auto otroEnPantalla = [&] {
        const std::string visto = herramienta("ver_tarvel");
        return visto.find("«Móvil» · 390 × 844") != std::string::npos && visto.find("«Precios»") == std::string::npos;
    };
    EXPECT_TRUE(esperarQue(otroEnPantalla, 40s))
        << "the changed design is still on screen: " << herramienta("ver_tarvel");
    EXPECT_EQ(texto("nombre"), "Sin título");
    EXPECT_TRUE(esperarQue([&] { return guardadoEnAlgunSitio(raiz_, "Precios"); }, 40s))
        << "the design left behind was lost";
    EXPECT_TRUE(capturar("ventana", "otro-arranque-otro-nuevo.png", "editor"));

    const auto abrir = arrancarOtraVez({"--abrir", idDiseno});
    EXPECT_EQ(abrir.estado, 0) << abrir.errores;
    ASSERT_TRUE(cargado("m2 «Contacto» · 390 × 844")) << herramienta("ver_tarvel");
    EXPECT_TRUE(esperarQue([&] { return texto("nombre") == "Barbería Ercilla"; })) << texto("nombre");
    EXPECT_TRUE(capturar("ventana", "otro-arranque-abrir.png", "editor"));

    const auto equivocado = arrancarOtraVez({"--abrir", idEquivocado});
    EXPECT_EQ(equivocado.estado, 0) << equivocado.errores;
    EXPECT_EQ(equivocado.salida + equivocado.errores, "");
    EXPECT_TRUE(esperarQue([&] { return avisos("editor").find(avisoEquivocado) != std::string::npos; }, 30s))
        << "notices: " << avisos("editor");
    EXPECT_EQ(texto("nombre"), "Barbería Ercilla");
    EXPECT_NE(herramienta("ver_tarvel").find("m2 «Contacto» · 390 × 844"), std::string::npos)
        << herramienta("ver_tarvel");
    EXPECT_TRUE(capturar("ventana", "otro-arranque-abrir-equivocado.png", "editor"));

    const struct {
        std::vector<std::string> argumentos;
        int estado;
        std::string salida, errores;
    } sinCambios[] = {
        {{"--nuevo", "nada"}, 2, "", sinVentana.errores},
        {{"--abrir"},
         2,
         "",
         "Falta el identificador del diseño: escribe «--abrir» seguido del identificador de un diseño de tu "
         "cuenta.\n"},
        {{"--nuevo", "web", "--help"}, 0, "Uso: sorvenia-tarvel [opción]\n", ""},
    };
    for (const auto& caso : sinCambios) {
        SCOPED_TRACE(testing::PrintToString(caso.argumentos));
        const auto otro = arrancarOtraVez(caso.argumentos);
        EXPECT_EQ(otro.estado, caso.estado);
        EXPECT_TRUE(otro.salida.starts_with(caso.salida)) << otro.salida;
        EXPECT_EQ(otro.errores, caso.errores);
    }
    // Stopped, the window cannot answer: with the start's own limit made
    // small (1 s), it gives up and says why.
    app_->senal(SIGSTOP);
    const auto ocupada = arrancarOtraVez({"--nuevo", "movil"}, {{"SORVENIA_ESPERA_FACTOR", "0.1"}});
    app_->senal(SIGCONT);
    EXPECT_EQ(ocupada.estado, 1);
    EXPECT_EQ(ocupada.errores,
              "Sorvenia Code no ha contestado en 1 s: si ya estaba abierto, está ocupado y no ha recibido la orden. "
              "Vuelve a intentarlo en un momento.\n");

    EXPECT_NE(herramienta("ver_tarvel").find("m2 «Contacto» · 390 × 844"), std::string::npos)
        << herramienta("ver_tarvel");
    EXPECT_EQ(texto("nombre"), "Barbería Ercilla");
}

// Asked to end right after a change, the application first uploads it.
// What is checked is the upload, not the application's limits for it (for
// an upload the autosave has already started, and for the whole), which a
// busy machine can outrun: it then keeps the change as a local copy, as the
// next test checks. Those limits are made ten times the test's, and the
// test waits past them.
TEST_F(EditorE2E, AlTerminarSeGuardaElUltimoCambio) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal();
    escalarEsperasApp(10);
    arrancarAplicacion({"--abrir", idDiseno}, (raiz_ / "errores-app.txt").string());
    ASSERT_TRUE(cargado("m2 «Contacto»"));
    const std::string cambio = "Último cambio antes de salir";
    anotarEstadosDeGuardado();
    EXPECT_FALSE(herramienta("texto", {{"id", "titulo"}, {"texto", cambio}}).empty());
    // The application has the change: its upload may not have started, may
    // be under way, or (on a busy machine) may have ended already.
    ASSERT_TRUE(esperarQue([&] { return seHaMostrado("cambios sin guardar"); })) << texto("guardado");
    app_->senal(SIGTERM);
    EXPECT_TRUE(app_->esperar(60s).has_value()) << "la aplicación no ha terminado";
    const json guardado =
        json::parse(prueba::leer(raiz_ / "cuenta-local/clientes/1/disenos" / (std::string(idDiseno) + ".json")).value_or("{}"));
    EXPECT_NE(guardado.value("doc", json()).dump().find(cambio), std::string::npos)
        << (guardadoEnAlgunSitio(raiz_, cambio) ? "kept only as a local copy" : "kept nowhere");
    EXPECT_EQ(guardado.value("version", 0), 2);
}

// The page holds a change for a moment before handing it over. A request
// to end that comes at once (SIGTERM takes the road of Control+Q and of
// closing the window) still finds it: it is uploaded, or kept as a copy.
TEST_F(EditorE2E, AlTerminarEnseguidaNoSePierdeElCambioDeLaPagina) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal();
    for (const auto pausa : {0ms, 100ms}) {
        SCOPED_TRACE(std::to_string(pausa.count()) + " ms");
        arrancarAplicacion({"--abrir", idDiseno});
        ASSERT_TRUE(cargado("m2 «Contacto»"));
        const std::string cambio = "Cambio " + std::to_string(pausa.count()) + " ms antes de salir";
        ASSERT_FALSE(herramienta("texto", {{"id", "titulo"}, {"texto", cambio}}).empty());
        std::this_thread::sleep_for(pausa);
        app_->senal(SIGTERM);
        ASSERT_TRUE(app_->esperar(15s).has_value()) << "la aplicación no ha terminado";
        EXPECT_TRUE(guardadoEnAlgunSitio(raiz_, cambio));
    }
}

// The local copies' folder cannot be made (a file stands where it goes,
// which stops root too) and the account answers every save with an error:
// the user is told at once, and a request to end neither exits cleanly nor
// drops the change: it goes to the last folder and the standard error names
// it.
TEST_F(EditorE2E, SinCopiaNiCuentaElCambioNoSePierdeEnSilencio) {
    const fs::path sinSubir = sinCopiaNiCuenta();
    const fs::path errores = raiz_ / "errores-app.txt";
    arrancarAplicacion({"--abrir", idDiseno}, errores.string());
    ASSERT_TRUE(cargado("m2 «Contacto»"));
    const std::string cambio = "Cambio que ningún disco acepta";
    ASSERT_FALSE(herramienta("texto", {{"id", "titulo"}, {"texto", cambio}}).empty());

    const auto avisos = [&] { return texto("avisos"); };
    EXPECT_TRUE(esperarQue([&] {
        return avisos().find("No se ha podido guardar una copia en este ordenador") != std::string::npos;
    })) << avisos();
    EXPECT_NE(avisos().find("hay un archivo donde debería haber una carpeta"), std::string::npos) << avisos();
    EXPECT_TRUE(capturar("ventana", "editor-sin-copia.png", "editor"));

    app_->senal(SIGTERM);
    const auto estado = app_->esperar(30s);
    ASSERT_TRUE(estado.has_value()) << "la aplicación no ha terminado";
    EXPECT_NE(*estado, 0) << "a quit that saved nothing must not look clean";
    const std::string informe = prueba::leer(errores).value_or("");
    EXPECT_NE(informe.find("Los cambios de «Barbería Ercilla» no se han podido guardar"), std::string::npos) << informe;
    const fs::path ultima =
        raiz_ / "cache/SorveniaTarvel" / prueba::idPruebas / "sin-subir" / (std::string(idDiseno) + ".json");
    EXPECT_NE(informe.find(ultima.string()), std::string::npos) << informe;
    EXPECT_NE(prueba::leer(ultima).value_or("").find(cambio), std::string::npos);
    EXPECT_EQ(prueba::leer(sinSubir).value_or(""), "un archivo donde va la carpeta");

    // Opened again once the disk and the account take saves, the design
    // offers the change left at quit back, as any local copy, and taking
    // it back uploads it and removes that copy.
    fs::remove(sinSubir);
    ASSERT_NO_FATAL_FAILURE(recuperarAlVolver());
    const fs::path enLaCuenta = raiz_ / "cuenta-local/clientes/1/disenos" / (std::string(idDiseno) + ".json");
    EXPECT_TRUE(
        esperarQue([&] { return prueba::leer(enLaCuenta).value_or("").find(cambio) != std::string::npos; }, 40s))
        << "the change taken back reaches the account";
    EXPECT_TRUE(esperarQue([&] { return !fs::exists(ultima); })) << "the copy left at quit is gone once uploaded";
}

// The same change held nowhere but in memory, and the user quits (the
// "salir" action of Control+Q and of the menu, asked for over D-Bus): the
// application asks instead of quitting. Staying keeps it running. Quitting
// anyway, chosen in the same question, ends it; a request to end that comes
// while the question is open ends it as a request to end does, with the
// change left in the last folder and an error status.
TEST_F(EditorE2E, SalirConElCambioSoloEnMemoriaPregunta) {
    const fs::path sinSubir = sinCopiaNiCuenta();

    const auto salir = [&] {
        prueba::Proceso gdbus(
            "/usr/bin/gdbus",
            {"call", "--session", "--dest", prueba::idPruebas, "--object-path", "/es/sorvenia/tarvel/pruebas",
             "--method", "org.gtk.Actions.Activate", "salir", "[]", "{}"},
            entorno_);
        return gdbus.esperar(10s) == 0;
    };
    const auto responder = [&](const std::string& boton) {
        fs::remove(canal_ / "boton.hecho");
        std::ofstream(canal_ / "boton.pulsar") << boton;
        return esperarQue([&] { return fs::exists(canal_ / "boton.hecho"); }, 30s);
    };
    struct Final {
        const char* que;
        bool senal;  // SIGTERM while the question is open, instead of an answer
        int estado;
    };
    for (const Final f : {Final{"quitting anyway", false, 0}, Final{"a request to end while asked", true, 1}}) {
        SCOPED_TRACE(f.que);
        const fs::path errores = raiz_ / "errores-app.txt";
        arrancarAplicacion({"--abrir", idDiseno}, errores.string());
        ASSERT_TRUE(cargado("m2 «Contacto»"));
        ASSERT_FALSE(
            herramienta("texto", {{"id", "titulo"}, {"texto", std::string("Cambio sin sitio: ") + f.que}}).empty());
        ASSERT_TRUE(
            esperarQue([&] { return texto("avisos").find("No se ha podido guardar una copia") != std::string::npos; }));

        ASSERT_TRUE(salir());
        ASSERT_TRUE(responder("Seguir en Sorvenia Code")) << "no question before quitting";
        const std::string pregunta = prueba::leer(canal_ / "boton.hecho").value_or("");
        EXPECT_NE(pregunta.find("Hay cambios que no se han guardado en ningún sitio"), std::string::npos) << pregunta;
        EXPECT_NE(pregunta.find("«Barbería Ercilla»"), std::string::npos) << pregunta;
        EXPECT_FALSE(app_->esperar(3s).has_value()) << "staying keeps the application running";

        ASSERT_TRUE(salir());
        if (f.senal) {
            ASSERT_TRUE(responder("?")) << "the question is asked again";
            app_->senal(SIGTERM);
        } else {
            ASSERT_TRUE(responder("Salir y perder los cambios"));
        }
        EXPECT_EQ(app_->esperar(20s), std::optional<int>(f.estado));
        const std::string informe = prueba::leer(errores).value_or("");
        EXPECT_EQ(informe.find("Los cambios de «Barbería Ercilla» no se han podido guardar") != std::string::npos,
                  f.senal)
            << informe;
    }
}

// The account holds the save request without answering and the application
// is killed outright in the middle: the change was on disk from the start
// of the upload, so the next opening offers it back, and taking it back
// uploads it.
TEST_F(EditorE2E, MatadaDuranteUnaSubidaLentaElCambioSeOfreceAlVolver) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal({"--colgar", "guardar=120"});
    arrancarAplicacion({"--abrir", idDiseno});
    ASSERT_TRUE(cargado("m2 «Contacto»"));
    const std::string cambio = "Cambio de una subida que no acaba";
    ASSERT_FALSE(herramienta("texto", {{"id", "titulo"}, {"texto", cambio}}).empty());
    ASSERT_TRUE(esperarQue([&] { return texto("guardado") == "guardando…"; })) << texto("guardado");
    std::this_thread::sleep_for(500ms);
    app_->senal(SIGKILL);
    ASSERT_TRUE(app_->esperar(10s).has_value());
    const fs::path enLaCuenta = raiz_ / "cuenta-local/clientes/1/disenos" / (std::string(idDiseno) + ".json");
    ASSERT_EQ(prueba::leer(enLaCuenta).value_or("").find(cambio), std::string::npos) << "the upload never landed";
    const fs::path copia = raiz_ / "home/.local/share/SorveniaTarvel" / prueba::idPruebas / "sin-subir" /
                           (std::string(idDiseno) + ".json");
    EXPECT_NE(prueba::leer(copia).value_or("").find(cambio), std::string::npos) << "the change is on disk";

    // The held request must never land: the service goes as abruptly.
    ASSERT_NO_FATAL_FAILURE(recuperarAlVolver());
    EXPECT_TRUE(
        esperarQue([&] { return prueba::leer(enLaCuenta).value_or("").find(cambio) != std::string::npos; }, 40s))
        << "the change taken back reaches the account";
}

// The back control as a user sees it: its words, its title, its size, its
// colours, its letters and its chevron; null when the page shows none.
constexpr const char* aspectoVolver = R"(
  const b = document.getElementById('volver');
  if (!b || !b.getClientRects().length) return null;
  const c = getComputedStyle(b), r = b.getBoundingClientRect(), i = b.querySelector('svg');
  const icono = i ? i.getBoundingClientRect() : null;
  return {texto: b.textContent.trim(), titulo: b.title, alto: Math.round(r.height), fondo: c.backgroundColor,
          borde: [c.borderTopWidth, c.borderTopStyle, c.borderTopColor].join(' '), color: c.color,
          letra: [c.fontFamily, c.fontSize, c.fontWeight].join(' '), esquina: c.borderTopLeftRadius,
          relleno: [c.paddingLeft, c.paddingRight].join(' '),
          icono: icono ? [Math.round(icono.width), Math.round(icono.height), getComputedStyle(i).stroke] : null};)";

// Signed in, the window opens on the home screen with the account's designs;
// a design opens in the editor, and the editor's back button returns home.
// The editor, the agency and the servers screen have one and the same back
// control, and each leads home.
TEST_F(EditorE2E, DeInicioAlEditorYVuelta) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal();
    arrancarAplicacion();
    const std::string tarjeta = std::string("document.querySelector('article.diseno[data-id=\"") + idDiseno + "\"]')";
    ASSERT_TRUE(esperarQue([&] {
        return valor("const t = " + tarjeta + "; return t ? t.querySelector('.diseno-nombre').textContent : null;",
                     "inicio") == "Barbería Ercilla";
    }, 30s)) << "el inicio no muestra el diseño";
    EXPECT_TRUE(capturar("ventana", "inicio-ventana.png", "inicio"));

    valor(tarjeta + ".querySelector('.diseno-abrir').click(); return 1;", "inicio");
    ASSERT_TRUE(cargado("m2 «Contacto»"));
    EXPECT_EQ(texto("nombre"), "Barbería Ercilla");

    const json volverEditor = valor(aspectoVolver, "editor");
    ASSERT_TRUE(volverEditor.is_object()) << volverEditor;
    EXPECT_EQ(volverEditor["texto"], "Tus diseños");
    EXPECT_EQ(volverEditor["titulo"], "Volver a tus diseños");
    EXPECT_FALSE(volverEditor["icono"].is_null());
    EXPECT_TRUE(capturar("ventana", "volver-editor.png", "editor"));

    valor("document.getElementById('volver').click(); return 1;", "editor");
    EXPECT_TRUE(esperarQue([&] { return valor("return " + tarjeta + " !== null;", "inicio") == true; }, 20s));

    for (const char* pantalla : {"agencia", "servidores"}) {
        SCOPED_TRACE(pantalla);
        valor(std::string("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify("
                          "{tipo: 'menu', accion: '") +
                  pantalla + "'})})); return 1;",
              "inicio");
        ASSERT_TRUE(esperarQue([&] { return valor(aspectoVolver, pantalla).is_object(); }, 30s)) << "no back control";
        EXPECT_EQ(valor(aspectoVolver, pantalla), volverEditor);
        EXPECT_TRUE(capturar("ventana", std::string("volver-") + pantalla + ".png", pantalla));
        valor("document.getElementById('volver').click(); return 1;", pantalla);
        EXPECT_TRUE(esperarQue([&] { return valor("return " + tarjeta + " !== null;", "inicio") == true; }, 20s))
            << "the back control did not lead home";
    }
}

// A first start with an id the account does not hold (one letter mistyped)
// opens no editor: the window shows home, with the account's designs, and
// says so among its notices. An outside client hears that no design is open.
TEST_F(EditorE2E, UnIdEquivocadoAlArrancarLlevaAlInicioYLoDice) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal();
    arrancarAplicacion({"--abrir", idEquivocado});
    ASSERT_TRUE(esperarQue([&] { return avisos("inicio").find(avisoEquivocado) != std::string::npos; }, 30s))
        << "notices: " << avisos("inicio");
    EXPECT_TRUE(esperarQue([&] {
        return valor(std::string("return document.querySelector('article.diseno[data-id=\"") + idDiseno +
                         "\"]') !== null;",
                     "inicio") == true;
    })) << "home does not list the account's design";
    EXPECT_TRUE(capturar("ventana", "inicio-id-equivocado.png", "inicio"));
    auto mcp = clienteMCP();
    const json visto = mcp->herramienta("ver_tarvel");
    EXPECT_TRUE(prueba::textoDe(visto).starts_with("No hay ningún diseño abierto en Sorvenia Code.")) << visto;
}

// A design the account lists may still fail to load (here the account
// answers its request with an error): the native card covers the page.
TEST_F(EditorE2E, UnDisenoQueNoSePuedeCargarMuestraLaTarjetaDeError) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal({"--fallar", "abrir=500"});
    arrancarAplicacion({"--abrir", idDiseno});
    // The page never gets the design; the native card covers it.
    ASSERT_TRUE(esperarQue([&] { return !valor("return 1;", "editor").is_null(); }, 30s));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(herramienta("ver_tarvel").find("«"), std::string::npos);
    EXPECT_TRUE(capturar("ventana", "editor-error.png", "editor"));

    // An outside client is told the design could not be opened, and then
    // that none is open: never that it is still opening.
    auto mcp = clienteMCP();
    const json primero = mcp->herramienta("ver_tarvel");
    EXPECT_TRUE(primero.value("isError", false)) << primero;
    EXPECT_TRUE(prueba::textoDe(primero).starts_with("No se ha podido abrir el diseño: ")) << primero;
    const json despues = mcp->herramienta("ver_tarvel");
    EXPECT_TRUE(prueba::textoDe(despues).starts_with("No hay ningún diseño abierto en Sorvenia Code.")) << despues;
}

// An outside client asking to open an id the account does not hold is told
// so, and the design the user has open stays open and keeps answering.
TEST_F(EditorE2E, AbrirUnIdQueNoExisteNoCierraElDisenoAbierto) {
    entrarComoCliente();
    guardarBarberia(1, "2026-12-01 10:00:00");
    arrancarCuentaLocal();
    arrancarAplicacion({"--abrir", idDiseno});
    ASSERT_TRUE(cargado("m2 «Contacto»"));
    auto mcp = clienteMCP();

    const json r = mcp->herramienta("disenos", {{"abrir", "no-existe"}});
    EXPECT_TRUE(r.value("isError", false)) << r;
    EXPECT_EQ(prueba::textoDe(r),
              "No hay ningún diseño con el id «no-existe» en la cuenta. Llama a disenos sin argumentos para ver la "
              "lista.");

    const json visto = mcp->herramienta("ver_tarvel");
    EXPECT_FALSE(visto.value("isError", true)) << visto;
    EXPECT_NE(prueba::textoDe(visto).find("m2 «Contacto»"), std::string::npos) << visto;
    EXPECT_EQ(texto("nombre"), "Barbería Ercilla");
}

}  // namespace
}  // namespace sorvenia
