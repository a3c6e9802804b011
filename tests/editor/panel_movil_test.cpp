// The editor page's mobile panel in a real WebKitGTK view under a display
// (Xvfb), never shown: native code's "app" messages are handed to
// window.tarvel.app as the editor would, and what the page posts back is
// read from its messages. The build's button, its log and result, the
// mirror beside the chat, and the layout of a 1000-pixel-wide window.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diseno_prueba.h"
#include "editor_prueba.h"
#include "esperar_bucle.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::cruzan;
using prueba::dentro;
using prueba::Buzon;
using prueba::esperarTarea;
using prueba::pausa;

json resumenMovil(bool movil) {
    json r = {{"carpeta", "/home/ana/Sitios/reservas-ercilla"},
              {"nombre", "Reservas Ercilla"},
              {"fase", "construccion"},
              {"hayAplicacion", true},
              {"hechas", 2},
              {"total", 5},
              {"vista", nullptr},
              {"diseno", nullptr},
              {"plan", nullptr}};
    if (movil) r["movil"] = true;
    return r;
}

// Debian's adb package: /usr/lib/android-sdk with adb alone, and native
// code's reason when a build is asked for there.
const std::string falta = "Faltan la plataforma de Android y las build-tools en /usr/lib/android-sdk.";
const json entornoDebian = {{"xcode", nullptr},
                            {"android", false},
                            {"avds", json::array()},
                            {"jdk", true},
                            {"sdk", nullptr},
                            {"sdkFalta", falta},
                            {"jdkRuta", "/usr/lib/jvm/java-17-openjdk-amd64"},
                            {"studio", false},
                            {"plataforma", "linux"}};
const std::string porQueNoCompila = "No se puede compilar porque el SDK de Android está incompleto. " + falta +
                                    " Instala lo que falta desde Android Studio (Tools › SDK Manager), o indica en "
                                    "ANDROID_HOME la carpeta de un SDK completo.";

const json entornoVacio = {{"xcode", nullptr}, {"android", false}, {"avds", json::array()}, {"jdk", false}};
const json entornoCompleto = {{"xcode", nullptr},
                              {"android", true},
                              {"avds", json::array({"Pixel_8_API_35"})},
                              {"jdk", true},
                              {"sdk", "/home/ana/Android/Sdk"},
                              {"jdkRuta", "/usr/lib/jvm/java-17-openjdk-amd64"},
                              {"studio", true}};

// A 420 × 908 picture of a phone app (status bar, header, cards, button),
// as the mirror sends it: a PNG in a data URL.
std::string fotogramaMovil() {
    constexpr int ancho = 420;
    constexpr int alto = 908;
    const auto imagen = Ref<GdkPixbuf>::adoptar(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, ancho, alto));
    guchar* pixeles = gdk_pixbuf_get_pixels(imagen.get());
    const int fila = gdk_pixbuf_get_rowstride(imagen.get());
    const auto pintar = [&](int x0, int y0, int x1, int y1, guchar r, guchar g, guchar b) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                guchar* p = pixeles + static_cast<std::ptrdiff_t>(y) * fila + x * 3;
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
    };
    pintar(0, 0, ancho, alto, 246, 244, 239);        // the screen's cream background
    pintar(0, 0, ancho, 48, 20, 22, 28);             // status bar
    pintar(0, 48, ancho, 220, 196, 74, 40);          // the app's header
    for (int i = 0; i < 4; ++i) pintar(24, 250 + i * 130, ancho - 24, 360 + i * 130, 255, 255, 255);
    pintar(24, 800, ancho - 24, 860, 40, 120, 90);   // the booking button
    gchar* bytes = nullptr;
    gsize largo = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(imagen.get(), &bytes, &largo, "png", nullptr, nullptr));
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes), largo);
    std::string url = std::string("data:image/png;base64,") + base64;
    g_free(base64);
    g_free(bytes);
    return url;
}

