// The web view wrapper against a real WebKitGTK under a display (Xvfb).

#include "plataforma/gui/web_vista.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "esperar_bucle.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/javascript_web.h"
#include "procesos_web.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;

// The test pages live in the source tree. SetUp copies them into a fresh temporary folder for each
// test, so a test that writes or navigates never changes the originals.
const std::filesystem::path paginasFuente = std::filesystem::path(SORVENIA_FUENTE) / "tests/plataforma/paginas";

// Every message a view accepted, in order.
struct Buzon {
    // Filled by the view's message callback on the main loop, so it grows only while a test spins
    // the loop through esperarHasta or esperarTarea.
    std::vector<json> mensajes;

    explicit Buzon(WebVista& vista) {
        // The callback keeps a pointer to this mailbox, so each test declares it after its view,
        // and it must stay alive while that view can still deliver messages.
        vista.alMensaje([this](const json& m) { mensajes.push_back(m); });
    }
    const json* buscar(const std::string& tipo) const {
        // Returns the first message of that type, so a page that says "listo" twice is found at
        // its first message. A message without "tipo" compares as the empty string and never
        // matches a real type.
        for (const json& m : mensajes)
            if (m.value("tipo", "") == tipo) return &m;
        return nullptr;
    }
    const json* esperar(const std::string& tipo) {
        // The wait's own result is ignored. If time runs out, the second search still finds
        // nothing and the caller gets nullptr, which its ASSERT_NE then reports.
        esperarHasta([&] { return buscar(tipo) != nullptr; });
        return buscar(tipo);
    }
};

std::string uriDe(const std::filesystem::path& ruta) {
    // g_filename_to_uri percent-escapes the space and accent in the test folder's name, giving the
    // same form WebKit reports, so prefix comparisons against webkit_web_view_get_uri line up.
    const TextoG uri(g_filename_to_uri(ruta.c_str(), nullptr, nullptr));
    return uri.get();
}

bool cargada(WebVista& vista, const std::string& inicioUri) {
    return esperarHasta([&] {
        // The URI is null before the first load starts, hence the null check before a string_view
        // is built from it.
        const char* uri = webkit_web_view_get_uri(vista.vistaWeb());
        // Both conditions are needed. A navigation reports its new URI before loading finishes,
        // and a finished load may still be the previous page. A prefix match lets a page whose URI
        // adds a query or fragment still count as loaded.
        return webkit_web_view_is_loading(vista.vistaWeb()) == FALSE && uri != nullptr &&
               std::string_view(uri).starts_with(inicioUri);
    });
}

// A PNG of one flat colour, made here so the test knows its exact size.
std::vector<std::uint8_t> pngDe(int ancho, int alto) {
    const auto pixbuf = Ref<GdkPixbuf>::adoptar(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, ancho, alto));
    // No alpha channel was asked for, so only the first three bytes of the RGBA value colour the
    // pixels.
    gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
    gchar* bufer = nullptr;
    gsize tamano = 0;
    gdk_pixbuf_save_to_buffer(pixbuf.get(), &bufer, &tamano, "png", nullptr, nullptr);
    // Takes ownership of the buffer GdkPixbuf allocated, so it is freed when the function returns,
    // after its bytes were copied into the returned vector.
    const TextoG dueno(bufer);
    const auto* datos = reinterpret_cast<const std::uint8_t*>(bufer);
    return {datos, datos + tamano};
}

struct Imagen {
    Ref<GdkPixbuf> pixbuf;
    int ancho() const { return gdk_pixbuf_get_width(pixbuf.get()); }
    int alto() const { return gdk_pixbuf_get_height(pixbuf.get()); }
    // Reads the first three channels at (x, y) through the row stride, so it works for RGB and
    // RGBA pixbufs alike. There is no bounds check: callers pass coordinates inside the image.
    std::array<int, 3> color(int x, int y) const {
        const int canales = gdk_pixbuf_get_n_channels(pixbuf.get());
        const guchar* p = gdk_pixbuf_read_pixels(pixbuf.get()) +
                          static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(pixbuf.get()) + x * canales;
        return {p[0], p[1], p[2]};
    }
};

