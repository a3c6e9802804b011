// Opening a design into the real editor page (CargaEditor): from the
// account with its chats, asked for while the page still loads, from a
// template or the tutorial's welcome design, and the designs that cannot be
// shown.

#include "editor/gui/carga_editor.h"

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
#include "diseno_prueba.h"
#include "editor/chats_editor.h"
#include "editor_abierto_prueba.h"
#include "esperar_bucle.h"
#include "ias/deteccion.h"
#include "marco_prueba.h"
#include "navegacion/navegacion.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using prueba::esperarHasta;
using prueba::subidas;

class CargaEditorTest : public prueba::EditorAbiertoPrueba {};

TEST_F(CargaEditorTest, AbreUnDisenoDeLaCuentaConSusChats) {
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
TEST_F(CargaEditorTest, ElDisenoSePideAlPrepararYLasIAsLleganDespues) {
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

TEST_F(CargaEditorTest, UnDisenoNuevoNaceDeSuPlantilla) {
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

TEST_F(CargaEditorTest, UnDisenoQueNoSePuedeAbrirNoLlegaALaPagina) {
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
TEST_F(CargaEditorTest, UnDocumentoQueEsUnValorSueltoNoSeAbre) {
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

// The tutorial's first visit makes the welcome design, named and filled
// from its template and uploaded at once; every later visit opens that one.
TEST_F(CargaEditorTest, ElTutorialAbreDosVecesElMismoDisenoDeBienvenida) {
    using Pantalla = Navegacion::Pantalla;
    nav_->tutorial(cuenta_->disenos());
    ASSERT_EQ(nav_->pantalla(), Pantalla::editor(std::nullopt, Plantilla::bienvenida()));
    abrir(nav_->pantalla().id(), nav_->pantalla().plantilla());
    ASSERT_TRUE(esperarHasta([&] { return modelo_->id() && autoguardadoEnCalma(); }));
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

// Binding against the stand-in frame: the design's record takes the window's
// account, navigation, id and template, unless it keeps its own (a parked
// editor); either way the editor becomes the hub's and the registry's.
TEST(CargaEditorMarco, PrepararAtaElRegistroDelDiseno) {
    const auto nav = std::make_shared<Navegacion>();
    for (const bool conservar : {false, true}) {
        const auto marco = std::make_shared<prueba::MarcoPrueba>();
        marco->diseno().id = "d-propio";
        auto& carga = marco->anadir<CargaEditor>([] { return std::unique_ptr<WebVista>(); });
        carga.preparar({}, nav, std::string("d-nuevo"), Plantilla::web(), conservar);
        EXPECT_EQ(marco->diseno().nav.lock(), nav);
        EXPECT_EQ(marco->diseno().id, conservar ? "d-propio" : "d-nuevo");
        EXPECT_EQ(marco->diseno().plantilla.has_value(), !conservar);
        EXPECT_EQ(Centro::compartido().editor.lock(), marco);
        EXPECT_EQ(Trabajos::compartido().modelo(marco->clave()), marco);
        // "listo" without an account loads nothing.
        marco->recibir({{"tipo", "listo"}});
        prueba::dejarCorrer(std::chrono::milliseconds(50));
        EXPECT_FALSE(carga.listo());
        EXPECT_TRUE(marco->llamadasA("cargar").empty());
        Trabajos::compartido().quitar(*marco);
        Centro::compartido().editor.reset();
        marco->cerrar();
    }
}

}  // namespace
}  // namespace sorvenia
