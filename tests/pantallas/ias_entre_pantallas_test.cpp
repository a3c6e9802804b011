// The AI tools' one state across screens, with the real home page and the
// real settings sheet side by side in real web views under Xvfb, the local
// account service and the stand-in claude of apoyo/bin: a tool installed
// while the home screen shows «No instalada» reads «Instalada» there as soon
// as Ajustes → Agentes finds it, without «Buscar de nuevo» on home nor the
// sheet closing; and a search from home reaches the open sheet the same
// way. A picture of the home screen after the change stays in
// build/capturas/.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "aislado.h"
#include "app/presentador_ajustes.h"
#include "cache_propia.h"
#include "cuenta_prueba.h"
#include "esperar_bucle.h"
#include "ias/deteccion.h"
#include "ias/estado_ias.h"
#include "integraciones/conexion_agente.h"
#include "pagina_prueba.h"
#include "pantalla_prueba.h"
#include "pantallas/gui/ajustes_hoja.h"
#include "pantallas/gui/inicio_modelo.h"
#include "pantallas/gui/inicio_web.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/navegador.h"
#include "plataforma/objeto_g.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using prueba::esperarHasta;

class IAsEntrePantallasTest : public prueba::CuentaPrueba {
protected:
    // The settings tests' surroundings (ajustes_test.cpp): the build's
    // resources, the test build's id, the system's data folders (WebKit
    // finds the pages' MIME types there).
    static void SetUpTestSuite() {
        ::unsetenv("XDG_DATA_DIRS");
        prueba::usarCachePropia();
        ASSERT_TRUE(prueba::prepararPantallas(CARPETA_RECURSOS)) << "Hace falta una pantalla (xvfb-run).";
    }

    void SetUp() override {
        CuentaPrueba::SetUp();
        anaConectada();
        cuenta_ = crear();
        ASSERT_TRUE(cuenta_->cliente());
        ASSERT_TRUE(Preferencias::estandar().fijarBooleano("bienvenidaCreada", true));
        anterior_ = Navegador::usarAbridor([](const std::string&) { return true; });
        // Claude Code starts missing, and without the bridge in its
        // configuration (an earlier case may have registered it): whatever
        // was there is put back at the end.
        if (fs::is_symlink(enlace_)) antes_ = fs::read_symlink(enlace_);
        quitarClaude();
        if (fs::exists(configuracion_)) fs::rename(configuracion_, apartada_);
    }

    void TearDown() override {
        presentador_.reset();
        if (ventana_) {
            gtk_window_set_child(ventana_.get(), nullptr);
            gtk_window_destroy(ventana_.get());
        }
        inicio_.reset();
        quitarClaude();
        if (antes_) fs::create_symlink(*antes_, enlace_);
        if (fs::exists(apartada_)) fs::rename(apartada_, configuracion_);
        // What the screens started ends before the account goes.
        EXPECT_TRUE(bombearHasta([&] { return !EstadoIAs::compartido().detectando() && cuenta_.use_count() <= 1; },
                                 std::chrono::seconds(60)));
        cuenta_.reset();
        Navegador::usarAbridor(anterior_);
        CuentaPrueba::TearDown();
    }

    void quitarClaude() {
        fs::remove(enlace_);
        fs::remove(sesion_);
    }
    // The stand-in claude, signed in, where the login shell finds it: as a
    // user's npm install puts it.
    void instalarClaude() {
        fs::create_symlink(prueba::apoyoBin("claude"), enlace_);
        std::ofstream(sesion_) << "dentro\n";
    }

    void mostrarInicio() {
        inicio_ = std::make_unique<InicioWeb>(cuenta_, nav_);
        ventana_ = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
        gtk_window_set_default_size(ventana_.get(), 1440, 900);
        gtk_window_set_child(ventana_.get(), inicio_->widget());
        gtk_window_present(ventana_.get());
    }

