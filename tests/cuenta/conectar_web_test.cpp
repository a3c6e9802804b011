// The sign-in page with its native side, in a real web view (under Xvfb):
// what the page shows for each state of the account, what its controls do,
// and which messages are turned away.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cache_propia.h"
#include "cuenta/gui/conectar_web.h"
#include "cuenta_prueba.h"
#include "esperar_bucle.h"
#include "invitaciones.h"
#include "pagina_prueba.h"
#include "patrones.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/navegador.h"
#include "sitio_conexion.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;

// The desktop's default browser for this program: a stand-in, the handler of
// web links in XDG folders of the program's own (GLib reads them once, so
// they are in place before any test). It writes down the link it is given,
// waits until the test lets it go, and ends with the status the test chose.
class NavegadorFalso : public testing::Environment {
public:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "navegador-falso-XXXXXX").string();
        raiz_ = ::mkdtemp(plantilla.data());
        fs::create_directories(raiz_ / "data" / "applications");
        fs::create_directories(raiz_ / "config");
        const fs::path programa = raiz_ / "navegador.sh";
        std::ofstream(programa) << "#!/bin/sh\n"
                                   "printf '%s\\n' \"$1\" >> '" << (raiz_ / "abiertos.txt").string() << "'\n"
                                   "for _ in $(seq 1200); do [ -e '" << salida().string() << "' ] && break; sleep 0.05; done\n"
                                   "exit \"$(cat '" << salida().string() << "' 2>/dev/null || echo 0)\"\n";
        fs::permissions(programa, fs::perms::owner_all);
        std::ofstream(raiz_ / "data" / "applications" / "navegador-falso.desktop")
            << "[Desktop Entry]\nType=Application\nName=Navegador falso\nExec=" << programa.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        std::ofstream(raiz_ / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=navegador-falso.desktop\n"
               "x-scheme-handler/https=navegador-falso.desktop\n";
        ::setenv("XDG_DATA_HOME", (raiz_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (raiz_ / "config").c_str(), 1);
    }
    void TearDown() override {
        terminar(0);  // no stand-in is left waiting
        std::error_code ec;
        fs::remove_all(raiz_, ec);
    }

    // The links it was started with, one a line.
    std::string abiertos() const {
        std::ifstream f(raiz_ / "abiertos.txt");
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // Lets a waiting stand-in end, with `estado`.
    void terminar(int estado) const { std::ofstream(salida()) << estado; }

private:
    fs::path salida() const { return raiz_ / "salida"; }
    fs::path raiz_;
};

NavegadorFalso* const navegadorFalso =
    dynamic_cast<NavegadorFalso*>(testing::AddGlobalTestEnvironment(new NavegadorFalso));

class ConectarWebTest : public prueba::CuentaPrueba {
protected:
    static void SetUpTestSuite() {
        prueba::usarCachePropia();
        ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run).";
    }

    void SetUp() override {
        CuentaPrueba::SetUp();
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();
        anterior_ = Navegador::usarAbridor([this](const std::string& uri) {
            abiertos.push_back(uri);
            return abrirFunciona;
        });
        cuenta = crear();
        pantalla = std::make_unique<ConectarWeb>(cuenta);
        ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
        gtk_window_set_default_size(ventana.get(), 1000, 640);
        gtk_window_set_child(ventana.get(), pantalla->widget());
        gtk_window_present(ventana.get());
    }
    void TearDown() override {
        gtk_window_set_child(ventana.get(), nullptr);
        gtk_window_destroy(ventana.get());
        pantalla.reset();
        Navegador::usarAbridor(anterior_);
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();
        CuentaPrueba::TearDown();
    }

    json ejecutar(const std::string& js) {
        const auto r = esperarTarea(webVista().llamar(js));
        return r && *r ? **r : json("(sin respuesta)");
    }
    WebVista& webVista();

    // {"estado": "reposo" | "espera", "error": shown text or ""}
    json pagina() {
        return ejecutar("return {estado: document.body.dataset.estado || '', error: "
                        "document.getElementById('error').hidden ? '' : document.getElementById('error').textContent};");
    }
    bool muestra(const std::string& estado, const std::string& error) {
        return esperarHasta([&] { return pagina() == json({{"estado", estado}, {"error", error}}); });
    }
    void pulsar(const std::string& id) { ejecutar("document.getElementById('" + id + "').click();"); }
    // What the wait shows: that the browser was opened, or the link to copy.
    json partesDeLaEspera() {
        return ejecutar("const v = (id) => !document.getElementById(id).hidden && "
                        "document.getElementById(id).offsetParent !== null;"
                        "return {abierto: v('abierto'), sinNavegador: v('sin-navegador'), copiar: v('copiar'),"
                        " enlace: document.getElementById('enlace').textContent};");
    }
    // Pictures of the page at the application window's first size and at
    // its smallest, once the page has that width.
    void fotografiar(const std::string& nombre) {
        for (const auto& tamano : {std::pair{1440, 900}, std::pair{1000, 640}}) {
            const int ancho = tamano.first;
            const int alto = tamano.second;
            const std::string archivo = nombre + "-" + std::to_string(ancho) + "x" + std::to_string(alto) + ".png";
            gtk_window_set_default_size(ventana.get(), ancho, alto);
            ASSERT_TRUE(esperarHasta([&] { return ejecutar("return innerWidth;") == json(ancho); })) << archivo;
            EXPECT_LE(ejecutar("return document.documentElement.scrollWidth;").get<int>(), ancho) << archivo;
            prueba::pausa(300);  // the view hands over its frame at the new size
            const auto foto = prueba::guardarFoto(prueba::pngDeVentana(ventana.get()), archivo);
            ASSERT_TRUE(foto) << archivo;
            EXPECT_EQ(foto->ancho, ancho) << archivo;
        }
    }

    std::shared_ptr<Cuenta> cuenta;
    std::unique_ptr<ConectarWeb> pantalla;
    Ref<GtkWindow> ventana;
    std::vector<std::string> abiertos;
    bool abrirFunciona = true;

private:
    Navegador::Abridor anterior_;
};