class PanelMovilTest : public prueba::EditorPrueba {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(abrirEditor({.inspeccionable = true}));
        cargar(prueba::cargaEditor(prueba::disenoGuardado(), "Reservas Ercilla"));
    }

    // What native code sends through the editor's app function.
    void app(const json& dato) { llamar("window.tarvel.app(dato); return true;", {{"dato", dato}}); }
    void movil(const json& dato) { app({{"movil", dato}}); }

    void pulsar(const std::string& id) {
        EXPECT_EQ(
            llamar(
                "const b = document.getElementById(id); if (!b || b.disabled || b.hidden) return false; b.click(); return true;",
                {{"id", id}}),
            json(true))
            << id;
    }

    json propiedad(const std::string& id, const std::string& cual) {
        return llamar("const e = document.getElementById(id); return e ? e[cual] : null;",
                      {{"id", id}, {"cual", cual}});
    }

    // The app actions the page posted, in order.
    std::vector<std::string> acciones() const {
        std::vector<std::string> r;
        for (const json& m : buzon_->de("app")) r.push_back(m.value("accion", ""));
        return r;
    }
    long cuantas(const std::string& accion) const {
        const auto a = acciones();
        return std::count(a.begin(), a.end(), accion);
    }

    // Opens the mobile panel from the app menu, as the user does.
    void abrirPanel() {
        app({{"proyecto", resumenMovil(true)}});
        pulsar("app-boton");
        pulsar("app-movil");
        EXPECT_EQ(propiedad("panel-movil", "hidden"), json(false));
    }
};

TEST_F(PanelMovilTest, SoloUnProyectoMovilOfreceElPanel) {
    app({{"proyecto", resumenMovil(false)}});
    pulsar("app-boton");
    EXPECT_EQ(llamar("return Boolean(document.getElementById('app-movil'));"), json(false));
    pulsar("app-boton");  // closes the menu
    abrirPanel();
    // Opening asks what this computer has.
    EXPECT_EQ(acciones(), std::vector<std::string>{"movilEntorno"});
}

TEST_F(PanelMovilTest, LoQueFaltaLoQueHayYUnaSolaCompilacion) {
    abrirPanel();
    const std::string filas =
        "return [...document.querySelectorAll('#movil-entorno [data-requisito]')]"
        ".map((f) => [f.dataset.requisito, f.dataset.listo, f.textContent]);";

    movil({{"entorno", entornoVacio}});
    const json faltan = llamar(filas);
    ASSERT_EQ(faltan.size(), 3u) << faltan.dump();
    for (const json& f : faltan) EXPECT_EQ(f[1], "false") << f.dump();
    EXPECT_NE(faltan[0][2].get<std::string>().find("Instala Android Studio"), std::string::npos) << faltan.dump();
    EXPECT_NE(faltan[1][2].get<std::string>().find("openjdk-17-jdk"), std::string::npos) << faltan.dump();
    // Native code looks again when pressed, and says why it cannot build.
    EXPECT_EQ(propiedad("movil-compilar", "disabled"), json(false));
    EXPECT_TRUE(fotografiarPagina(1000, "editor-movil-sin-nada.png"));

    movil({{"entorno", entornoCompleto}});
    const json hay = llamar(filas);
    ASSERT_EQ(hay.size(), 4u) << hay.dump();
    for (const json& f : hay) EXPECT_EQ(f[1], "true") << f.dump();
    EXPECT_NE(hay[0][2].get<std::string>().find("/home/ana/Android/Sdk"), std::string::npos);

    // iPhone: one sentence, and nothing to press.
    EXPECT_NE(propiedad("movil-iphone", "textContent").get<std::string>().find("Mac"), std::string::npos);
    EXPECT_EQ(llamar("return [...document.querySelectorAll('#panel-movil button, #movil-espejo button')]"
                     ".filter((b) => /iphone|xcode|simulador|ios/i.test(b.textContent)).length;"),
              json(0));

    // Two presses in a row post one build; the button stays off while it runs.
    EXPECT_EQ(llamar("const b = document.getElementById('movil-compilar'); b.click(); b.click(); return b.disabled;"),
              json(true));
    EXPECT_EQ(cuantas("compilar"), 1);
    EXPECT_EQ(buzon_->ultimo("app")->value("plataforma", ""), "android");
    movil({{"compilando", "android"}});
    for (const char* linea : {"> Task :app:mergeDebugResources", "> Task :app:compileDebugKotlin", "Arrancando el emulador Pixel_8_API_35…"})
        movil({{"linea", linea}});
    EXPECT_EQ(propiedad("movil-registro", "textContent"),
              "> Task :app:mergeDebugResources\n> Task :app:compileDebugKotlin\nArrancando el emulador Pixel_8_API_35…\n");
    EXPECT_EQ(llamar("const b = document.getElementById('movil-compilar'); b.click(); return b.disabled;"), json(true));
    EXPECT_EQ(cuantas("compilar"), 1);

    // A failure shows its text as an error and frees the button.
    movil({{"compilado", "android"}, {"ok", false},
           {"texto", "e: MainActivity.kt:14:5 Unresolved reference: Boton\nFAILURE: Build failed with an exception."}});
    EXPECT_EQ(propiedad("movil-resultado", "className"), "movil-resultado mal");
    EXPECT_EQ(propiedad("movil-resultado", "textContent"),
              "e: MainActivity.kt:14:5 Unresolved reference: Boton\nFAILURE: Build failed with an exception.");
    EXPECT_EQ(propiedad("movil-compilar", "disabled"), json(false));

    // The next build empties the log and can end well.
    pulsar("movil-compilar");
    EXPECT_EQ(cuantas("compilar"), 2);
    EXPECT_EQ(propiedad("movil-registro", "textContent"), "");
    movil({{"compilando", "android"}});
    movil({{"linea", "> Task :app:assembleDebug"}});
    movil({{"compilado", "android"}, {"ok", true}, {"texto", "Abierta en el emulador."}});
    EXPECT_EQ(propiedad("movil-resultado", "className"), "movil-resultado bien");
    EXPECT_EQ(propiedad("movil-resultado", "textContent"), "Abierta en el emulador.");
    EXPECT_EQ(propiedad("movil-registro", "textContent"), "> Task :app:assembleDebug\n");

    // Android Studio; a notice from native code is shown.
    pulsar("movil-studio");
    EXPECT_EQ(acciones().back(), "androidStudio");
    movil({{"aviso", "El emulador no ha terminado de arrancar. Prueba otra vez en un momento."}});
    EXPECT_NE(llamar("return document.getElementById('avisos').textContent;")
                  .get<std::string>()
                  .find("El emulador no ha terminado"),
              std::string::npos);
    // An address nothing could open stays in the panel, to be copied.
    EXPECT_EQ(propiedad("movil-enlace", "hidden"), json(true));
    movil({{"aviso", "No he podido abrir Android Studio ni el navegador."}, {"enlace", "https://developer.android.com/studio"}});
    EXPECT_EQ(propiedad("movil-enlace", "hidden"), json(false));
    EXPECT_NE(propiedad("movil-enlace", "textContent").get<std::string>().find("https://developer.android.com/studio"),
              std::string::npos);
}

