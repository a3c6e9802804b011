// The agency screen with a stand-in page (paginas/editor/agencia/agencia.html,
// which records every call it receives) in a real web view under Xvfb,
// against the local account service: what the page gets, what each message
// does to the local file and the account, and that no local change is lost
// to a failed upload, a conflict, or leaving the screen during an upload.

#include "pantallas/gui/agencia_web.h"

#include <gtest/gtest.h>

#include <fstream>

#include "esperar_bucle.h"
#include "pantalla_prueba.h"
#include "pantallas/gui/agencia_modelo.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "plataforma/navegador.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using Pantalla = Navegacion::Pantalla;
using prueba::esperarHasta;
using prueba::esperarTarea;

// Builds the smallest agency payload the page and the file accept: each name becomes a client
// whose id and nombre are that name, with an empty projects list. For example, datos({"a"}) gives
// {"clientes":[{"id":"a","nombre":"a"}],"proyectos":[]}. It is used both as what the page sends
// and as what the file or the account must end up holding.
json datos(std::vector<std::string> clientes) {
    json c = json::array();
    for (const auto& n : clientes) c.push_back({{"id", n}, {"nombre", n}});
    return {{"clientes", c}, {"proyectos", json::array()}};
}

class AgenciaWebTest : public prueba::PantallaPrueba {
protected:
    // The screen and its window are closed before the base fixture's own teardown runs.
    void TearDown() override {
        cerrar();
        PantallaPrueba::TearDown();
    }

    // The screen's widget is detached before the window is destroyed, and the screen is dropped
    // last. A second call does nothing, because ventana is emptied and resetting an empty pantalla
    // is a no-op. The tests also call it to leave the screen.
    void cerrar() {
        if (ventana) {
            gtk_window_set_child(ventana.get(), nullptr);
            gtk_window_destroy(ventana.get());
            ventana = {};
        }
        pantalla.reset();
    }

    // The screen, with the file in the test's folder; waits for "datos".
    void mostrar() {
        // Closing first means every call builds a fresh screen that reads the file again, which is
        // how the first test checks the next visit.
        cerrar();
        pantalla = std::make_unique<AgenciaWeb>(cuenta, nav, FicheroAgencia(fichero()));
        ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
        gtk_window_set_child(ventana.get(), pantalla->widget());
        gtk_window_present(ventana.get());
        // On a timeout, every call the page recorded is printed.
        ASSERT_TRUE(esperarHasta([&] { return !de("datos").empty(); })) << llamadas();
    }

    std::filesystem::path fichero() const { return carpeta.ruta() / "agencia.json"; }
    // A new FicheroAgencia is built on each call, so the assertions see what is on disk. The
    // default key is the test account's email.
    EntradaAgencia entrada(const std::string& clave = "ana@ana.example") const {
        return FicheroAgencia(fichero()).entrada(clave);
    }

    // A failed or erroring script gives the string "sin respuesta", so a comparison fails instead
    // of dereferencing an empty result.
    json pagina(const std::string& cuerpo, json args = json::object()) {
        const auto r = esperarTarea(pantalla->vista().llamar(cuerpo, std::move(args)));
        return r && r->ok() ? **r : json("sin respuesta");
    }
    json llamadas() { return pagina("return window.llamadas;"); }
    // Each recorded call is an array of [function, argument]. This returns the arguments of the
    // calls to `funcion`, in the order they arrived.
    std::vector<json> de(const std::string& funcion) {
        std::vector<json> r;
        for (const json& l : llamadas())
            if (l.is_array() && l.at(0) == funcion) r.push_back(l.at(1));
        return r;
    }
    // Sends the message as the script argument m and returns without waiting for any answer.
    void enviar(const json& mensaje) { pagina("window.enviar(m); return 1;", {{"m", mensaje}}); }
    // The answer to the next call of `funcion` after `mensaje`.
    json respuesta(const json& mensaje, const std::string& funcion,
                   std::chrono::milliseconds limite = prueba::limitePorDefecto) {
        // The count is taken before sending, so an older answer to the same function is not
        // mistaken for this one.
        const auto antes = de(funcion).size();
        enviar(mensaje);
        if (!esperarHasta([&] { return de(funcion).size() > antes; }, limite)) return "sin respuesta";
        return de(funcion).back();
    }
    // Counts the requests the local account service logged for "agencia".
    std::size_t subidas() const { return servicio.registroDe("agencia").size(); }