Imagen decodificar(const std::vector<std::uint8_t>& bytes) {
    const auto cargador = Ref<GdkPixbufLoader>::adoptar(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(cargador.get(), bytes.data(), bytes.size(), nullptr);
    // Closing flushes the loader. A shared reference is taken because the loader owns its pixbuf
    // and is released at return. Bytes that do not decode leave the pixbuf null, which the
    // snapshot test asserts against.
    gdk_pixbuf_loader_close(cargador.get(), nullptr);
    return Imagen{Ref<GdkPixbuf>::compartir(gdk_pixbuf_loader_get_pixbuf(cargador.get()))};
}

void esperarColor(const Imagen& imagen, int x, int y, std::array<int, 3> esperado, int tolerancia) {
    // Each of the three channels may differ from the expected value by up to tolerancia. This lets
    // a lossy format pass with a wider margin than PNG.
    const auto real = imagen.color(x, y);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(real[i], esperado[i], tolerancia) << "pixel (" << x << ", " << y << ") canal " << i;
}

// Dispatches a message the way our pages do, from whatever page the view
// shows, and answers with that page's address. The answer comes back after
// the message was handled, so the test can look at once.
Resultado<json> sondear(WebVista& vista) {
    // The event is dispatched inside the called script, so any message it produces is handled
    // before the call's answer arrives. Returning location.href shows which page the script ran
    // in.
    auto r = esperarTarea(vista.llamar(
        "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'sonda'})}));\n"
        "return location.href;"));
    // esperarTarea gives an empty optional when the call never finishes. That case becomes a
    // failure with the code "tiempo".
    if (!r) return Fallo{"Sin respuesta de la página.", "tiempo"};
    return std::move(*r);
}

class WebVistaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run)."; }

    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template must be a writable buffer; the
        // string's data() serves as one.
        std::string plantilla = (std::filesystem::temp_directory_path() / "web-vista-XXXXXX").string();
        ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
        raiz_ = plantilla;
        // A space and an accent, as in a real user's folder names.
        carpeta_ = raiz_ / "páginas de prueba";
        std::filesystem::create_directories(carpeta_);
        // Only these two pages are copied. Tests that need other files write them with escribir.
        for (const char* nombre : {"prueba.html", "alta.html"})
            std::filesystem::copy_file(paginasFuente / nombre, carpeta_ / nombre);
    }
    // remove_all also takes away anything a test wrote under raiz_, including sibling folders of
    // carpeta_.
    void TearDown() override { std::filesystem::remove_all(raiz_); }

    std::filesystem::path pagina() const { return carpeta_ / "prueba.html"; }

    // Creates any missing parent folders first, so a test can write into a folder that does not
    // exist yet. Returns the path so it can be passed straight to uriDe.
    std::filesystem::path escribir(const std::filesystem::path& ruta, const std::string& contenido) const {
        std::filesystem::create_directories(ruta.parent_path());
        std::ofstream(ruta) << contenido;
        return ruta;
    }

    std::filesystem::path raiz_;
    std::filesystem::path carpeta_;
};

OpcionesWebVista opcionesPrueba() {
    OpcionesWebVista opciones;
    // Every view in these tests is made inspectable.
    opciones.inspeccionable = true;
    return opciones;
}

TEST_F(WebVistaTest, RecibeLosMensajesDeLaPaginaYLeResponde) {
    WebVista vista("prueba", opcionesPrueba());
    Buzon buzon(vista);
    vista.cargarPagina(pagina(), carpeta_);

    const json* listo = buzon.esperar("listo");
    ASSERT_NE(listo, nullptr);
    // The page's own world has no handler to post to.
    EXPECT_EQ(listo->at("directo"), false);

    // A broken script is ignored and does not stop the next one.
    vista.evaluar("noExiste();");
    // This script runs even though the one before it threw. responder answers with its argument
    // echoed and its number doubled, so 21 comes back as 42.
    vista.evaluar("window.prueba && window.prueba.responder({\"n\": 21})");
    const json* respuesta = buzon.esperar("respuesta");
    ASSERT_NE(respuesta, nullptr);
    EXPECT_EQ(respuesta->at("doble"), 42);
    EXPECT_EQ(respuesta->at("eco"), json({{"n", 21}}));
}

