// The test build's file channel against real GTK windows and web views
// (under Xvfb): script orders, screenshots, file choosers, alerts and the
// window's size; and the launch option it adds.

#include "app/canal_pruebas/canal.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/canal_pruebas/dialogos_canal.h"
#include "app/canal_pruebas/orden_script.h"
#include "app/canal_pruebas/registro_webs.h"
#include "app/canal_pruebas/servidores_canal.h"
#include "cache_propia.h"
#include "esperar_bucle.h"
#include "gui/selector_prueba.h"
#include "navegacion/argumentos_lanzamiento.h"
#include "plataforma/carpetas.h"
#include "plataforma/gui/canal_pruebas.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using prueba::esperarHasta;

std::optional<std::string> leer(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    if (!entrada) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
}

void escribir(const fs::path& archivo, const std::string& texto) { std::ofstream(archivo, std::ios::binary) << texto; }

fs::path en(const char* nombre) { return CanalPruebas::carpeta() / nombre; }

struct Png {
    int ancho = 0, alto = 0;
};
std::optional<Png> leerPng(const fs::path& archivo) {
    GError* error = nullptr;
    GdkPixbuf* crudo = gdk_pixbuf_new_from_file(archivo.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    if (crudo == nullptr) return std::nullopt;
    const auto imagen = Ref<GdkPixbuf>::adoptar(crudo);
    return Png{gdk_pixbuf_get_width(crudo), gdk_pixbuf_get_height(crudo)};
}

// A web view showing `html`, shown in a window of its own (or in none).
struct VistaEnVentana {
    explicit VistaEnVentana(const std::string& html, bool enVentana = true) : vista("prueba") {
        if (enVentana) {
            ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
            gtk_window_set_default_size(ventana.get(), 640, 400);
            gtk_window_set_child(ventana.get(), vista.widget());
            gtk_window_present(ventana.get());
        }
        vista.cargarHTML(html, "file:///prueba-canal.html");
        esperarHasta([&] { return webkit_web_view_is_loading(vista.vistaWeb()) == FALSE; });
    }
    ~VistaEnVentana() {
        if (ventana) gtk_window_destroy(ventana.get());
    }
    WebVista vista;
    Ref<GtkWindow> ventana;
};

class CanalPruebasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prueba::usarCachePropia();
        ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run).";
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();
        CanalPruebas::activar();
        CanalPruebas::arrancar();
    }
    void SetUp() override {
        fs::create_directories(CanalPruebas::carpeta());
        for (const char* nombre :
             {"orden.js", "respuesta.json", "captura.pedir", "captura.png", "panel.elegir", "panel.hecho",
              "boton.pulsar", "boton.hecho", "ventana.tamano", "vistas.pedir", "vistas.json"})
            fs::remove(en(nombre));
    }
    void TearDown() override { CanalPruebas::limitarOrdenes(std::nullopt); }

    // Writes an order and waits for its answer.
    static std::optional<json> ordenar(const std::string& orden) {
        escribir(en("orden.js"), orden);
        if (!esperarHasta([] { return fs::exists(en("respuesta.json")); })) return std::nullopt;
        EXPECT_FALSE(fs::exists(en("orden.js"))) << "the order is deleted when taken";
        const json respuesta = json::parse(*leer(en("respuesta.json")));
        fs::remove(en("respuesta.json"));
        return respuesta;
    }
};

