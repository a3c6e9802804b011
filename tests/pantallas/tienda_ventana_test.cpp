// The account and store window with a stand-in store page
// (paginas/editor/tienda/tienda.html, which records every call it receives)
// in a real web view under Xvfb, against the local account service: one
// window at most, the purchase callback kept when a later opening gives
// none, and a failed panel opening told to the store page.

#include "pantallas/gui/tienda_ventana.h"

#include <gtest/gtest.h>

#include "pantalla_prueba.h"
#include "esperar_bucle.h"
#include "navegacion/navegacion.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "plataforma/navegador.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;

class TiendaVentanaTest : public prueba::PantallaPrueba {
protected:
    void TearDown() override {
        if (const auto v = TiendaVentana::actual()) v->cerrar();
        prueba::dejarCorrer(std::chrono::milliseconds(50));
        PantallaPrueba::TearDown();
    }

    json pagina(const std::string& cuerpo) {
        const auto r = esperarTarea(TiendaVentana::actual()->vista().llamar(cuerpo));
        return r && r->ok() ? **r : json("sin respuesta");
    }
    // The calls the page has recorded, none while a page is loading: a
    // call made as the view swaps to a page in another web process can be
    // lost, and its answer would then be awaited in vain.
    std::vector<json> de(const std::string& funcion) {
        std::vector<json> r;
        if (webkit_web_view_is_loading(TiendaVentana::actual()->vista().vistaWeb())) return r;
        for (const json& l : pagina("return window.llamadas || [];"))
            if (l.is_array() && l.at(0) == funcion) r.push_back(l.at(1));
        return r;
    }
    std::string direccion() {
        const char* uri = webkit_web_view_get_uri(TiendaVentana::actual()->vista().vistaWeb());
        return uri != nullptr ? uri : "";
    }
};

TEST_F(TiendaVentanaTest, UnaSolaVentanaQueConservaSuAvisoDeCompra) {
    int compras = 0;
    int avisadas = 0;
    const auto suscripcion = TiendaVentana::compras().observar([&] { ++avisadas; });
    TiendaVentana::abrir(cuenta, nav, "hosting", std::nullopt, [&] { ++compras; });
    const auto primera = TiendaVentana::actual();
    ASSERT_TRUE(primera);
    ASSERT_TRUE(esperarHasta([&] { return !de("datos").empty(); }));
    const json datos = de("datos").back();
    EXPECT_EQ(datos.at("seccion"), "hosting");
    EXPECT_EQ(datos.at("cliente"), "Ana Pérez");
    EXPECT_TRUE(datos.at("tienda").contains("secciones"));

    // A second opening without a callback: the same window, the new section,
    // the first callback still there.
    TiendaVentana::abrir(cuenta, nav, "vps");
    EXPECT_EQ(TiendaVentana::actual(), primera);
    ASSERT_TRUE(esperarHasta([&] {
        const auto d = de("datos");
        return !d.empty() && d.back().at("seccion") == "vps";
    }));

    const auto refrescos = servicio.registroDe("cuenta").size();
    TiendaVentana::abrir(cuenta, nav, "vps", "/panel/gracias.php");
    ASSERT_TRUE(esperarHasta([&] { return direccion() == servicio.base() + "/panel/gracias.php"; }));
    ASSERT_TRUE(esperarHasta([&] { return compras == 1 && avisadas == 1; }));
    ASSERT_TRUE(esperarHasta([&] { return servicio.registroDe("cuenta").size() > refrescos; }));
    EXPECT_TRUE(abiertos.empty());

    // Back on the store page (the account site's root leads there), the
    // purchase's section gives way to the customer's own, whose list shows
    // what was bought.
    webkit_web_view_load_uri(TiendaVentana::actual()->vista().vistaWeb(), (servicio.base() + "/").c_str());
    ASSERT_TRUE(esperarHasta([&] { return direccion().starts_with("file:") && !de("datos").empty(); })) << direccion();
    EXPECT_EQ(de("datos").back().at("seccion"), "mio");
}

// Something bought in the outside browser shows when the user comes back:
// the store page gets the account's data again each time its window comes
// to the front.
TEST_F(TiendaVentanaTest, AlVolverALaVentanaSeLeeLaCuentaDeNuevo) {
    // With no window manager a window takes the focus only once it is
    // mapped, so it is brought forward again until it has it.
    const auto alFrente = [](GtkWindow* w) {
        return esperarHasta([w] {
            if (gtk_widget_get_mapped(comoG<GtkWidget>(w)) && !gtk_window_is_active(w)) gtk_window_present(w);
            return gtk_window_is_active(w);
        });
    };
    TiendaVentana::abrir(cuenta, nav, "mio");
    ASSERT_TRUE(esperarHasta([&] { return !de("datos").empty(); }));
    GtkWindow* tienda = TiendaVentana::actual()->ventana();
    ASSERT_TRUE(alFrente(tienda));

    auto otra = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(otra.get(), 200, 100);
    gtk_window_present(otra.get());
    ASSERT_TRUE(alFrente(otra.get()));
    ASSERT_FALSE(gtk_window_is_active(tienda));
    const auto antes = de("datos").size();

    ASSERT_TRUE(alFrente(tienda));
    ASSERT_TRUE(esperarHasta([&] { return de("datos").size() > antes; }));
    EXPECT_EQ(de("datos").back().at("seccion"), "mio");
    gtk_window_destroy(otra.get());
}

TEST_F(TiendaVentanaTest, UnPanelQueNoSeAbreSeLeDiceALaPaginaDeLaTienda) {
    servicio.interruptores({{"sesion", {{"status", 500}}}});
    TiendaVentana::abrir(cuenta, nav, "mio", "/panel/facturas.php");
    ASSERT_TRUE(esperarHasta([&] { return !de("error").empty(); }));
    EXPECT_EQ(de("error").back(), json({{"texto", "Fallo forzado de «sesion»."}, {"ir", "/panel/facturas.php"}}));

    // From the store page: a path outside the panel asks for no link.
    const auto pedidos = servicio.registroDe("sesion").size();
    pagina("window.enviar({tipo: 'ir', ir: '/login/'}); window.enviar({tipo: 'ir', ir: 'panel/x'}); return 1;");
    pagina("window.enviar({tipo: 'ir', ir: '/panel/x'}); return 1;");
    ASSERT_TRUE(esperarHasta([&] { return servicio.registroDe("sesion").size() > pedidos; }));
    EXPECT_EQ(servicio.registroDe("sesion").size(), pedidos + 1);
}

}  // namespace
}  // namespace sorvenia
