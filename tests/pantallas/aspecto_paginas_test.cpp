// The agency screen and the store window with their real pages, as a user
// on an English system sees them (and the servers screen's first look): the shared typeface, fields, buttons and
// corners of every other screen (not the system theme's grey boxes), dates
// typed and shown day first, and pictures at the window's default size and
// at the smallest one, 1000 × 640, kept in build/capturas/.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>

#include "cuenta_prueba.h"
#include "esperar_bucle.h"
#include "navegacion/navegacion.h"
#include "pagina_prueba.h"
#include "pantallas/fichero_agencia.h"
#include "pantallas/gui/ajustes_hoja.h"
#include "pantallas/gui/agencia_web.h"
#include "pantallas/gui/inicio_web.h"
#include "pantallas/gui/tienda_ventana.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/objeto_g.h"
#include "plataforma/preferencias.h"
#include "servidor_http_prueba.h"
#include "servidores/gui/servidores_modelo.h"
#include "servidores/gui/servidores_web.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;

// The shared sheet's look of a field and a button, as the page computes it.
constexpr const char* estilos = R"(
  const de = (sel) => { const e = document.querySelector(sel); if (!e) return null;
    const c = getComputedStyle(e);
    return {fuente: c.fontFamily, esquina: c.borderTopLeftRadius, fondo: c.backgroundColor,
            apariencia: c.appearance || c.webkitAppearance}; };
  return {campo: de(campo), lista: de(lista), boton: de(boton), cuerpo: getComputedStyle(document.body).fontFamily,
          idioma: navigator.language};)";

class AspectoPaginas : public prueba::CuentaPrueba {
protected:
    static void SetUpTestSuite() {
        // An English system: the pages must not follow it for dates. Set
        // before the first view starts its web process, which inherits it.
        ::setenv("LANG", "en_US.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_TIME");
        ::unsetenv("LANGUAGE");
        ::unsetenv("SORVENIA_RECURSOS");  // the real pages
        ASSERT_TRUE(iniciarGtk());
    }
    void SetUp() override {
        CuentaPrueba::SetUp();
        anaConectada();
        cuenta = crear();
        ASSERT_TRUE(esperarHasta([&] { return cuenta->cliente().has_value(); }));
    }
    void TearDown() override {
        if (const auto v = TiendaVentana::actual()) v->cerrar();
        if (ventana) {
            gtk_window_set_child(ventana.get(), nullptr);
            gtk_window_destroy(ventana.get());
        }
        agencia.reset();
        inicio.reset();
        servidores.reset();
        prueba::dejarCorrer(std::chrono::milliseconds(50));
        CuentaPrueba::TearDown();
    }

    static json llamar(WebVista& vista, const std::string& cuerpo, json args = json::object()) {
        const auto r = esperarTarea(vista.llamar(cuerpo, std::move(args)));
        return r && r->ok() ? **r : json("sin respuesta");
    }
    static bool cumple(WebVista& vista, const std::string& expresion) {
        return esperarHasta([&] { return llamar(vista, "return Boolean(" + expresion + ");") == json(true); },
                            std::chrono::seconds(20));
    }

    // Checks one page's field, list and button against the shared look.
    static void comprobarAspecto(WebVista& vista, const char* campo, const char* lista, const char* boton) {
        const json e = llamar(vista, estilos, {{"campo", campo}, {"lista", lista}, {"boton", boton}});
        ASSERT_TRUE(e.is_object()) << e;
        EXPECT_FALSE(e.at("idioma").get<std::string>().starts_with("es")) << "the system should not be Spanish";
        EXPECT_TRUE(e.at("cuerpo").get<std::string>().starts_with("Inter")) << e;
        for (const char* parte : {"campo", "lista", "boton"}) {
            if (e.at(parte).is_null()) continue;  // the page has none
            const json& p = e.at(parte);
            EXPECT_TRUE(p.at("fuente").get<std::string>().starts_with("Inter")) << parte << ": " << p;
            EXPECT_EQ(p.at("esquina"), "8px") << parte << ": " << p;
        }
        for (const char* parte : {"campo", "lista"}) {
            if (e.at(parte).is_null()) continue;
            EXPECT_EQ(e.at(parte).at("fondo"), "rgb(18, 19, 23)") << parte << ": " << e.at(parte);
            EXPECT_EQ(e.at(parte).at("apariencia"), "none") << parte << ": " << e.at(parte);
        }
    }