TEST_F(CanalPruebasTest, OrdenesDeScript) {
    VistaEnVentana pagina("<title>Canal</title><script>window.valor = 7;</script>");
    CanalPruebas::registrar("conectar", pagina.vista.vistaWeb());

    const struct {
        const char* cuerpo;
        json esperado;
    } casos[] = {
        {"return document.title;", {{"ok", true}, {"valor", "Canal"}}},
        {"return {a: window.valor, b: [1, 'dos', null, true]};",
         {{"ok", true}, {"valor", {{"a", 7}, {"b", {1, "dos", nullptr, true}}}}}},
        {"return await new Promise(r => setTimeout(() => r(window.valor * 6), 50));", {{"ok", true}, {"valor", 42}}},
        {"window.valor = 8;", {{"ok", true}, {"valor", nullptr}}},
    };
    for (const auto& caso : casos) {
        auto respuesta = ordenar(std::string("// web: conectar\n") + caso.cuerpo);
        ASSERT_TRUE(respuesta) << caso.cuerpo;
        // The view fills its window's content.
        const json marco = respuesta->value("marco", json());
        ASSERT_TRUE(marco.is_object()) << *respuesta;
        EXPECT_EQ(marco.at("w"), gtk_widget_get_width(pagina.vista.widget())) << marco;
        EXPECT_EQ(marco.at("h"), gtk_widget_get_height(pagina.vista.widget())) << marco;
        respuesta->erase("marco");
        EXPECT_EQ(*respuesta, caso.esperado) << caso.cuerpo;
    }

    // A date is not JSON: its text stands in.
    const auto fecha = ordenar("// web:conectar\nreturn new Date(0);");
    ASSERT_TRUE(fecha);
    EXPECT_EQ(fecha->at("ok"), true);
    ASSERT_TRUE(fecha->at("valor").is_string());
    EXPECT_NE(fecha->at("valor").get<std::string>().find("1970"), std::string::npos) << *fecha;

    const auto fallo = ordenar("// web: conectar\nthrow new Error('se rompió');");
    ASSERT_TRUE(fallo);
    EXPECT_EQ(fallo->at("ok"), false);
    EXPECT_NE(fallo->at("error").get<std::string>().find("se rompió"), std::string::npos) << *fallo;
}

// A numbered order is answered in a file of its own number: the answer to
// an order its harness gave up on cannot pass for the next one's. A script
// that never settles (its promise kept alive, so that the engine, as with a
// call it dropped, never answers) is answered too, with an error, once the
// orders' limit passes; the channel goes on answering.
TEST_F(CanalPruebasTest, OrdenesNumeradasYOrdenesQueNoTerminan) {
    VistaEnVentana pagina("<title>Canal</title>");
    CanalPruebas::registrar("conectar", pagina.vista.vistaWeb());
    CanalPruebas::limitarOrdenes(prueba::holguraSegundos(1));

    escribir(en("orden.js"), "// web: conectar\n// numero: 1\nreturn await new Promise(r => { window.sinFin = r; });");
    escribir(en("orden.js.tmp"), "// web: conectar\n// numero: 2\nreturn document.title;");
    ASSERT_TRUE(esperarHasta([] { return !fs::exists(en("orden.js")); }));
    fs::rename(en("orden.js.tmp"), en("orden.js"));
    ASSERT_TRUE(esperarHasta([] { return fs::exists(en("respuesta-2.json")); }));
    const json segunda = json::parse(*leer(en("respuesta-2.json")));
    EXPECT_EQ(segunda.at("numero"), 2);
    EXPECT_EQ(segunda.at("valor"), "Canal");
    EXPECT_FALSE(fs::exists(en("respuesta.json")));

    ASSERT_TRUE(esperarHasta([] { return fs::exists(en("respuesta-1.json")); })) << "a hung order went unanswered";
    const json primera = json::parse(*leer(en("respuesta-1.json")));
    EXPECT_EQ(primera.at("numero"), 1);
    EXPECT_EQ(primera.at("ok"), false);
    EXPECT_EQ(primera.value("agotada", false), true) << primera;
    EXPECT_NE(primera.at("error").get<std::string>().find("no ha terminado"), std::string::npos) << primera;
    EXPECT_TRUE(primera.at("marco").is_object()) << primera;
    fs::remove(en("respuesta-1.json"));
    fs::remove(en("respuesta-2.json"));

    EXPECT_EQ(ordenar("// web: conectar\nreturn 6 * 7;")->at("valor"), 42);
}