// Debian's adb package leaves /usr/lib/android-sdk with adb alone: the row
// says what is missing, and a press gets native code's reason in red.
TEST_F(PanelMovilTest, UnSdkIncompletoDiceLoQueFaltaYPorQueNoCompila) {
    abrirPanel();
    movil({{"entorno", entornoDebian}});
    const json sdk = llamar(
        "const f = document.querySelector('#movil-entorno [data-requisito=sdk]');"
        "return [f.dataset.listo, f.className, f.querySelector('.movil-estado-requisito').textContent,"
        "  f.querySelector('small').textContent];");
    EXPECT_EQ(sdk, json({"false", "movil-requisito falta", "Incompleto",
                         falta + " Instala lo que falta desde Android Studio (Tools › SDK Manager), o indica en "
                                 "ANDROID_HOME la carpeta de un SDK completo."}));

    pulsar("movil-compilar");
    EXPECT_EQ(cuantas("compilar"), 1);
    movil({{"compilando", "android"}});
    movil({{"entorno", entornoDebian}});
    movil({{"compilado", "android"}, {"ok", false}, {"texto", porQueNoCompila}});
    EXPECT_EQ(propiedad("movil-resultado", "className"), "movil-resultado mal");
    EXPECT_EQ(propiedad("movil-resultado", "textContent"), porQueNoCompila);
    EXPECT_EQ(propiedad("movil-compilar", "disabled"), json(false));
    EXPECT_TRUE(fotografiarPagina(1440, "editor-movil-sdk-incompleto.png"));
    EXPECT_TRUE(fotografiarPagina(1000, "editor-movil-sdk-incompleto-1000.png"));
}