    json enInicio(const std::string& cuerpo) { return prueba::llamarEnPagina(inicio_->vista(), cuerpo); }
    json enAjustes(const std::string& cuerpo) { return prueba::llamarEnPagina(presentador_->hoja()->vista(), cuerpo); }
    // The state a screen shows for Claude Code ("" while it shows none).
    std::string estadoEnInicio() {
        const json t = enInicio(
            "const e = document.querySelector(\".ia[data-ia='claude'] .estado-ia\");"
            "return e ? e.textContent : '';");
        return t.is_string() ? t.get<std::string>() : "";
    }
    std::string estadoEnAjustes() {
        const json t = enAjustes(
            "const e = document.querySelector('#lista-agentes li[data-id=\"claudeCode\"] .estado');"
            "return e ? e.textContent : '';");
        return t.is_string() ? t.get<std::string>() : "";
    }
    // Every detection asked for has ended and the home page has its rows.
    bool quieto() { return !EstadoIAs::compartido().detectando() && inicio_->modelo().herramientasAlDia(); }

    std::shared_ptr<Cuenta> cuenta_;
    std::shared_ptr<Navegacion> nav_ = std::make_shared<Navegacion>();
    std::unique_ptr<InicioWeb> inicio_;
    Ref<GtkWindow> ventana_;
    std::unique_ptr<PresentadorAjustes> presentador_;
    const fs::path enlace_ = prueba::raizAislada() / "path-login" / "claude";
    const fs::path sesion_ = prueba::raizAislada() / "path-login" / "claude.sesion";
    std::optional<fs::path> antes_;
    const fs::path configuracion_ = ConexionAgente::ruta(Agentes::claudeCode).value_or("");
    const fs::path apartada_ = configuracion_.string() + ".apartada";
    Navegador::Abridor anterior_;
};

TEST_F(IAsEntrePantallasTest, LoQueAjustesEncuentraLoMuestraElInicio) {
    if (!IAsLocales::candidatas(IA::Tipo::claude).empty()) GTEST_SKIP() << "this machine has claude installed";
    mostrarInicio();
    ASSERT_TRUE(esperarHasta([&] { return quieto() && estadoEnInicio() == "No instalada"; }, std::chrono::seconds(60)))
        << estadoEnInicio();

    // Installed from a terminal; then Ajustes → Agentes, whose page asks
    // for its data and so finds the tool.
    instalarClaude();
    presentador_ = std::make_unique<PresentadorAjustes>(nav_, nullptr);
    nav_->fijarAgentes(true);
    ASSERT_NE(presentador_->hoja(), nullptr);
    ASSERT_TRUE(esperarHasta([&] { return estadoEnAjustes() == "Instalada"; }, std::chrono::seconds(60)))
        << estadoEnAjustes();
    // The home screen says the same, with the sheet still open and nothing
    // pressed on it.
    ASSERT_TRUE(esperarHasta([&] { return estadoEnInicio() == "Instalada"; }, std::chrono::seconds(30)))
        << estadoEnInicio();
    EXPECT_EQ(enInicio("return document.querySelectorAll(\".ia[data-ia='claude'] button\").length;"), 0)
        << "signed in: no «Iniciar sesión», nothing to install";

    ASSERT_TRUE(esperarHasta([&] { return quieto(); }, std::chrono::seconds(60)));
    // The home window as the screen shows it, the AI list in sight.
    enInicio("document.getElementById('ias-titulo').scrollIntoView(); return 1;");
    prueba::pausa(300);
    const auto foto = prueba::guardarFoto(prueba::pngDeVentana(ventana_.get()), "inicio-ias-tras-ajustes.png");
    ASSERT_TRUE(foto);
    EXPECT_GT(foto->ancho, 0);

    // The other way round: uninstalled, and found missing by home's
    // «Buscar de nuevo» (under a tool still to install): the open sheet
    // follows.
    quitarClaude();
    enInicio(
        "document.querySelector(\".ia [data-instalar='gemini']\").click();"
        "document.querySelector(\"[data-buscar='gemini']\").click(); return 1;");
    ASSERT_TRUE(esperarHasta([&] { return estadoEnAjustes() == "No instalada"; }, std::chrono::seconds(60)))
        << estadoEnAjustes();
    ASSERT_TRUE(esperarHasta([&] { return estadoEnInicio() == "No instalada"; }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace sorvenia