// "vistas.pedir" lists every live view with the address the engine has for
// it and the window it sits in, and every shown window by the number that a
// "ventana#<n>" screenshot takes.
TEST_F(CanalPruebasTest, LasVistasYSusVentanas) {
    VistaEnVentana visible("<title>Vista</title><p>visible</p>");
    VistaEnVentana oculta("<p>sin ventana</p>", false);
    CanalPruebas::registrar("inicio", visible.vista.vistaWeb());
    CanalPruebas::registrar("ajustes", oculta.vista.vistaWeb());
    ASSERT_TRUE(esperarHasta([&] { return gtk_widget_get_width(visible.vista.widget()) > 0; }));

    escribir(en("vistas.pedir"), "?");
    ASSERT_TRUE(esperarHasta([] { return fs::exists(en("vistas.json")); }));
    EXPECT_FALSE(fs::exists(en("vistas.pedir")));
    const json vistas = json::parse(*leer(en("vistas.json")));
    const auto web = [&](const std::string& nombre) {
        for (const json& w : vistas.at("webs"))
            if (w.at("nombre") == nombre) return w;
        return json();
    };
    const json inicio = web("inicio"), ajustes = web("ajustes");
    ASSERT_TRUE(inicio.is_object()) << vistas;
    ASSERT_TRUE(ajustes.is_object()) << vistas;
    EXPECT_EQ(inicio.at("direccion"), "file:///prueba-canal.html");
    EXPECT_EQ(inicio.at("titulo"), "Vista");
    EXPECT_EQ(inicio.at("cargando"), false);
    EXPECT_TRUE(ajustes.at("ventana").is_null()) << ajustes;
    ASSERT_TRUE(inicio.at("ventana").is_number()) << inicio;
    const std::size_t numero = inicio.at("ventana");
    ASSERT_LT(numero, vistas.at("ventanas").size()) << vistas;
    const json ventana = vistas.at("ventanas").at(numero);
    EXPECT_EQ(ventana.at("numero"), numero);
    EXPECT_EQ(ventana.at("ancho"), gtk_widget_get_width(comoG<GtkWidget>(visible.ventana.get())));

    escribir(en("captura.pedir"), "ventana#" + std::to_string(numero));
    ASSERT_TRUE(esperarHasta([] { return fs::exists(en("captura.png")) && !fs::exists(en("captura.pedir")); }));
    ASSERT_TRUE(esperarHasta([] { return leerPng(en("captura.png")).has_value(); }));
    EXPECT_EQ(leerPng(en("captura.png"))->ancho, gtk_widget_get_width(visible.vista.widget()));
}

// "ventana.tamano" resizes the window; the view in it, and the place the
// answers give for it, follow. A request of another form is taken and does
// nothing.
TEST_F(CanalPruebasTest, ElTamanoDeLaVentana) {
    VistaEnVentana pagina("<p>tamaño</p>");
    CanalPruebas::registrar("conectar", pagina.vista.vistaWeb());
    const auto marco = [] {
        const auto r = ordenar("// web: conectar\nreturn [innerWidth, innerHeight];");
        return r ? json{r->value("marco", json()), r->value("valor", json())} : json();
    };
    const struct {
        const char* peticion;
        int ancho, alto;  // what the view then measures
    } casos[] = {{"500x300", 500, 300}, {"tamaño: grande", 500, 300}, {"720x450\n", 720, 450}};
    for (const auto& caso : casos) {
        escribir(en("ventana.tamano"), caso.peticion);
        ASSERT_TRUE(esperarHasta([] { return !fs::exists(en("ventana.tamano")); })) << caso.peticion;
        EXPECT_TRUE(esperarHasta([&] {
            const json m = marco();
            return m[0].is_object() && m[0]["w"] == caso.ancho && m[0]["h"] == caso.alto &&
                   m[1] == json({caso.ancho, caso.alto});
        })) << caso.peticion
            << ": " << marco();
    }
}

TEST_F(CanalPruebasTest, SoloWebsRegistradasYEnVentana) {
    VistaEnVentana visible("<p>visible</p>");
    VistaEnVentana oculta("<p>sin ventana</p>", false);
    CanalPruebas::registrar("inicio", visible.vista.vistaWeb());
    CanalPruebas::registrar("ajustes", oculta.vista.vistaWeb());

    const auto sinVentana = ordenar("// web: ajustes\nreturn 1;");
    ASSERT_TRUE(sinVentana);
    EXPECT_EQ(sinVentana->at("ok"), false);
    EXPECT_EQ(sinVentana->at("error"), "no hay web «ajustes» visible");
    const auto visibles = sinVentana->at("visibles").get<std::vector<std::string>>();
    EXPECT_NE(std::find(visibles.begin(), visibles.end(), "inicio"), visibles.end());
    EXPECT_EQ(std::find(visibles.begin(), visibles.end(), "ajustes"), visibles.end());

    // No target line means the editor, which nobody registered; a CRLF
    // line keeps its carriage return and names nothing either.
    EXPECT_EQ(ordenar("return 1;")->at("error"), "no hay web «editor» visible");
    EXPECT_EQ(ordenar("// web: inicio\r\nreturn 1;")->at("error"), "no hay web «inicio\r» visible");

    // A later registration of a name wins.
    VistaEnVentana otra("<title>otra</title>");
    CanalPruebas::registrar("inicio", otra.vista.vistaWeb());
    EXPECT_EQ(ordenar("// web: inicio\nreturn document.title;")->at("valor"), "otra");
}