WebVista& ConectarWebTest::webVista() { return pantalla->vista(); }

TEST_F(ConectarWebTest, LaPaginaSigueElEstadoDeLaCuenta) {
    ASSERT_TRUE(muestra("reposo", "")) << pagina();

    pulsar("conectar");
    ASSERT_TRUE(muestra("espera", "")) << pagina();
    EXPECT_TRUE(cuenta->conectando());
    // Named once the account's address is known to be this user's.
    ASSERT_TRUE(esperarHasta([&] { return cuenta->enlaceConexion().has_value(); }));

    pulsar("copiar");
    ASSERT_TRUE(esperarHasta([&] { return !ejecutar("return document.getElementById('copiado').hidden;").get<bool>(); }));
    // The notice shows as the button is pressed; the copy is made when the
    // page's message reaches native code, a moment later.
    GdkClipboard* portapapeles = gdk_display_get_clipboard(gdk_display_get_default());
    ASSERT_TRUE(esperarHasta([&] { return gdk_clipboard_get_content(portapapeles) != nullptr; }));
    GdkContentProvider* contenido = gdk_clipboard_get_content(portapapeles);
    GValue valor = G_VALUE_INIT;
    g_value_init(&valor, G_TYPE_STRING);
    ASSERT_TRUE(gdk_content_provider_get_value(contenido, &valor, nullptr));
    EXPECT_EQ(std::string(g_value_get_string(&valor)), *cuenta->enlaceConexion());
    g_value_unset(&valor);

    // The callback of another attempt: the message shows, the wait goes on.
    cuenta->recibir("sorvenia-tarvel://conectar?state=otro&code=x");
    EXPECT_TRUE(muestra("espera", "La respuesta no corresponde a esta conexión."));

    pulsar("cancelar");
    EXPECT_TRUE(muestra("reposo", "La respuesta no corresponde a esta conexión."));
    EXPECT_FALSE(cuenta->conectando());

    pulsar("registro");
    ASSERT_TRUE(esperarHasta([&] { return !abiertos.empty(); }));
    EXPECT_EQ(abiertos.back(), servicio.base() + "/registro/");
}