// In a window of 1010 × 715, where a user met it (a page of 1000 × 640 once
// the title and menu bars are off), with the mirror's card asked for: the
// panel's left edge leaves no strip of the pages list showing (it keeps
// clear of the list, or hides it), and a build refused with its long reason
// brings that reason into the panel's visible part, below a log that filled
// the panel.
TEST_F(PanelMovilTest, EnUnaVentanaPequenaElMotivoSeVeYLaListaNoAsoma) {
    ASSERT_NO_FATAL_FAILURE(enVentana(1000, 640));
    abrirPanel();
    movil({{"entorno", entornoDebian}});
    const std::string mirar =
        "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };\n"
        "const seVe = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible';\n"
        "const p = document.getElementById('panel-movil'), r = p.getBoundingClientRect();\n"
        "const x = r.left + p.clientLeft, y = r.top + p.clientTop;\n"
        "const espejo = document.getElementById('movil-espejo');\n"
        "return {panel: caja(p), vista: [x, y, x + p.clientWidth, y + p.clientHeight],\n"
        "  resultado: caja(document.getElementById('movil-resultado')),\n"
        "  lista: [...document.querySelectorAll('.lateral.izquierda :is(h2, button, .fila, .atajos)')].filter(seVe).map(caja),\n"
        "  espejo: seVe(espejo) ? caja(espejo) : null};";
    // What shows of the list is wholly beside the panel or wholly under it.
    const auto sinTira = [](const json& m) {
        for (const auto& e : m["lista"])
            if (cruzan(e, m["panel"]) && !dentro(e, m["panel"])) return false;
        return true;
    };
    const json solo = llamar(mirar);
    ASSERT_TRUE(solo.is_object()) << solo;
    EXPECT_TRUE(sinTira(solo)) << "the list shows at the panel's edge: " << solo;

    pulsar("movil-espejo-boton");
    ASSERT_TRUE(prueba::esperarHasta([&] {
        const json e = llamar(mirar);
        return e.is_object() && e["espejo"].is_array() && e["panel"][2].get<double>() <= e["espejo"][0].get<double>();
    })) << llamar(mirar);
    pulsar("movil-compilar");
    movil({{"compilando", "android"}});
    for (int i = 0; i < 30; ++i) movil({{"linea", "> Task :app:compileDebugKotlin"}});
    movil({{"compilado", "android"}, {"ok", false}, {"texto", porQueNoCompila}});
    const json m = llamar(mirar);
    ASSERT_TRUE(m.is_object()) << m;
    EXPECT_TRUE(sinTira(m)) << "the list shows at the panel's edge: " << m;
    EXPECT_GE(m["panel"][2].get<double>() - m["panel"][0].get<double>(), 340) << m;
    const json& r = m["resultado"];
    const json& v = m["vista"];
    EXPECT_GT(r[3].get<double>(), r[1].get<double>()) << "no reason shown";
    EXPECT_TRUE(r[1].get<double>() >= v[1].get<double>() - 0.5 && r[3].get<double>() <= v[3].get<double>() + 0.5)
        << "the reason " << r << " is out of the panel's sight " << v;
    EXPECT_TRUE(fotografiarVentana("editor-movil-motivo-1010x715.png"));
}