    // Pictures of `v` at its default size and at 1000 × 640. Each must show
    // the page as it is now: the main button `principal` in the shared blue
    // where the page lays it out (the view may hand over its last frame a
    // moment late, so the picture is taken again until it does).
    void fotografiar(GtkWindow* v, WebVista& vista, int ancho, int alto, const std::string& nombre,
                     const std::string& principal) {
        for (const auto& tamano : {std::pair{ancho, alto}, std::pair{1000, 640}}) {
            const int w = tamano.first;
            const int h = tamano.second;
            const std::string archivo = nombre + "-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
            gtk_window_set_default_size(v, w, h);
            ASSERT_TRUE(esperarHasta([&] { return llamar(vista, "return innerWidth;") == json(w); })) << archivo;
            // Nothing reaches past the window's right edge: the page fits.
            EXPECT_LE(llamar(vista, "return document.documentElement.scrollWidth;").get<int>(), w) << archivo;
            const json caja =
                llamar(vista,
                       "const r = document.querySelector(sel).getBoundingClientRect();"
                       "return {x: Math.round(r.x + 6), y: Math.round(r.y + r.height / 2), alto: innerHeight};",
                       {{"sel", principal}});
            ASSERT_TRUE(caja.is_object()) << archivo << ": " << caja;
            std::array<int, 3> color{};
            const bool pintada = esperarHasta(
                [&] {
                    prueba::pausa(150);
                    const auto foto = prueba::guardarFoto(prueba::pngDeVentana(v), archivo);
                    if (!foto || foto->ancho != w) return false;
                    // The view sits at the bottom of the window, under any bar.
                    color = foto->color(caja.at("x").get<int>(),
                                        foto->alto - caja.at("alto").get<int>() + caja.at("y").get<int>());
                    return std::abs(color[0] - 92) < 12 && std::abs(color[1] - 122) < 12 &&
                           std::abs(color[2] - 255) < 12;
                },
                std::chrono::seconds(10));
            EXPECT_TRUE(pintada) << archivo << ": " << color[0] << " " << color[1] << " " << color[2];
        }
    }

    std::shared_ptr<Cuenta> cuenta;
    std::shared_ptr<Navegacion> nav = std::make_shared<Navegacion>();
    std::unique_ptr<AgenciaWeb> agencia;
    std::unique_ptr<InicioWeb> inicio;
    std::unique_ptr<ServidoresWeb> servidores;
    Ref<GtkWindow> ventana;
};