    std::unique_ptr<AgenciaWeb> pantalla;
    Ref<GtkWindow> ventana;
};

TEST_F(AgenciaWebTest, LaPaginaRecibeElEstadoGuardadoYLosGuardadosQuedanEnElArchivo) {
    mostrar();
    EXPECT_EQ(de("datos").back(), json({{"agencia", json::object()},
                                        {"disenos", json::array()},
                                        {"trabajos", json::array()},
                                        {"local", {{"base", nullptr}, {"version", 0}, {"pendiente", false}}},
                                        {"cliente", {{"nombre", "Ana Pérez"}, {"email", "ana@ana.example"}}}}));

    // Without "pendiente" the save is pending; without base or version the stored ones stay.
    EXPECT_EQ(respuesta({{"tipo", "guardar"}, {"datos", datos({"a"})}}, "guardado"), json({{"ok", true}}));
    // A save without "pendiente" leaves the entry marked pending.
    EXPECT_EQ(entrada().datos, datos({"a"}));
    EXPECT_TRUE(entrada().pendiente);
    EXPECT_EQ(respuesta({{"tipo", "guardar"},
                         {"datos", datos({"b"})},
                         {"base", datos({"b"})},
                         {"version", 3},
                         {"pendiente", false}},
                        "guardado"),
              json({{"ok", true}}));
    // A null base and a non-numeric version are treated as absent, so the base and version 3 from
    // the previous save stay.
    EXPECT_EQ(
        respuesta({{"tipo", "guardar"}, {"datos", datos({"c"})}, {"base", nullptr}, {"version", "9"}}, "guardado"),
        json({{"ok", true}}));
    EXPECT_EQ(entrada().base, datos({"b"}));
    EXPECT_EQ(entrada().version, 3);
    // Data without "proyectos" is refused, and the file keeps the last valid data.
    EXPECT_EQ(respuesta({{"tipo", "guardar"}, {"datos", {{"clientes", json::array()}}}}, "guardado"),
              json({{"ok", false}, {"error", "Datos de agencia no válidos."}}));
    EXPECT_EQ(entrada().datos, datos({"c"}));

    // The stored state comes back on the next visit.
    mostrar();
    const json d = de("datos").back();
    EXPECT_EQ(d.at("agencia"), datos({"c"}));
    // The entry is pending because the last accepted save carried no "pendiente".
    EXPECT_EQ(d.at("local"), json({{"base", datos({"b"})}, {"version", 3}, {"pendiente", true}}));
}