TEST_F(PanelMovilTest, ElEspejoMuestraSoloImagenesJuntoAlChat) {
    // The photograph's window: 1000 pixels wide, 600 tall (the snapshot's
    // viewport), a little smaller than the smallest window the app allows.
    ASSERT_TRUE(esperarTarea(vista_->instantanea(1000, FormatoImagen::png)).value().ok());
    abrirPanel();
    movil({{"entorno", {{"xcode", nullptr},
                        {"android", true},
                        {"avds", json::array({"Pixel_8_API_35"})},
                        {"jdk", true},
                        {"dispositivoAndroid", "emulator-5554"}}}});
    pulsar("movil-compilar");
    movil({{"compilando", "android"}});
    for (const char* linea : {"> Task :app:preBuild UP-TO-DATE", "> Task :app:compileDebugKotlin", "> Task :app:packageDebug",
                              "> Task :app:assembleDebug", "Performing Streamed Install", "Success"})
        movil({{"linea", linea}});
    movil({{"compilado", "android"}, {"ok", true}, {"texto", "Abierta en el emulador."}});

    // What is not a picture never reaches the card.
    for (const char* falso : {"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==", "javascript:alert(1)",
                              "https://ejemplo.com/pantalla.png", "data:image/svg+xml;base64,PHN2Zy8+"}) {
        movil({{"pantalla", falso}, {"plataforma", "android"}});
        EXPECT_EQ(propiedad("movil-espejo", "hidden"), json(true)) << falso;
    }
    const std::string foto = fotogramaMovil();
    movil({{"pantalla", foto}, {"plataforma", "android"}});
    EXPECT_EQ(propiedad("movil-espejo", "hidden"), json(false));
    EXPECT_EQ(
        llamar(
            "const i = document.getElementById('movil-pantalla'); await i.decode(); return [i.naturalWidth, i.src === src];",
            {{"src", foto}}),
        json({420, true}));
    EXPECT_EQ(propiedad("movil-espejo-boton", "textContent"), "Dejar de ver");
    pausa(100);  // the panel makes room for the card once it has its size

    // Beside the chat, clear of the panel, everything inside the window.
    const json r = llamar(
        "const caja = (s) => { const r = document.querySelector(s).getBoundingClientRect();"
        "  return {l: r.left, r: r.right, t: r.top, b: r.bottom}; };"
        "return {ventana: [innerWidth, innerHeight], chat: caja('.lateral.derecha'), espejo: caja('#movil-espejo'),"
        "  panel: caja('#panel-movil'), compilar: caja('#movil-compilar'), espejoBoton: caja('#movil-espejo-boton'),"
        "  registro: caja('#movil-registro'), foto: caja('#movil-pantalla')};");
    ASSERT_TRUE(r.is_object()) << r.dump();
    EXPECT_EQ(r["ventana"], json({1000, 600}));
    EXPECT_LE(r["espejo"]["r"].get<double>(), r["chat"]["l"].get<double>());
    EXPECT_GT(r["espejo"]["r"].get<double>(), r["chat"]["l"].get<double>() - 24);
    EXPECT_LE(r["panel"]["r"].get<double>(), r["espejo"]["l"].get<double>());
    EXPECT_GE(r["panel"]["l"].get<double>(), 0);
    EXPECT_GE(r["panel"]["r"].get<double>() - r["panel"]["l"].get<double>(), 340) << r.dump();
    for (const char* parte : {"espejo", "panel", "compilar", "espejoBoton", "foto"}) {
        EXPECT_LE(r[parte]["b"].get<double>(), 600) << parte << " " << r.dump();
        EXPECT_GE(r[parte]["t"].get<double>(), 48) << parte << " " << r.dump();
    }
    for (const char* boton : {"compilar", "espejoBoton"})
        EXPECT_LE(r[boton]["r"].get<double>(), r["panel"]["r"].get<double>()) << boton << " " << r.dump();
    EXPECT_GE(r["registro"]["b"].get<double>() - r["registro"]["t"].get<double>(), 60) << r.dump();

    const auto imagen = fotografiarPagina(1000, "editor-movil.png");
    ASSERT_TRUE(imagen);
    // The app's orange header, drawn where the page put the frame.
    const int x = static_cast<int>((r["foto"]["l"].get<double>() + r["foto"]["r"].get<double>()) / 2);
    const int y = static_cast<int>(r["foto"]["t"].get<double>() + (r["foto"]["b"].get<double>() - r["foto"]["t"].get<double>()) * 0.15);
    const auto cabecera = imagen->color(x, y);
    EXPECT_GT(cabecera[0], 150);
    EXPECT_LT(cabecera[2], 90);

    // The device goes: its last frame goes with it, the card says so and the
    // device row follows; its screen coming back takes the sentence away.
    const std::string filaDispositivo =
        "return document.querySelector('#movil-entorno [data-requisito=dispositivo] small').textContent;";
    EXPECT_EQ(llamar(filaDispositivo), "Emulador en marcha (emulator-5554)");
    movil({{"dispositivo", nullptr}, {"desconectado", "El dispositivo se ha desconectado."}});
    EXPECT_EQ(propiedad("movil-espejo", "hidden"), json(false));
    EXPECT_EQ(propiedad("movil-pantalla", "hidden"), json(true));
    EXPECT_EQ(propiedad("movil-espejo-espera", "hidden"), json(false));
    EXPECT_EQ(propiedad("movil-espejo-espera", "textContent"), "El dispositivo se ha desconectado.");
    EXPECT_EQ(llamar(filaDispositivo), "Emulador «Pixel_8_API_35»: se arranca al compilar");
    EXPECT_TRUE(fotografiarPagina(1000, "editor-movil-desconectado-1000.png"));
    EXPECT_TRUE(fotografiarPagina(1440, "editor-movil-desconectado.png"));
    movil({{"dispositivo", "emulator-5554"}});
    movil({{"pantalla", foto}, {"plataforma", "android"}});
    EXPECT_EQ(propiedad("movil-pantalla", "hidden"), json(false));
    EXPECT_EQ(propiedad("movil-espejo-espera", "hidden"), json(true));
    EXPECT_EQ(llamar(filaDispositivo), "Emulador en marcha (emulator-5554)");

    // Stopped: the card goes, and a capture still on its way is not shown.
    pulsar("movil-espejo-parar");
    EXPECT_EQ(acciones().back(), "espejoParar");
    EXPECT_EQ(propiedad("movil-espejo", "hidden"), json(true));
    movil({{"pantalla", foto}, {"plataforma", "android"}});
    EXPECT_EQ(propiedad("movil-espejo", "hidden"), json(true));
    pulsar("movil-espejo-boton");
    EXPECT_EQ(buzon_->ultimo("app")->value("accion", ""), "espejo");
    EXPECT_EQ(buzon_->ultimo("app")->value("plataforma", ""), "android");
}

}  // namespace
}  // namespace sorvenia