TEST_F(AspectoPaginas, LaAgenciaConLosEstilosComunesYFechasDiaPrimero) {
    const auto fichero = carpeta.ruta() / "agencia.json";
    agencia = std::make_unique<AgenciaWeb>(cuenta, nav, FicheroAgencia(fichero));
    ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(ventana.get(), 1440, 900);
    gtk_window_set_child(ventana.get(), agencia->widget());
    gtk_window_present(ventana.get());
    WebVista& vista = agencia->vista();
    ASSERT_TRUE(cumple(vista, "window.agencia && document.getElementById('sincronia')"));
    comprobarAspecto(vista, "#cliente-nombre", "#proyecto-cliente", "#volver");

    // A project delivered on New Year's Eve, typed as a Spanish user does.
    llamar(vista,
           "document.getElementById('proyecto-nombre').value = 'Web de la panadería';"
           "document.getElementById('proyecto-entrega').value = '31/12/2026';"
           "document.querySelector('#form-proyecto button[type=submit]').click(); return 1;");
    ASSERT_TRUE(cumple(vista, "document.querySelector('#proyectos .ficha')"));
    EXPECT_NE(llamar(vista, "return document.querySelector('#proyectos .ficha').textContent;")
                  .get<std::string>()
                  .find("entrega 31/12/2026"),
              std::string::npos);
    ASSERT_TRUE(esperarHasta([&] {
        const auto datos = FicheroAgencia(fichero).entrada("ana@ana.example").datos;
        return datos.contains("proyectos") && datos["proyectos"].size() == 1;
    }));
    EXPECT_EQ(FicheroAgencia(fichero).entrada("ana@ana.example").datos["proyectos"][0]["entrega"], "2026-12-31");

    // A date that does not exist is refused, and said so.
    llamar(vista,
           "document.getElementById('proyecto-nombre').value = 'Otra';"
           "document.getElementById('proyecto-entrega').value = '31/04/2027';"
           "document.querySelector('#form-proyecto button[type=submit]').click(); return 1;");
    ASSERT_TRUE(cumple(vista, "document.querySelector('#avisos .aviso')"));
    EXPECT_EQ(llamar(vista, "return document.querySelectorAll('#proyectos .ficha').length;"), 1);

    fotografiar(ventana.get(), vista, 1440, 900, "agencia", "#form-proyecto button.principal");
}

TEST_F(AspectoPaginas, LaTiendaConLosEstilosComunes) {
    TiendaVentana::abrir(cuenta, nav, "hosting");
    const auto tienda = TiendaVentana::actual();
    ASSERT_TRUE(tienda);
    WebVista& vista = tienda->vista();
    ASSERT_TRUE(cumple(vista, "window.tienda && document.querySelector('#contenido .tarjeta')"));
    comprobarAspecto(vista, "input", "select", "#contenido .tarjeta button");
    EXPECT_TRUE(llamar(vista, "return getComputedStyle(document.querySelector('#pestanas button')).fontFamily;")
                    .get<std::string>()
                    .starts_with("Inter"));
    fotografiar(tienda->ventana(), vista, 1120, 780, "tienda", "#contenido .tarjeta button.principal");
}

// The settings sheet, on each tab, at its own size and at 1000 × 640: every
// description is read whole (wrapped, never cut with an ellipsis).
TEST_F(AspectoPaginas, LosAjustesDejanLeerCadaDescripcion) {
    AjustesHoja hoja(nullptr, "integraciones", [] {});
    WebVista& vista = hoja.vista();
    ASSERT_TRUE(cumple(vista, "document.querySelectorAll('#servicios li').length === 7"));
    // The sheet keeps one size for the user; it is resized here only to be
    // looked at as a narrower window would show it.
    gtk_window_set_resizable(hoja.ventana(), TRUE);
    const std::string cortadas =
        "return [...document.querySelectorAll('.fila .texto span')].filter(s => s.getClientRects().length &&\n"
        "  (s.scrollWidth > s.clientWidth + 1 || getComputedStyle(s).textOverflow === 'ellipsis'))\n"
        "  .map(s => s.textContent);";
    for (const char* pestana : {"integraciones", "agentes"}) {
        SCOPED_TRACE(pestana);
        llamar(vista, "document.getElementById('tab-' + p).click(); return 1;", {{"p", pestana}});
        for (const auto& tamano : {std::pair{860, 660}, std::pair{1000, 640}}) {
            const int w = tamano.first;
            const int h = tamano.second;
            gtk_window_set_default_size(hoja.ventana(), w, h);
            ASSERT_TRUE(esperarHasta([&] { return llamar(vista, "return innerWidth;") == json(w); })) << w;
            EXPECT_GT(llamar(vista, "return document.querySelectorAll('.fila .texto span').length;").get<int>(), 0);
            EXPECT_EQ(llamar(vista, cortadas), json::array()) << w << "x" << h;
        }
    }
    llamar(vista, "document.getElementById('tab-integraciones').click(); return 1;");
    fotografiar(hoja.ventana(), vista, 860, 660, "ajustes", "#servicios button.principal");
    llamar(vista, "document.getElementById('tab-agentes').click(); return 1;");
    fotografiar(hoja.ventana(), vista, 860, 660, "ajustes-agentes", "#lista-agentes button.principal");
}