TEST_F(AgenciaWebTest, CadaResultadoDeUnaSubidaYLoQueDejaEnElArchivo) {
    mostrar();
    ASSERT_EQ(respuesta({{"tipo", "guardar"}, {"datos", datos({"a"})}}, "guardado"), json({{"ok", true}}));

    // An upload from version 0 is answered with version 1, and the file records that data as its
    // new base.
    EXPECT_EQ(respuesta({{"tipo", "subir"}, {"datos", datos({"a"})}, {"version", 0}}, "subido"),
              json({{"ok", true}, {"version", 1}}));
    EXPECT_EQ(entrada().base, datos({"a"}));
    EXPECT_EQ(entrada().version, 1);
    EXPECT_FALSE(entrada().pendiente);

    // A local change that fails to go up stays in the file, pending.
    ASSERT_EQ(respuesta({{"tipo", "guardar"}, {"datos", datos({"a", "b"})}}, "guardado"), json({{"ok", true}}));
    struct Caso {
        json interruptor;
        json subido;
    };
    // A 500 comes back with sinRed true and the service's forced message. A 413 with an empty body
    // comes back with sinRed false and the too-much-data sentence.
    const std::vector<Caso> casos = {
        {{{"status", 500}}, {{"ok", false}, {"sinRed", true}, {"mensaje", "Fallo forzado de «agencia»."}}},
        {{{"status", 413}, {"cuerpo", ""}},
         {{"ok", false},
          {"sinRed", false},
          {"mensaje", "Hay demasiados datos de agencia para guardarlos en tu cuenta."}}},
    };
    for (const auto& c : casos) {
        // The switch makes the service answer every "agencia" request with the case's status.
        servicio.interruptores({{"agencia", c.interruptor}});
        EXPECT_EQ(respuesta({{"tipo", "subir"}, {"datos", datos({"a", "b"})}, {"version", 1}}, "subido"), c.subido);
        EXPECT_EQ(entrada().datos, datos({"a", "b"}));
        EXPECT_EQ(entrada().base, datos({"a"}));
        EXPECT_TRUE(entrada().pendiente);
    }
    servicio.interruptores(json::object());

    // Another computer saved first: the page gets the account's copy, the file stays.
    const auto otro =
        servicio.pedirComoAna("POST", "accion=agencia", json({{"datos", datos({"z"})}, {"version", 1}}).dump());
    ASSERT_EQ(otro.status, 200) << otro.cuerpo;
    // The page receives the account's copy and version, while the file keeps its own data, version
    // 1 and the pending mark.
    EXPECT_EQ(respuesta({{"tipo", "subir"}, {"datos", datos({"a", "b"})}, {"version", 1}}, "subido"),
              json({{"conflicto", true}, {"servidor", {{"datos", datos({"z"})}, {"version", 2}}}}));
    EXPECT_EQ(entrada().datos, datos({"a", "b"}));
    EXPECT_EQ(entrada().version, 1);
    EXPECT_TRUE(entrada().pendiente);
}

TEST_F(AgenciaWebTest, UnCambioDuranteLaSubidaQuedaPendienteYSeSubeUnaVezMasAlSalir) {
    mostrar();
    ASSERT_EQ(respuesta({{"tipo", "guardar"}, {"datos", datos({"a"})}}, "guardado"), json({{"ok", true}}));
    // The service holds the next "agencia" request instead of answering it.
    servicio.interruptores({{"agencia", {{"colgar", 120}, {"veces", 1}}}});  // held until let go below
    enviar({{"tipo", "subir"}, {"datos", datos({"a"})}, {"version", 0}});
    ASSERT_EQ(respuesta({{"tipo", "guardar"}, {"datos", datos({"a", "b"})}}, "guardado"), json({{"ok", true}}));
    // The second save arrives while the first upload is still held.
    EXPECT_TRUE(pantalla->modelo().subiendo());

    // Leaving while it runs: no second upload until the first has ended,
    // then exactly one, of what was stored meanwhile.
    const auto modelo = std::weak_ptr<AgenciaModelo>(pantalla->modelo().shared_from_this());
    cerrar();
    ASSERT_TRUE(esperarHasta([&] { return servicio.colgadas() == 1; }));
    // The held request is not in the log yet, and no second upload has started.
    EXPECT_EQ(subidas(), 0u);
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return modelo.expired(); }, std::chrono::seconds(30)));
    const auto registro = servicio.registroDe("agencia");
    // The second upload sends the data stored during the first, built on version 1, which the
    // first upload returned.
    ASSERT_EQ(registro.size(), 2u);
    EXPECT_EQ(json::parse(registro[0].at("cuerpo").get<std::string>()).at("datos"), datos({"a"}));
    EXPECT_EQ(json::parse(registro[1].at("cuerpo").get<std::string>()),
              json({{"datos", datos({"a", "b"})}, {"version", 1}}));
    EXPECT_EQ(entrada().base, datos({"a", "b"}));
    EXPECT_EQ(entrada().version, 2);
    EXPECT_FALSE(entrada().pendiente);
}