// No browser could be opened: the page does not say it opened one; it shows
// the link to copy, and once a browser opens it says so again.
TEST_F(ConectarWebTest, SinNavegadorLaPaginaMuestraElEnlaceParaCopiar) {
    fijarIdAplicacion("es.sorvenia.tarvel");
    abrirFunciona = false;
    ASSERT_TRUE(muestra("reposo", "")) << pagina();
    pulsar("conectar");
    ASSERT_TRUE(muestra("espera", "No se ha podido abrir el navegador.")) << pagina();
    ASSERT_TRUE(cuenta->enlaceConexion());
    EXPECT_EQ(partesDeLaEspera(), json({{"abierto", false},
                                        {"sinNavegador", true},
                                        {"copiar", true},
                                        {"enlace", *cuenta->enlaceConexion()}}));

    pulsar("copiar");
    ASSERT_TRUE(esperarHasta([&] { return !ejecutar("return document.getElementById('copiado').hidden;").get<bool>(); }));

    abrirFunciona = true;
    pulsar("reabrir");
    ASSERT_TRUE(muestra("espera", "")) << pagina();
    EXPECT_EQ(partesDeLaEspera(), json({{"abierto", true}, {"sinNavegador", false}, {"copiar", true}, {"enlace", ""}}));
}

// The desktop's browser is started but ends in failure (it could not come
// up): the page, which said it had opened the sign-in page, says it could
// not and shows the link to copy. The system's own opener, with the
// stand-in browser as the default.
TEST_F(ConectarWebTest, UnNavegadorQueArrancaYFallaNoCuentaComoAbierto) {
    fijarIdAplicacion("es.sorvenia.tarvel");  // the link goes to a browser, not to the test channel
    Navegador::usarAbridor({});
    ASSERT_TRUE(muestra("reposo", "")) << pagina();
    pulsar("conectar");
    ASSERT_TRUE(esperarHasta([&] { return !navegadorFalso->abiertos().empty(); })) << "the stand-in was not started";
    ASSERT_TRUE(cuenta->enlaceConexion());
    EXPECT_EQ(navegadorFalso->abiertos(), *cuenta->enlaceConexion() + "\n");
    // Started and still running: as far as anyone knows, it opened the page.
    ASSERT_TRUE(muestra("espera", "")) << pagina();
    EXPECT_EQ(partesDeLaEspera(), json({{"abierto", true}, {"sinNavegador", false}, {"copiar", true}, {"enlace", ""}}));

    navegadorFalso->terminar(3);
    ASSERT_TRUE(muestra("espera", "No se ha podido abrir el navegador.")) << pagina();
    EXPECT_TRUE(cuenta->sinNavegador());
    EXPECT_TRUE(cuenta->conectando()) << "the link can still finish the sign-in";
    EXPECT_EQ(partesDeLaEspera(), json({{"abierto", false},
                                        {"sinNavegador", true},
                                        {"copiar", true},
                                        {"enlace", *cuenta->enlaceConexion()}}));
    fotografiar("conectar-navegador-fallido");
}

// Any link of a page that no browser takes (here the sign-up link) is shown
// in the page's shared notice with a button that copies that link, not one
// the page names.
TEST_F(ConectarWebTest, UnEnlaceQueNoAbreNingunNavegadorSeEnsenaParaCopiar) {
    abrirFunciona = false;
    ASSERT_TRUE(muestra("reposo", "")) << pagina();
    const auto aviso = [&] {
        return ejecutar("const a = document.querySelector('.aviso.sin-navegador');"
                        "return a ? {enlace: a.querySelector('.enlace').textContent,"
                        " botones: [...a.querySelectorAll('button')].map(b => b.textContent)} : null;");
    };
    EXPECT_TRUE(aviso().is_null());
    pulsar("registro");
    ASSERT_TRUE(esperarHasta([&] { return !aviso().is_null(); })) << aviso();
    const std::string enlace = servicio.base() + "/registro/";
    EXPECT_EQ(aviso(), json({{"enlace", enlace}, {"botones", {"Copiar enlace", "×"}}}));

    GdkClipboard* portapapeles = gdk_display_get_clipboard(gdk_display_get_default());
    gdk_clipboard_set_text(portapapeles, "otra cosa");
    // A page that asks for another link to be copied copies the one that
    // did not open.
    ejecutar("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', "
             "{detail: JSON.stringify({tipo: 'copiarEnlace', url: 'https://otro.example/'})}));"
             "document.querySelector('.aviso.sin-navegador .copiar').click();");
    const auto copiado = [&]() -> std::string {
        GdkContentProvider* contenido = gdk_clipboard_get_content(portapapeles);
        if (contenido == nullptr) return "";
        GValue valor = G_VALUE_INIT;
        g_value_init(&valor, G_TYPE_STRING);
        std::string texto;
        if (gdk_content_provider_get_value(contenido, &valor, nullptr)) texto = g_value_get_string(&valor);
        g_value_unset(&valor);
        return texto;
    };
    EXPECT_TRUE(esperarHasta([&] { return copiado() == enlace; })) << copiado();
    EXPECT_TRUE(aviso().is_null()) << "the notice goes once its link is copied";
}