TEST_F(WebVistaTest, LlamarDevuelveElJsonDelResultado) {
    WebVista vista("prueba", opcionesPrueba());
    Buzon buzon(vista);
    vista.cargarPagina(pagina(), carpeta_);
    ASSERT_NE(buzon.esperar("listo"), nullptr);

    // Holds a quote, a closing script tag, a backslash and U+2028, each of which can break a
    // script or a JSON text built by plain concatenation.
    const std::string raro = "ñandú \"comillas\" </script> \\ \u2028 fin";
    struct Caso {
        std::string cuerpo;
        json argumentos;
        json esperado;
    };
    // The cases cover plain values, a promise settled later, undefined and a function both read
    // back as null, null and array arguments, and 2^53 - 1 as the largest integer a JavaScript
    // number keeps exact. They also cover a body that ends in a line comment. The last case passes
    // null as its arguments and expects the script's world to see no "prueba" message handler.
    const std::vector<Caso> casos = {
        {"return a + b;", {{"a", 2}, {"b", 3}}, 5},
        {"return {texto, doble: n * 2};", {{"texto", raro}, {"n", 2.5}}, {{"texto", raro}, {"doble", 5.0}}},
        {"return await new Promise(r => setTimeout(() => r([1, null, true]), 10));", json::object(),
         json::array({1, nullptr, true})},
        {"return undefined;", json::object(), nullptr},
        {"return () => 1;", json::object(), nullptr},
        {"return nulo === null && lista.length === 3;", {{"nulo", nullptr}, {"lista", {1, 2, 3}}}, true},
        {"return n;", {{"n", 9007199254740991LL}}, 9007199254740991LL},
        {"return window.prueba.responder(x);", {{"x", {{"n", 4}}}},
         {{"tipo", "respuesta"}, {"eco", {{"n", 4}}}, {"doble", 8}}},
        {"return typeof window.webkit?.messageHandlers?.prueba; // a trailing comment", nullptr, "undefined"},
    };
    // Each case runs in turn on the same loaded page. A result that never arrives, or that fails,
    // stops the loop at that case.
    for (const Caso& caso : casos) {
        const auto resultado = esperarTarea(vista.llamar(caso.cuerpo, caso.argumentos));
        ASSERT_TRUE(resultado.has_value()) << caso.cuerpo;
        ASSERT_TRUE(resultado->ok()) << caso.cuerpo << ": " << resultado->fallo().mensaje;
        EXPECT_EQ(**resultado, caso.esperado) << caso.cuerpo;
    }
}

TEST_F(WebVistaTest, LlamarConvierteLasExcepcionesEnFallos) {
    WebVista vista("prueba", opcionesPrueba());
    // A page loaded from a string with a file: base, so these cases need no test page.
    vista.cargarHTML("<p>hola</p>", "file:///sorvenia/base.html");
    ASSERT_TRUE(cargada(vista, "file:///sorvenia/base.html"));

    struct Caso {
        std::string cuerpo;
        json argumentos;
        std::string enElMensaje;
        std::string codigo;
    };
    // Script errors, rejected promises, syntax errors and a BigInt result fail with the code
    // "javascript". Arguments with the key "1a", or arguments given as an array instead of an
    // object, fail with "argumentos".
    const std::vector<Caso> casos = {
        {"throw new Error('se rompió');", json::object(), "se rompió", "javascript"},
        {"return await Promise.reject(new Error('rechazada'));", json::object(), "rechazada", "javascript"},
        {"return noExiste.x;", json::object(), "noExiste", "javascript"},
        {"return (;", json::object(), "", "javascript"},
        {"return 1n;", json::object(), "", "javascript"},  // JSON cannot hold a BigInt
        {"return 1;", {{"1a", 1}}, "1a", "argumentos"},
        {"return 1;", json::array({1}), "", "argumentos"},
    };
    for (const Caso& caso : casos) {
        const auto resultado = esperarTarea(vista.llamar(caso.cuerpo, caso.argumentos));
        ASSERT_TRUE(resultado.has_value()) << caso.cuerpo;
        ASSERT_FALSE(resultado->ok()) << caso.cuerpo;
        EXPECT_EQ(resultado->fallo().codigo, caso.codigo) << caso.cuerpo;
        // find of an empty string returns 0, never npos, so the cases with no expected text check
        // only the code.
        EXPECT_NE(resultado->fallo().mensaje.find(caso.enElMensaje), std::string::npos)
            << caso.cuerpo << ": " << resultado->fallo().mensaje;
    }
    // The view still answers afterwards.
    const auto despues = esperarTarea(vista.llamar("return 'sigue';"));
    ASSERT_TRUE(despues.has_value() && despues->ok());
    EXPECT_EQ(**despues, "sigue");
}