TEST_F(AgenciaWebTest, AlSalirSoloSubeLoPendienteQueTieneAlgoQueSubir) {
    struct Caso {
        const char* que;
        EntradaAgencia guardada;
        std::size_t subidas;
    };
    // EntradaAgencia is given as data, base, version, pending. An empty object is uploaded only
    // when there is a base.
    const std::vector<Caso> casos = {
        {"not pending", {datos({"a"}), std::nullopt, 0, false}, 0},
        {"pending, empty object, no base", {json::object(), std::nullopt, 0, true}, 0},
        {"pending with data", {datos({"a"}), std::nullopt, 0, true}, 1},
        {"pending, empty object, with a base", {json::object(), datos({"x"}), 0, true}, 1},
    };
    for (const auto& c : casos) {
        std::filesystem::remove(fichero());
        ASSERT_TRUE(FicheroAgencia(fichero()).escribir("ana@ana.example", c.guardada));
        // Every upload fails, so the account never changes and each case is counted from its own
        // starting total.
        servicio.interruptores({{"agencia", {{"status", 500}}}});  // nothing changes on the account
        const auto antes = subidas();
        mostrar();
        cerrar();
        // The wait is long only when an upload is expected. When none is, 500 ms is how long it
        // watches for an unwanted one, and the count decides either way.
        esperarHasta([&] { return subidas() > antes; }, std::chrono::milliseconds(c.subidas ? 10000 : 500));
        EXPECT_EQ(subidas() - antes, c.subidas) << c.que;
    }
}

TEST_F(AgenciaWebTest, LaSubidaEscribeEnLaCuentaQueLaEmpezo) {
    mostrar();
    ASSERT_EQ(respuesta({{"tipo", "guardar"}, {"datos", datos({"a"})}}, "guardado"), json({{"ok", true}}));
    servicio.interruptores({{"agencia", {{"colgar", 120}}}});  // held until let go below
    const auto antes = de("subido").size();
    enviar({{"tipo", "subir"}, {"datos", datos({"a"})}, {"version", 0}});
    // Someone else signs in while the upload runs.
    ASSERT_TRUE(esperarHasta([&] { return servicio.colgadas() == 1; }));
    // Another client signs in while the upload is held.
    cuenta->fijarCliente(Cliente{2, "Otro Cliente", "otro@otro.example"});
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return de("subido").size() > antes; }, std::chrono::seconds(30)));
    // entrada() reads Ana's key, so the finished upload was written under the account that started
    // it, and the file gains no entry for the new client.
    EXPECT_EQ(entrada().version, 1);
    EXPECT_FALSE(entrada().pendiente);
    const json archivo = json::parse(std::ifstream(fichero()));
    EXPECT_EQ(archivo.at("cuentas").size(), 1u) << archivo;
}

TEST_F(AgenciaWebTest, CorreoLlamarYDisenos) {
    mostrar();
    struct Caso {
        json mensaje;
        std::optional<std::string> abre;
    };
    const std::vector<Caso> casos = {
        {{{"tipo", "llamar"}, {"valor", " +34 600-11 22 33\t"}}, "tel:+34600112233"},
        {{{"tipo", "llamar"}, {"valor", "llámame"}}, std::nullopt},
        {{{"tipo", "llamar"}, {"valor", "٦٠٠"}}, "tel:%D9%A6%D9%A0%D9%A0"},
        {{{"tipo", "correo"}, {"valor", "  ana@ana.example "}}, "mailto:ana%40ana.example"},
        {{{"tipo", "correo"}, {"valor", "   "}}, std::nullopt},
        {{{"tipo", "correo"}}, std::nullopt},
    };
    for (const auto& c : casos) {
        abiertos.clear();
        enviar(c.mensaje);
        // Messages are handled in order: a later answered one means this one ran.
        respuesta({{"tipo", "abrirDiseno"}, {"id", "no-existe"}}, "aviso");
        if (c.abre) EXPECT_EQ(abiertos, std::vector<std::string>{*c.abre}) << c.mensaje;
        else EXPECT_TRUE(abiertos.empty()) << c.mensaje;
    }

    EXPECT_EQ(respuesta({{"tipo", "abrirDiseno"}, {"id", "no-existe"}}, "aviso"),
              json({{"texto", "Ese diseño ya no está en tu cuenta."}}));
    // An unknown design id only shows the notice and leaves navigation on the home screen.
    EXPECT_EQ(nav->pantalla(), Pantalla::inicio());
    enviar({{"tipo", "nuevoDiseno"}});
    // A new design opens the editor with no design id and the web template.
    EXPECT_EQ(nav->pantalla(), Pantalla::editor(std::nullopt, Plantilla::web()));
}

}  // namespace
}  // namespace sorvenia