TEST_F(ConectarWebTest, SoloValenLosMensajesBienFormadosDeLaPaginaPrincipal) {
    ASSERT_TRUE(muestra("reposo", ""));
    // From a frame inside the page (which has no relay of its own, and here
    // tries its own document), with a "tipo" that is not text, with none,
    // with an unknown one.
    ejecutar(R"(
        const marco = document.createElement('iframe');
        marco.srcdoc = "<script>document.dispatchEvent(new CustomEvent('sorvenia-mensaje', " +
                       "{detail: JSON.stringify({tipo: 'conectar'})}));<\/script>";
        document.body.appendChild(marco);
        await new Promise(r => marco.onload = r);
        for (const m of [{tipo: 5}, {otro: 'conectar'}, {tipo: 'conectarse'}, [1, 2], 'conectar'])
            document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify(m)}));
        document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: {tipo: 'conectar'}}));
    )");
    // A well-formed message after them is handled, so the earlier ones had
    // their chance.
    ejecutar("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'registro'})}));");
    ASSERT_TRUE(esperarHasta([&] { return !abiertos.empty(); }));
    EXPECT_FALSE(cuenta->conectando());
    EXPECT_FALSE(cuenta->enlaceConexion());
    EXPECT_TRUE(muestra("reposo", ""));
}

// The service forgot the link the browser was sent to (as a restarted
// service forgets them all; here dropped for newer secrets): the wait stops
// waiting on it, says why, offers a new link in its place of the link to
// copy, and the offer opens one the service knows. Also when the link was
// shown to copy because no browser opened it.
TEST_F(ConectarWebTest, UnEnlaceQueElServicioOlvidaSeCambiaPorUnoNuevo) {
    const auto olvidar = [&](const std::string& enlace) {
        for (std::size_t i = 0; i < cuenta_local::Invitaciones::maximo; ++i)
            prueba::invitacionPara(servicio.base(), prueba::itemDeUrl(enlace, "challenge"));
    };
    const auto espera = [&] {
        return ejecutar(
            "const v = (id) => !document.getElementById(id).hidden && "
            "document.getElementById(id).offsetParent !== null;"
            "const t = (id) => v(id) ? document.getElementById(id).textContent : null;"
            "return {titulo: t('espera-titulo'), texto: t('caducado'), boton: t('reabrir'),"
            " copiar: v('copiar'), abierto: v('abierto'), enlace: v('sin-navegador'),"
            " girando: getComputedStyle(document.querySelector('#espera .girador')).display !== 'none'};");
    };
    const json caducada = {
        {"titulo", "El enlace ya no vale"},
        {"texto",
         "Tu navegador ya no puede usarlo: ya se ha respondido, ha caducado o el servicio de tu cuenta se ha "
         "reiniciado. Si ya pulsaste «Permitir», acepta abrir Sorvenia Code cuando tu navegador lo pregunte; si no, "
         "abre un enlace nuevo."},
        {"boton", "Abrir un enlace nuevo"},
        {"copiar", false},
        {"abierto", false},
        {"enlace", false},
        {"girando", false},
    };
    for (const bool conNavegador : {true, false}) {
        SCOPED_TRACE(conNavegador ? "opened in the browser" : "shown to copy");
        fijarIdAplicacion(conNavegador ? "es.sorvenia.tarvel.pruebas" : "es.sorvenia.tarvel");
        abrirFunciona = conNavegador;
        ASSERT_TRUE(muestra("reposo", "")) << pagina();
        pulsar("conectar");
        ASSERT_TRUE(esperarHasta([&] { return cuenta->enlaceConexion().has_value(); }));
        const std::string viejo = *cuenta->enlaceConexion();
        ASSERT_TRUE(muestra("espera", conNavegador ? "" : "No se ha podido abrir el navegador.")) << pagina();

        olvidar(viejo);
        const auto muerto = [&] { return pagina() == json({{"estado", "caducado"}, {"error", ""}}); };
        ASSERT_TRUE(esperarHasta(muerto, std::chrono::seconds(15))) << pagina();
        EXPECT_EQ(espera(), caducada);
        if (conNavegador) fotografiar("conectar-enlace-caducado");

        abrirFunciona = true;
        pulsar("reabrir");
        ASSERT_TRUE(muestra("espera", "")) << pagina();
        ASSERT_TRUE(esperarHasta([&] { return cuenta->enlaceConexion() && cuenta->enlaceConexion() != viejo; }));
        EXPECT_EQ(prueba::obtener(*cuenta->enlaceConexion()).status, 200);
        const json esperando = espera();
        EXPECT_EQ(esperando["boton"], "Abrir el navegador otra vez") << esperando;
        EXPECT_EQ(esperando["abierto"], true) << esperando;
        EXPECT_EQ(esperando["texto"], nullptr) << esperando;
        pulsar("cancelar");
    }
}