// A call the page never answers ends at the view's limit with a sentence
// of ours: a script that never settles (its promise kept alive, so the
// engine never gives up on it), and one that settles too late, its late
// value dropped. A call whose page is replaced while it waits is dropped by
// the engine without a word (or, once it collects the old page, answered
// with its error): it ends too. The view answers the next call as before.
TEST_F(WebVistaTest, UnaLlamadaSinRespuestaTerminaAlPasarElLimite) {
    OpcionesWebVista opciones = opcionesPrueba();
    // The limit comes from holguraSegundos(1). The late promise settles after limite * 3000 ms,
    // three times the limit: 3000 ms for a limit of 1 s.
    const double limite = prueba::holguraSegundos(1);
    opciones.limiteLlamadas = limite;
    WebVista vista("prueba", opciones);
    vista.cargarPagina(pagina(), carpeta_);
    ASSERT_TRUE(cargada(vista, uriDe(pagina())));

    const std::string tarde =
        "new Promise(r => setTimeout(() => r(7), " + std::to_string(static_cast<long long>(limite * 3000)) + "))";
    const std::string otra = uriDe(carpeta_ / "alta.html");
    const struct {
        std::string cuerpo;
        bool porElLimite;
    } casos[] = {
        {"return await new Promise(r => { window.sinFin = r; });", true},
        {"return await " + tarde + ";", true},
        {"setTimeout(() => { location.href = otra; }, 0); return await " + tarde + ";", false},
    };
    for (const auto& caso : casos) {
        // Every case gets the other page's URI as the argument "otra". Only the third case uses
        // it, to navigate away while its call waits.
        const auto r = esperarTarea(vista.llamar(caso.cuerpo, {{"otra", otra}}));
        EXPECT_TRUE(r.has_value()) << caso.cuerpo << ": the call never ended";
        if (!r) continue;
        EXPECT_FALSE(r->ok()) << caso.cuerpo << ": " << **r;
        // The third case may end at the limit or by the engine's error, so for it only the failure
        // is checked, not the code or message.
        if (r->ok() || !caso.porElLimite) continue;
        EXPECT_EQ(r->fallo().codigo, "tiempo") << caso.cuerpo;
        EXPECT_EQ(r->fallo().mensaje, "La página no ha respondido a tiempo.") << caso.cuerpo;
    }
    // Confirms that the third case really navigated, so its call ended because its page was
    // replaced.
    ASSERT_TRUE(cargada(vista, otra)) << "the page was not replaced";
    const auto despues = esperarTarea(vista.llamar("return 'sigue';"));
    ASSERT_TRUE(despues.has_value() && despues->ok());
    EXPECT_EQ(**despues, "sigue");
}

TEST_F(WebVistaTest, UnMarcoDeLaPaginaNoEntregaMensajes) {
    WebVista vista("prueba", opcionesPrueba());
    Buzon buzon(vista);
    vista.cargarPagina(pagina(), carpeta_);

    // The frame reports after its attempts; its report travels behind them.
    const json* terminado = buzon.esperar("marcoTerminado");
    ASSERT_NE(terminado, nullptr);
    // "directo" being false shows that the frame's own world had no handler to post to either.
    EXPECT_EQ(terminado->at("directo"), false);
    ASSERT_NE(buzon.esperar("listo"), nullptr);
    // The frame's attempted message must be absent even after "listo" has arrived.
    EXPECT_EQ(buzon.buscar("desdeMarco"), nullptr);
}