// The home screen shows the design list as soon as it has it, with no
// picture in it; the pictures come after, each from its own address, and
// fill the cards in. The thumbnails' server holds every answer until the
// test lets them go.
TEST_F(AspectoPaginas, LaListaDeDisenosSaleAntesQueSusMiniaturas) {
    const std::string png = prueba::pngDeUnColor(4, 4, 0x5c7affff);
    prueba::ServidorHTTPPrueba miniaturas([&](const prueba::PeticionHTTP&) {
        return prueba::ServidorHTTPPrueba::respuesta(200, png, "image/png");
    });
    miniaturas.retrasar(prueba::holgura(std::chrono::seconds(60)));
    const std::string base = "http://127.0.0.1:" + std::to_string(miniaturas.puerto()) + "/m/";
    constexpr int cuantos = 6;
    for (int i = 0; i < cuantos; ++i)
        ASSERT_EQ(servicio.pedirComoAna("POST", "accion=guardar",
                                        json{{"nombre", "Diseño " + std::to_string(i)}, {"doc", json::object()},
                                             {"miniatura", base + std::to_string(i) + ".png"}}.dump()).status, 200);
    ASSERT_TRUE(Preferencias::estandar().fijarBooleano("bienvenidaCreada", true));

    inicio = std::make_unique<InicioWeb>(cuenta, nav);
    ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(ventana.get(), 1440, 900);
    gtk_window_set_child(ventana.get(), inicio->widget());
    gtk_window_present(ventana.get());
    WebVista& vista = inicio->vista();
    const std::string tarjetas = "document.querySelectorAll('#rejilla-disenos .diseno:not(.esqueleto)')";
    const std::string imagenes = "[...document.querySelectorAll('#rejilla-disenos .miniatura img')]";
    ASSERT_TRUE(cumple(vista, tarjetas + ".length === " + std::to_string(cuantos)));
    // The cards are there; their pictures are asked for, and none has come.
    ASSERT_TRUE(esperarHasta([&] { return !miniaturas.peticiones().empty(); })) << "no picture was asked for";
    EXPECT_EQ(llamar(vista, "return " + imagenes + ".filter((i) => i.naturalWidth > 0).length;"), 0);
    EXPECT_EQ(llamar(vista, "return " + imagenes + ".length;"), cuantos);

    miniaturas.retrasar(std::chrono::milliseconds(0));
    EXPECT_TRUE(cumple(vista, imagenes + ".every((i) => i.complete && i.naturalWidth === 4)"))
        << llamar(vista, "return " + imagenes + ".map((i) => [i.src, i.complete, i.naturalWidth]);");
}

// Before a server is chosen, the panel right of the list says what to do
// and leads to the store, at both sizes. No server is chosen: nothing
// connects anywhere.
TEST_F(AspectoPaginas, LosServidoresAntesDeElegirDicenQueHacer) {
    servidores = std::make_unique<ServidoresWeb>(cuenta, nav);
    ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(ventana.get(), 1440, 900);
    gtk_window_set_child(ventana.get(), servidores->widget());
    gtk_window_present(ventana.get());
    WebVista& vista = *servidores->modelo().web();
    ASSERT_TRUE(cumple(vista, "document.body.dataset.estado === 'listo' && document.querySelector('.servidor')"));
    EXPECT_EQ(llamar(vista,
                     "return [document.getElementById('guia').hidden, document.getElementById('panel').hidden,"
                     " document.getElementById('ampliar').hidden];"),
              json({false, true, false}));
    fotografiar(ventana.get(), vista, 1440, 900, "servidores-guia", "#ampliar");
}

}  // namespace
}  // namespace sorvenia