// The site's page for a link it no longer knows, drawn by a web engine as
// the user's browser draws it: what it says, as a person reads it.
TEST_F(ConectarWebTest, LaPaginaDelSitioParaUnEnlaceMuerto) {
    const std::string reto(43, 'r');
    const auto muerta = prueba::obtener(prueba::enlaceDeConexion(servicio.base(), "s", reto, "desconocida"));
    ASSERT_EQ(muerta.status, 400);
    WebVista vista("sitio");
    vista.cargarHTML(muerta.cuerpo, servicio.base() + "/conectar-app/");
    const auto navegador = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(navegador.get(), 1000, 640);
    gtk_window_set_child(navegador.get(), vista.widget());
    gtk_window_present(navegador.get());
    json texto;
    ASSERT_TRUE(esperarHasta([&] {
        const auto r =
            esperarTarea(vista.llamar("return location.href === direccion && document.readyState === 'complete' ? "
                                      "[...document.querySelectorAll('h1, p')].map(e => e.innerText) : null;",
                                      {{"direccion", servicio.base() + "/conectar-app/"}}));
        texto = r && *r ? **r : json();
        return texto.is_array();
    }));
    json esperado = json::array({"Conectar Sorvenia Code"});
    for (const auto& parrafo : prueba::textoEnlaceNoValido) esperado.push_back(parrafo);
    EXPECT_EQ(texto, esperado);
    prueba::pausa(300);  // the view hands over its first frame
    EXPECT_TRUE(prueba::guardarFoto(prueba::pngDeVentana(navegador.get()), "conectar-enlace-no-valido-sitio.png"));
    gtk_window_set_child(navegador.get(), nullptr);
    gtk_window_destroy(navegador.get());
}

// A page of the test's own records each state the model sends it.
TEST_F(ConectarWebTest, ListoAntesDeCualquierEstadoYSinCuenta) {
    WebVista vista("conectar");
    ConectarModelo modelo;
    modelo.fijarWeb(&vista);
    modelo.fijarCuenta(cuenta);
    vista.alMensaje([&](const json& m) { modelo.recibir(m); });
    vista.cargarHTML("<script>window.estados = []; window.conectar = {estado(e) { window.estados.push(e); }};"
                     "document.dispatchEvent(new CustomEvent('sorvenia-mensaje', "
                     "{detail: JSON.stringify({tipo: 'listo'})}));</script>",
                     "file:///conectar-prueba.html");
    auto estados = [&] {
        const auto r = esperarTarea(vista.llamar("return window.estados || [];"));
        return r && *r ? **r : json();
    };
    ASSERT_TRUE(esperarHasta([&] { return estados().size() == 1; }));
    EXPECT_EQ(estados(), json::array({{{"conectando", false}}})) << "no \"error\" key before any state";

    modelo.enviar({.conectando = true});
    modelo.enviar({.conectando = false, .error = "Has cancelado la conexión."});
    ASSERT_TRUE(esperarHasta([&] { return estados().size() == 3; }));
    EXPECT_EQ(estados()[1], json({{"conectando", true}, {"error", nullptr}}));
    EXPECT_EQ(estados()[2], json({{"conectando", false}, {"error", "Has cancelado la conexión."}}));

    // With the account gone, messages are ignored: "listo" gets no answer.
    modelo.fijarCuenta({});
    esperarTarea(vista.llamar("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', "
                              "{detail: JSON.stringify({tipo: 'listo'})})); return 1;"));
    prueba::dejarCorrer(std::chrono::milliseconds(300));
    EXPECT_EQ(estados().size(), 3U);
    modelo.fijarWeb(nullptr);
}

}  // namespace
}  // namespace sorvenia