TEST_F(WebVistaTest, RechazaLosMensajesDeOtrasPaginas) {
    // A sibling folder whose name starts like the allowed one.
    const std::string vecina = uriDe(escribir(raiz_ / "páginas de prueba-falso" / "otra.html", "<p>otra</p>"));
    const std::string base = "file:///sorvenia/editor/base.html";

    struct Caso {
        std::string nombre;
        std::function<void(WebVista&)> mostrar;  // after our page has loaded
        std::string uri;                         // what the view then shows (its start)
        bool entregado;
    };
    // Each case starts from our page and then shows something else; an empty uri means the view
    // stays on our page. Only our own page and HTML loaded with the allowed base are expected to
    // deliver messages.
    const std::vector<Caso> casos = {
        {"nuestra página", [](WebVista&) {}, "", true},
        {"otra carpeta a la que navega la página",
         [&](WebVista& v) { v.evaluar("location.href = " + json(vecina).dump()); }, vecina, false},
        {"una URI data:",
         [](WebVista& v) { webkit_web_view_load_uri(v.vistaWeb(), "data:text/html,<p>ajena</p>"); }, "data:",
         false},
        {"HTML con la base permitida", [&](WebVista& v) { v.cargarHTML("<p>nuestra</p>", base); }, base, true},
        {"HTML sin base", [](WebVista& v) { v.cargarHTML("<p>sin base</p>", ""); }, "about:blank", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A fresh view for each case, so a page shown in one case cannot leave state behind for
        // the next.
        WebVista vista("prueba", opcionesPrueba());
        Buzon buzon(vista);
        vista.cargarPagina(pagina(), carpeta_);
        ASSERT_NE(buzon.esperar("listo"), nullptr);
        caso.mostrar(vista);
        const std::string esperada = caso.uri.empty() ? uriDe(pagina()) : caso.uri;
        ASSERT_TRUE(cargada(vista, esperada));

        const auto donde = sondear(vista);
        ASSERT_TRUE(donde.ok()) << donde.fallo().mensaje;
        // Checks that the probe really ran in the page being judged, so a missing "sonda" means
        // the message was refused, not that it ran somewhere else.
        EXPECT_TRUE(donde->get<std::string>().starts_with(esperada)) << *donde;
        EXPECT_EQ(buzon.buscar("sonda") != nullptr, caso.entregado);
    }
}

TEST_F(WebVistaTest, CadaVistaSirveSuPropioEsquema) {
    std::vector<std::string> pedidosA;
    WebVista a("prueba", opcionesPrueba());
    // View a records every URI asked of it and answers only punto.png. Returning nullopt for any
    // other URI leaves that image unloaded.
    a.registrarEsquema("prueba-recurso", [&](std::string_view uri) -> RespuestaEsquema {
        pedidosA.emplace_back(uri);
        if (uri == "prueba-recurso://imagenes/punto.png") return RecursoEsquema{pngDe(7, 3), "image/png"};
        return std::nullopt;
    });
    WebVista b("prueba", opcionesPrueba());
    // View b answers any URI ending in punto.png with an image of another size and throws for
    // anything else. In the page the throw shows only as a failed image, which "falta" being 0
    // confirms.
    b.registrarEsquema("prueba-recurso", [](std::string_view uri) -> RespuestaEsquema {
        if (uri.ends_with("punto.png")) return RecursoEsquema{pngDe(11, 5), "image/png"};
        throw std::runtime_error("recurso roto");
    });
    // Registered on the shared context by the others, but not by this one.
    WebVista c("prueba", opcionesPrueba());

    // "falta" is the image expected to fail: complete with a naturalWidth of 0 means it failed,
    // while -1 would mean it was still loading.
    const std::string medir =
        "const i = document.getElementById('imagen'), f = document.getElementById('falta');\n"
        "return {ancho: i.naturalWidth, alto: i.naturalHeight, falta: f.complete ? f.naturalWidth : -1};";
    const std::vector<std::pair<WebVista*, json>> casos = {
        {&a, {{"ancho", 7}, {"alto", 3}, {"falta", 0}}},
        {&b, {{"ancho", 11}, {"alto", 5}, {"falta", 0}}},
        {&c, {{"ancho", 0}, {"alto", 0}, {"falta", 0}}},
    };
    // The same page loads in each view. Each view's own scheme handler decides the image's size,
    // and c, which registered none, gets no image at all.
    for (auto& [vista, esperado] : casos) {
        Buzon buzon(*vista);
        vista->cargarPagina(pagina(), carpeta_);
        ASSERT_NE(buzon.esperar("listo"), nullptr);  // after every image has loaded or failed
        const auto medido = esperarTarea(vista->llamar(medir));
        ASSERT_TRUE(medido.has_value() && medido->ok());
        EXPECT_EQ(**medido, esperado) << "vista " << (vista == &a ? "a" : vista == &b ? "b" : "c");
    }
    // Only view a's handler saw requests: exactly the two the page makes, in this order. Loading
    // the same page in views b and c added none.
    EXPECT_EQ(pedidosA, (std::vector<std::string>{"prueba-recurso://imagenes/punto.png",
                                                  "prueba-recurso://no/existe.png"}));
}

TEST_F(WebVistaTest, InstantaneaDelDocumentoEnteroSinMostrarla) {
    WebVista vista("prueba", opcionesPrueba());
    vista.cargarPagina(carpeta_ / "alta.html", carpeta_);

    // A snapshot 800 pixels wide of the whole 2000-pixel document, taken without the view being in
    // a window.
    const auto png = esperarTarea(vista.instantanea(800, FormatoImagen::png));
    ASSERT_TRUE(png.has_value());
    ASSERT_TRUE(png->ok()) << png->fallo().mensaje;
    const Imagen imagen = decodificar(**png);
    ASSERT_TRUE(imagen.pixbuf);
    const auto altoDocumento = esperarTarea(vista.llamar("return document.documentElement.scrollHeight;"));
    ASSERT_TRUE(altoDocumento.has_value() && altoDocumento->ok());
    EXPECT_EQ(**altoDocumento, 2000);
    EXPECT_EQ(imagen.ancho(), 800);
    EXPECT_EQ(imagen.alto(), 2000);
    // Pixels are sampled on both sides of the colour boundaries: red at row 199, green from row
    // 200 to 1799, blue from row 1800. PNG keeps colours exactly, so a tolerance of 2 is enough.
    esperarColor(imagen, 5, 5, {255, 0, 0}, 2);
    esperarColor(imagen, 795, 199, {255, 0, 0}, 2);
    esperarColor(imagen, 400, 200, {0, 255, 0}, 2);
    esperarColor(imagen, 400, 1799, {0, 255, 0}, 2);
    esperarColor(imagen, 5, 1800, {0, 0, 255}, 2);
    esperarColor(imagen, 795, 1995, {0, 0, 255}, 2);

    // A narrower JPEG at quality 80 still keeps the document's height of 2000. Its lossy colours
    // get a tolerance of 24 and are sampled away from the boundaries.
    const auto jpeg = esperarTarea(vista.instantanea(500, FormatoImagen::jpeg, 80));
    ASSERT_TRUE(jpeg.has_value());
    ASSERT_TRUE(jpeg->ok()) << jpeg->fallo().mensaje;
    ASSERT_GE((*jpeg)->size(), 3u);
    EXPECT_EQ((**jpeg)[0], 0xFF);  // the JPEG start-of-image marker
    EXPECT_EQ((**jpeg)[1], 0xD8);
    const Imagen comprimida = decodificar(**jpeg);
    ASSERT_TRUE(comprimida.pixbuf);
    EXPECT_EQ(comprimida.ancho(), 500);
    EXPECT_EQ(comprimida.alto(), 2000);
    esperarColor(comprimida, 20, 20, {255, 0, 0}, 24);
    esperarColor(comprimida, 250, 1000, {0, 255, 0}, 24);
    esperarColor(comprimida, 480, 1980, {0, 0, 255}, 24);
}

TEST_F(WebVistaTest, InstantaneaRechazaAnchosNoValidosYVistasEnVentana) {
    WebVista vista("prueba", opcionesPrueba());
    vista.cargarPagina(carpeta_ / "alta.html", carpeta_);
    for (int ancho : {0, -5, 100000}) {
        const auto r = esperarTarea(vista.instantanea(ancho, FormatoImagen::png));
        ASSERT_TRUE(r.has_value());
        ASSERT_FALSE(r->ok()) << ancho;
        EXPECT_EQ(r->fallo().codigo, "ancho");
    }

    const auto caja = Ref<GtkWidget>::adoptar(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_append(comoG<GtkBox>(caja.get()), vista.widget());
    const auto enVentana = esperarTarea(vista.instantanea(800, FormatoImagen::png));
    ASSERT_TRUE(enVentana.has_value());
    ASSERT_FALSE(enVentana->ok());
    EXPECT_EQ(enVentana->fallo().codigo, "ventana");
    gtk_box_remove(comoG<GtkBox>(caja.get()), vista.widget());

    // Once hosted for a picture, the view can be taken out and shown.
    ASSERT_TRUE(esperarTarea(vista.instantanea(300, FormatoImagen::png)).value().ok());
    // The successful snapshot left the view with a parent host. soltarDelAnfitrion takes it out so
    // it can be placed elsewhere.
    EXPECT_NE(gtk_widget_get_parent(vista.widget()), nullptr);
    vista.soltarDelAnfitrion();
    EXPECT_EQ(gtk_widget_get_parent(vista.widget()), nullptr);
}

using prueba::derribarProcesosWeb;

TEST_F(WebVistaTest, UnaPaginaCuyoProcesoCaeSeVuelveACargarUnaVez) {
    WebVista vista("prueba", opcionesPrueba());
    Buzon buzon(vista);
    vista.cargarPagina(pagina(), carpeta_);
    ASSERT_NE(buzon.esperar("listo"), nullptr);
    // Counts every "listo" message received so far; each load of the page adds one.
    const auto listos = [&] {
        return std::ranges::count_if(buzon.mensajes, [](const json& m) { return m.value("tipo", "") == "listo"; });
    };

    // Loaded again: it says "listo" anew and answers as before.
    ASSERT_GT(derribarProcesosWeb(), 0);
    // After the first fall the page is loaded again by itself, so a second "listo" arrives.
    ASSERT_TRUE(esperarHasta([&] { return listos() == 2; }));
    vista.evaluar("window.prueba.responder({\"n\": 4})");
    const json* respuesta = buzon.esperar("respuesta");
    ASSERT_NE(respuesta, nullptr);
    EXPECT_EQ(respuesta->at("doble"), 8);

    // Falling again at once, it is not loaded again by itself, which could
    // loop: the view says so, with a button that loads it again.
    ASSERT_GT(derribarProcesosWeb(), 0);
    // caida() turns true after the second fall, and the view then shows its own crash page.
    ASSERT_TRUE(esperarHasta([&] { return vista.caida(); })) << "no sign of the second fall";
    ASSERT_TRUE(cargada(vista, "file:///sorvenia/pagina-caida.html"));
    const auto enLaVista = [&](const char* cuerpo) {
        // Calls llamarFuncion directly on the WebKit view, because WebVista::llamar refuses while
        // the page has fallen. The extra reference keeps the view alive during the call. A missing
        // or failed answer becomes the string "sin respuesta".
        const auto propia = Ref<WebKitWebView>::adoptar(comoG<WebKitWebView>(g_object_ref(vista.vistaWeb())));
        const auto r = esperarTarea(llamarFuncion(propia, "", cuerpo, json::object()));
        return r && r->ok() ? **r : json("sin respuesta");
    };
    EXPECT_EQ(enLaVista("return document.getElementById('texto-caida').textContent;"),
              "Esta página se ha cerrado por un fallo.");
    EXPECT_EQ(enLaVista("return document.getElementById('volver-a-cargar').textContent;"), "Volver a cargar");
    // Calls into the page fail with a sentence of ours, not the engine's.
    const auto llamada = esperarTarea(vista.llamar("return 1;"));
    ASSERT_TRUE(llamada.has_value());
    ASSERT_FALSE(llamada->ok());
    EXPECT_EQ(llamada->fallo().codigo, "caida");
    EXPECT_EQ(llamada->fallo().mensaje, "La página se ha cerrado por un fallo y no responde.");
    // Messages of the sentence's page never reach the model, even one
    // dressed as the page's own.
    enLaVista("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'listo'})}));");
    // The count stays at 2: the fake "listo" sent from the crash page was not delivered.
    EXPECT_EQ(listos(), 2);

    // The button loads the page again: it says "listo" and answers.
    enLaVista("document.getElementById('volver-a-cargar').click();");
    ASSERT_TRUE(esperarHasta([&] { return listos() == 3; })) << "the button did not load the page again";
    // A reload started by the button clears the fallen state.
    EXPECT_FALSE(vista.caida());
    const auto otra = esperarTarea(vista.llamar("return window.prueba ? 5 : 0;"));
    ASSERT_TRUE(otra.has_value() && otra->ok());
    EXPECT_EQ(**otra, 5);
}

// A page that dies during a call: the call ends with our sentence.
TEST_F(WebVistaTest, UnaLlamadaCuyaPaginaCaeTerminaConUnaFraseNuestra) {
    WebVista vista("prueba", opcionesPrueba());
    Buzon buzon(vista);
    vista.cargarPagina(pagina(), carpeta_);
    ASSERT_NE(buzon.esperar("listo"), nullptr);
    // The script announces the call with its own message before awaiting a promise that never
    // settles, so the test knows the call has reached the page before it ends the process.
    prueba::Pendiente<Resultado<json>> pendiente(vista.llamar(
        "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'llamada'})}));\n"
        "return await new Promise(() => {});"));
    ASSERT_NE(buzon.esperar("llamada"), nullptr) << "the call never reached the page";
    ASSERT_GT(derribarProcesosWeb(), 0);
    // The call must end with the code "caida" and the sentence for a page that fell before
    // answering.
    const auto r = pendiente.esperar();
    ASSERT_TRUE(r.has_value()) << "the call never ended";
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(r->fallo().codigo, "caida");
    EXPECT_EQ(r->fallo().mensaje, "La página se ha cerrado por un fallo antes de responder.");
}

// At quit every view's web process ends, one stuck in a script included:
// such a process would not notice the application is gone.
TEST_F(WebVistaTest, AlSalirNingunProcesoWebSobrevive) {
    WebVista ocupada("prueba", opcionesPrueba());
    WebVista otra("prueba", opcionesPrueba());
    OpcionesWebVista deFuera = opcionesPrueba();
    // The third view is marked as showing outside content, so the quit covers that kind of view
    // too.
    deFuera.contenidoAjeno = true;
    WebVista ajena("ajena", deFuera);
    Buzon buzon(ocupada);
    ocupada.cargarPagina(pagina(), carpeta_);
    otra.cargarHTML("<p>hola</p>", "file:///sorvenia/base.html");
    ajena.cargarHTML("<p>de fuera</p>", "file:///sorvenia/ajena.html");
    ASSERT_NE(buzon.esperar("listo"), nullptr);
    ASSERT_TRUE(cargada(otra, "file:///sorvenia/base.html"));
    ASSERT_TRUE(cargada(ajena, "file:///sorvenia/ajena.html"));
    // The endless loop starts after the call returns, which leaves that web process busy forever
    // inside a script.
    ocupada.evaluar("setTimeout(() => { for (;;) {} }, 0);");
    // procesosWebBajo lists the web processes under this test's process. Some must exist, or the
    // check after the quit would prove nothing.
    ASSERT_FALSE(prueba::procesosWebBajo(::getpid()).empty());

    // Ends the web processes of all views at once, the busy one included.
    WebVista::terminarTodas();
    EXPECT_TRUE(esperarHasta([] { return prueba::procesosWebBajo(::getpid()).empty(); }))
        << prueba::procesosWebBajo(::getpid()).size() << " web processes still running";
    EXPECT_FALSE(ocupada.caida()) << "ended on purpose: no sentence, no reload";
}

TEST_F(WebVistaTest, UnaLlamadaPendienteTerminaAunqueLaVistaSeDestruya) {
    auto vista = std::make_unique<WebVista>("prueba", opcionesPrueba());
    vista->cargarHTML("<p>hola</p>", "file:///sorvenia/base.html");
    ASSERT_TRUE(cargada(*vista, "file:///sorvenia/base.html"));

    prueba::Pendiente<Resultado<json>> pendiente(
        vista->llamar("return await new Promise(r => setTimeout(() => r(7), 100));"));
    // The 30 ms wait is shorter than the script's 100 ms timer, so the view is destroyed while its
    // promise is still pending.
    prueba::dejarCorrer(std::chrono::milliseconds(30));  // lets the call reach WebKit
    vista.reset();
    const auto resultado = pendiente.esperar();
    ASSERT_TRUE(resultado.has_value());
    ASSERT_TRUE(resultado->ok()) << resultado->fallo().mensaje;
    // The call still resolves with the page's value, 7, after its view was destroyed.
    EXPECT_EQ(**resultado, 7);
}

}  // namespace
}  // namespace sorvenia