TEST_F(CanalPruebasTest, UnaWebQueSeVaDejaDeEstarVisible) {
    {
        VistaEnVentana efimera("<p>pronto se va</p>");
        CanalPruebas::registrar("tienda", efimera.vista.vistaWeb());
        EXPECT_TRUE(CanalPruebas::webVisible("tienda"));
    }
    EXPECT_FALSE(CanalPruebas::webRegistrada("tienda"));
    EXPECT_EQ(ordenar("// web: tienda\nreturn 1;")->at("ok"), false);
}

TEST_F(CanalPruebasTest, FueraDeLaCompilacionDePruebaNoSeRegistraNada) {
    VistaEnVentana pagina("<p>normal</p>");
    fijarIdAplicacion("es.sorvenia.tarvel");
    CanalPruebas::registrar("servidores", pagina.vista.vistaWeb());
    fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
    ModoPrueba::activar();
    EXPECT_FALSE(CanalPruebas::webRegistrada("servidores"));
}

TEST_F(CanalPruebasTest, CapturasDeUnaWebYDeLaVentana) {
    VistaEnVentana pagina("<body style='background:#3366ff'><h1>Captura</h1></body>");
    CanalPruebas::registrar("agencia", pagina.vista.vistaWeb());
    esperarHasta([&] { return gtk_widget_get_width(pagina.vista.widget()) > 0; });

    escribir(en("captura.png"), "vieja");
    escribir(en("captura.pedir"), "  agencia\n");
    ASSERT_TRUE(esperarHasta([] { return leerPng(en("captura.png")).has_value(); }));
    EXPECT_FALSE(fs::exists(en("captura.pedir")));
    const auto web = leerPng(en("captura.png"));
    EXPECT_EQ(web->ancho, gtk_widget_get_width(pagina.vista.widget()));

    fs::remove(en("captura.png"));
    gtk_window_present(pagina.ventana.get());
    escribir(en("captura.pedir"), "ventana");
    ASSERT_TRUE(esperarHasta([] { return leerPng(en("captura.png")).has_value(); }));
    const auto ventana = leerPng(en("captura.png"));
    EXPECT_GT(ventana->ancho, 0);
    EXPECT_GT(ventana->alto, 0);

    // A view not shown yet (between two pages, say): the request waits for
    // it instead of being dropped, and is answered once it is shown.
    VistaEnVentana oculta("<body style='background:#33aa55'></body>", false);
    CanalPruebas::registrar("oculta", oculta.vista.vistaWeb());
    fs::remove(en("captura.png"));
    escribir(en("captura.pedir"), "oculta");
    EXPECT_FALSE(esperarHasta([] { return fs::exists(en("captura.png")); }, std::chrono::milliseconds(600)));
    EXPECT_TRUE(fs::exists(en("captura.pedir")));
    oculta.ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(oculta.ventana.get(), 320, 200);
    gtk_window_set_child(oculta.ventana.get(), oculta.vista.widget());
    gtk_window_present(oculta.ventana.get());
    ASSERT_TRUE(esperarHasta([] { return leerPng(en("captura.png")).has_value(); }));
    EXPECT_FALSE(fs::exists(en("captura.pedir")));
    EXPECT_EQ(leerPng(en("captura.png"))->ancho, gtk_widget_get_width(oculta.vista.widget()));

    // An unregistered name: the request is taken, the old picture goes and
    // no new one comes.
    escribir(en("captura.pedir"), "nadie");
    ASSERT_TRUE(esperarHasta([] { return !fs::exists(en("captura.pedir")); }));
    EXPECT_FALSE(esperarHasta([] { return fs::exists(en("captura.png")); }, std::chrono::milliseconds(600)));
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// A modal file chooser whose response the test records.
// A save chooser is given a folder and a suggested name, as the
// application's own are.
struct Panel {
    explicit Panel(const fs::path& elegido, GtkFileChooserAction accion = GTK_FILE_CHOOSER_ACTION_OPEN) {
        dialogo = Ref<GtkWidget>::compartir(gtk_file_chooser_dialog_new("Abrir", nullptr, accion, "Cancelar",
                                                                         GTK_RESPONSE_CANCEL, "Aceptar",
                                                                         GTK_RESPONSE_ACCEPT, nullptr));
        gtk_window_set_modal(comoG<GtkWindow>(dialogo.get()), TRUE);
        conectarSenal(dialogo.get(), "response", &Panel::alResponder, this);
        if (accion == GTK_FILE_CHOOSER_ACTION_SAVE) {
            const auto carpeta = Ref<GFile>::adoptar(g_file_new_for_path(elegido.parent_path().c_str()));
            gtk_file_chooser_set_current_folder(comoG<GtkFileChooser>(dialogo.get()), carpeta.get(), nullptr);
            gtk_file_chooser_set_current_name(comoG<GtkFileChooser>(dialogo.get()), elegido.filename().c_str());
        } else if (!elegido.empty()) {
            const auto archivo = Ref<GFile>::adoptar(g_file_new_for_path(elegido.c_str()));
            gtk_file_chooser_set_file(comoG<GtkFileChooser>(dialogo.get()), archivo.get(), nullptr);
        }
        gtk_window_present(comoG<GtkWindow>(dialogo.get()));
    }
    ~Panel() { gtk_window_destroy(comoG<GtkWindow>(dialogo.get())); }
    static void alResponder(GtkDialog*, int id, gpointer datos) { static_cast<Panel*>(datos)->respuesta = id; }
    // What a failed wait reports: the channel's answer or the request it
    // still holds, and what the chooser shows.
    std::string estado() const {
        auto* selector = comoG<GtkFileChooser>(dialogo.get());
        const auto carpeta = Ref<GFile>::adoptar(gtk_file_chooser_get_current_folder(selector));
        const auto elegido = Ref<GFile>::adoptar(gtk_file_chooser_get_file(selector));
        const TextoG nombre(gtk_file_chooser_get_action(selector) == GTK_FILE_CHOOSER_ACTION_SAVE
                                ? gtk_file_chooser_get_current_name(selector)
                                : nullptr);
        return "respuesta: " + leer(en("panel.hecho")).value_or("(ninguna)") +
               "; petición pendiente: " + leer(en("panel.elegir")).value_or("(ninguna)") +
               "; carpeta: " + prueba::rutaDe(carpeta.get()) +
               "; nombre: " + (nombre ? nombre.get() : "(ninguno)") +
               "; elegido: " + prueba::rutaDe(elegido.get());
    }
    Ref<GtkWidget> dialogo;
    std::optional<int> respuesta;
};
G_GNUC_END_IGNORE_DEPRECATIONS

// A shown modal window other than `propia`, if any.
GtkWindow* otraVentanaModal(GtkWidget* propia) {
    GListModel* ventanas = gtk_window_get_toplevels();  // GTK's own list
    for (guint i = 0; i < g_list_model_get_n_items(ventanas); ++i) {
        const auto ventana = Ref<GtkWindow>::adoptar(comoG<GtkWindow>(g_list_model_get_item(ventanas, i)));
        if (comoG<GtkWidget>(ventana.get()) != propia && gtk_widget_get_visible(comoG<GtkWidget>(ventana.get())) &&
            gtk_window_get_modal(ventana.get()))
            return ventana.get();  // the list keeps it alive
    }
    return nullptr;
}

TEST_F(CanalPruebasTest, PanelesDeArchivos) {
    // A private folder of this test's own, removed when the test ends:
    // another run of the suite on this computer may be choosing files in its
    // own at the same moment, and removing it.
    const auto raiz = CarpetaTemporal::crear("canal-panel-");
    ASSERT_TRUE(raiz);
    const fs::path carpeta = raiz->ruta() / "archivos";
    fs::create_directories(carpeta);
    escribir(carpeta / "diseño.html", "<p>");

    // Waits in the folder while no file chooser is shown.
    escribir(en("panel.elegir"), "cancelar");
    EXPECT_FALSE(esperarHasta([] { return !fs::exists(en("panel.elegir")); }, std::chrono::milliseconds(600)));
    {
        Panel panel({});
        ASSERT_TRUE(esperarHasta([&] { return panel.respuesta.has_value(); }));
        EXPECT_EQ(*panel.respuesta, GTK_RESPONSE_CANCEL);
        EXPECT_EQ(leer(en("panel.hecho")), "cancelado\n");
    }
    {
        Panel panel(carpeta / "diseño.html");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        ASSERT_TRUE(prueba::elegirEnSelector(comoG<GtkFileChooser>(panel.dialogo.get()), carpeta / "diseño.html"));
        G_GNUC_END_IGNORE_DEPRECATIONS
        escribir(en("panel.elegir"), "Cancelar");  // not "cancelar": accepts the choice
        ASSERT_TRUE(esperarHasta([&] { return panel.respuesta.has_value(); })) << panel.estado();
        EXPECT_EQ(*panel.respuesta, GTK_RESPONSE_ACCEPT) << leer(en("panel.hecho")).value_or("(sin respuesta)");
        EXPECT_EQ(leer(en("panel.hecho")), (carpeta / "diseño.html").string() + "\n");
    }
    {
        // A path chooses that file in a chooser that had none.
        escribir(carpeta / "otro.ttf", "x");
        Panel panel({});
        escribir(en("panel.elegir"), (carpeta / "otro.ttf").string());
        ASSERT_TRUE(esperarHasta([&] { return panel.respuesta.has_value(); })) << panel.estado();
        EXPECT_EQ(*panel.respuesta, GTK_RESPONSE_ACCEPT);
        EXPECT_EQ(leer(en("panel.hecho")), (carpeta / "otro.ttf").string() + "\n");
    }
    {
        // A chooser that drops what it was asked (its own start moves it
        // elsewhere, say) is asked again instead of waited for in vain.
        Panel panel({});
        escribir(en("panel.elegir"), (carpeta / "otro.ttf").string());
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto* selector = comoG<GtkFileChooser>(panel.dialogo.get());
        ASSERT_TRUE(esperarHasta([&] {
            const auto actual = Ref<GFile>::adoptar(gtk_file_chooser_get_current_folder(selector));
            const TextoG ruta(actual ? g_file_get_path(actual.get()) : nullptr);
            return ruta && carpeta == ruta.get();
        }));
        ASSERT_FALSE(panel.respuesta.has_value());
        const auto otra = Ref<GFile>::adoptar(g_file_new_for_path(raiz->ruta().c_str()));
        gtk_file_chooser_set_current_folder(selector, otra.get(), nullptr);
        G_GNUC_END_IGNORE_DEPRECATIONS
        ASSERT_TRUE(esperarHasta([&] { return panel.respuesta.has_value(); })) << panel.estado();
        EXPECT_EQ(*panel.respuesta, GTK_RESPONSE_ACCEPT);
        EXPECT_EQ(leer(en("panel.hecho")), (carpeta / "otro.ttf").string() + "\n");
    }
    {
        // A save chooser suggesting a name in one folder takes a new file's
        // name in another: that folder and that name, not the suggested one.
        const fs::path otra = carpeta / "exportes";
        fs::create_directories(otra);
        Panel panel(carpeta / "diseño.zip", GTK_FILE_CHOOSER_ACTION_SAVE);
        escribir(en("panel.elegir"), (otra / "nuevo.zip").string());
        ASSERT_TRUE(esperarHasta([&] { return panel.respuesta.has_value(); })) << panel.estado();
        EXPECT_EQ(*panel.respuesta, GTK_RESPONSE_ACCEPT);
        EXPECT_EQ(leer(en("panel.hecho")), (otra / "nuevo.zip").string() + "\n");
        EXPECT_FALSE(fs::exists(otra / "nuevo.zip")) << "choosing a name writes nothing";
    }
    {
        // Asked while it still reads the folder it opened in (that reading
        // answers through the main loop, which has not run yet), a save
        // chooser takes the path with no folder move: one would cancel the
        // reading, and GTK's chooser then moves to the cancelled folder's
        // parent and opens an error window over itself.
        const fs::path otra = carpeta / "exportes";
        Panel panel(carpeta / "diseño.zip", GTK_FILE_CHOOSER_ACTION_SAVE);
        escribir(en("panel.elegir"), (otra / "leyendo.zip").string());
        CanalPruebas::mirarPanel();
        ASSERT_TRUE(esperarHasta([&] { return panel.respuesta.has_value(); })) << panel.estado();
        EXPECT_EQ(leer(en("panel.hecho")), (otra / "leyendo.zip").string() + "\n");
        EXPECT_FALSE(esperarHasta([&] { return otraVentanaModal(panel.dialogo.get()) != nullptr; },
                                  std::chrono::milliseconds(600)))
            << "a window over the chooser";
    }
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
struct Alerta {
    Alerta() {
        dialogo = Ref<GtkWidget>::compartir(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                                    GTK_BUTTONS_NONE, "%s",
                                                                    "¿Cerrar la sesión de Sorvenia en este ordenador?"));
        gtk_message_dialog_format_secondary_text(comoG<GtkMessageDialog>(dialogo.get()), "%s",
                                                 "Tus diseños siguen en tu cuenta.");
        gtk_dialog_add_button(comoG<GtkDialog>(dialogo.get()), "Cerrar sesión", 1);
        gtk_dialog_add_button(comoG<GtkDialog>(dialogo.get()), "Cancelar", 2);
        conectarSenal(dialogo.get(), "response", &Alerta::alResponder, this);
        gtk_window_present(comoG<GtkWindow>(dialogo.get()));
    }
    ~Alerta() { gtk_window_destroy(comoG<GtkWindow>(dialogo.get())); }
    static void alResponder(GtkDialog*, int id, gpointer datos) { static_cast<Alerta*>(datos)->respuesta = id; }
    Ref<GtkWidget> dialogo;
    std::optional<int> respuesta;
};
G_GNUC_END_IGNORE_DEPRECATIONS

TEST_F(CanalPruebasTest, BotonesDeUnaAlerta) {
    Alerta alerta;
    const json esperado = {{"textos", {"¿Cerrar la sesión de Sorvenia en este ordenador?", "Tus diseños siguen en tu cuenta."}},
                           {"botones", {"Cerrar sesión", "Cancelar"}}};

    // "?" only lists; a title no button has lists too and presses nothing.
    for (const char* peticion : {"?", "Aceptar"}) {
        escribir(en("boton.pulsar"), peticion);
        ASSERT_TRUE(esperarHasta([] { return fs::exists(en("boton.hecho")); })) << peticion;
        EXPECT_EQ(json::parse(*leer(en("boton.hecho"))), esperado) << peticion;
        fs::remove(en("boton.hecho"));
    }
    prueba::dejarCorrer(std::chrono::milliseconds(300));
    EXPECT_FALSE(alerta.respuesta);

    escribir(en("boton.pulsar"), "Cancelar\n");
    ASSERT_TRUE(esperarHasta([&] { return alerta.respuesta.has_value(); }));
    EXPECT_EQ(*alerta.respuesta, 2);
}

TEST_F(CanalPruebasTest, UnaPeticionDeBotonNoContestaAUnPanel) {
    Panel panel({});
    escribir(en("boton.pulsar"), "?");
    EXPECT_FALSE(esperarHasta([] { return fs::exists(en("boton.hecho")); }, std::chrono::milliseconds(600)));
    EXPECT_TRUE(fs::exists(en("boton.pulsar")));
}

// "--servidores-prueba" is the test build's own option, which the
// application's launch rules do not know: once the channel is installed it
// opens the servers screen before any of those rules, and leaves the other
// arguments to them.
TEST(CanalPruebasLanzamiento, LaOpcionDeServidoresDePruebaAbreSuPantalla) {
    using Pantalla = Navegacion::Pantalla;
    const std::vector<std::string> prueba{"app", "--nuevo", "web", "--servidores-prueba"};
    fijarLanzamientoEnPruebas({});  // as the application runs: no channel
    Navegacion antes;
    EXPECT_FALSE(aplicarArgumentosLanzamiento(prueba, true, antes));
    EXPECT_EQ(antes.pantalla(), Pantalla::editor(std::nullopt, Plantilla::conId("web")));

    CanalPruebas::instalarServidoresDePrueba();
    const struct {
        std::vector<std::string> argumentos;
        Pantalla esperada;
    } casos[] = {
        {{"app", "--servidores-prueba"}, Pantalla::servidores()},
        {prueba, Pantalla::servidores()},
    };
    for (const auto& caso : casos) {
        Navegacion nav;
        EXPECT_FALSE(aplicarArgumentosLanzamiento(caso.argumentos, true, nav));
        EXPECT_EQ(nav.pantalla(), caso.esperada) << testing::PrintToString(caso.argumentos);
    }
    // The application's own rules still apply to the rest.
    Navegacion otra;
    EXPECT_EQ(aplicarArgumentosLanzamiento({"app", "--abrir", "abc"}, true, otra), "abc");
}

}  // namespace
}  // namespace sorvenia
