// The account and store window end to end: the test build against the local
// account service. The home menu opens it at the account's own section; a
// panel page opens signed in through a link that works once; the thank-you
// page of a purchase (the panel's «Pagar», a form of its own page) refreshes
// the account; addresses that are not panel pages go to the browser; a panel
// page cannot post to native code. The
// store page's screenshot lands in build/capturas/.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_e2e.h"
#include "diseno_prueba.h"
#include "foto_prueba.h"
#include "plataforma/http.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;
using prueba::leer;

constexpr const char* web = "tienda";

// The colour of a picture file at a point given as fractions of its size.
std::array<int, 3> colorEn(const fs::path& archivo, double x, double y) {
    GdkPixbuf* p = gdk_pixbuf_new_from_file(archivo.c_str(), nullptr);
    if (p == nullptr) return {-1, -1, -1};
    const int px = static_cast<int>(x * (gdk_pixbuf_get_width(p) - 1));
    const int py = static_cast<int>(y * (gdk_pixbuf_get_height(p) - 1));
    const guchar* c = gdk_pixbuf_get_pixels(p) + py * gdk_pixbuf_get_rowstride(p) + px * gdk_pixbuf_get_n_channels(p);
    const std::array<int, 3> r{c[0], c[1], c[2]};
    g_object_unref(p);
    return r;
}

class TiendaE2E : public prueba::AppE2E {
protected:
    void SetUp() override {
        AppE2E::SetUp();
        entrarComoCliente();
        guardarDiseno({{"id", "0123456789abcdef"},
                       {"nombre", "Una web"},
                       {"version", 1},
                       {"creado", "2026-01-01 10:00:00"},
                       {"modificado", "2026-01-01 10:00:00"},
                       {"doc", json::object()}});
        arrancarCuentaLocal();
        arrancarAplicacion();
    }

    json js(const std::string& cuerpo) { return valor(cuerpo, web); }
    bool cumple(const std::string& expresion, std::chrono::milliseconds limite = 30s) {
        return esperarQue([&] { return js("return Boolean(" + expresion + ");") == json(true); }, limite);
    }
    std::string direccion() { return AppE2E::direccion(web); }
    bool llegaA(const std::string& esperada, Coincide como = Coincide::entera,
                std::chrono::milliseconds limite = std::chrono::seconds(20), const char* archivo = __builtin_FILE(),
                unsigned linea = __builtin_LINE()) {
        return esperarDireccion(web, esperada, como, limite, archivo, linea);
    }
    // A one-time link into the panel at `ir`, asked of the account API as
    // the application asks it, with the customer's key.
    std::string enlaceDelPanel(const std::string& ir) {
        const json cuentas = json::parse(leer(raiz_ / "cuenta-local/cuentas.json").value_or("{}"), nullptr, false);
        const std::string clave = cuentas.value("/clientes/0/claves/0"_json_pointer, std::string());
        PeticionHTTP p;
        p.metodo = "POST";
        p.url = servidor_ + "/api/v1/tarvel?accion=sesion";
        p.cabeceras = {{"Authorization", "Bearer " + clave}, {"Content-Type", "application/json"}};
        p.cuerpo = json{{"ir", ir}}.dump();
        p.tiempoLimite = 10;
        const auto r = pedir(p);
        return r ? json::parse(r->cuerpo, nullptr, false).value("url", std::string()) : "";
    }
    std::vector<json> peticiones(const std::string& ruta) {
        std::vector<json> r;
        std::istringstream lineas(leer(raiz_ / "cuenta-local/registro.jsonl").value_or(""));
        for (std::string linea; std::getline(lineas, linea);) {
            const json l = json::parse(linea, nullptr, false);
            if (l.is_object() && (l.value("ruta", "") == ruta || l.value("accion", "") == ruta)) r.push_back(l);
        }
        return r;
    }
};

TEST_F(TiendaE2E, DesdeElMenuHastaElPanelYLaCompra) {
    ASSERT_TRUE(esperarQue([&] { return valor("return Boolean(window.inicio);", "inicio") == json(true); }, 60s));
    valor("document.querySelector('#cuenta-menu [data-accion=tienda]').click(); return 1;", "inicio");
    ASSERT_TRUE(
        cumple("window.tienda && document.getElementById('contenido').dataset.seccion === 'mio' && "
               "document.querySelector('[data-seccion=hosting]')"));
    EXPECT_EQ(js("return document.getElementById('cliente').textContent;"), "Cliente de prueba");
    // The account's own section lists the customer's domain, which opens in the browser.
    ASSERT_TRUE(cumple("document.querySelector('.lista-dominios')"));
    EXPECT_EQ(js("return [...document.querySelectorAll('.nombre-dominio')].map(e => e.textContent);"),
              json({"mi-web.example"}));
    EXPECT_TRUE(capturar("ventana:tienda", "e2e-tienda.png", web));
    js("[...document.querySelectorAll('.fila-dominio button')].find(b => b.textContent === 'Ver la web').click(); return 1;");
    ASSERT_TRUE(esperarQue([&] { return enlacesAbiertos().find("https://mi-web.example\n") != std::string::npos; }));

    // The store page's own messages: a domain opens in the browser.
    js("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify("
       "{tipo: 'web', dominio: 'mi-web.es'})})); return 1;");
    ASSERT_TRUE(esperarQue([&] { return enlacesAbiertos().find("https://mi-web.es\n") != std::string::npos; }));

    // A panel page, signed in through a one-time link.
    js("[...document.querySelectorAll('#contenido button')].find(b => b.textContent === 'Abrir').click(); return 1;");
    ASSERT_TRUE(cumple("document.querySelector('.sesion')"));
    EXPECT_EQ(js("return document.querySelector('.sesion').textContent;"), "Has entrado como Cliente de prueba.");
    EXPECT_EQ(direccion(), servidor_ + "/panel/");
    // A link signs in once: the same link again goes to the account site's sign-in page.
    const std::string enlace = enlaceDelPanel("/panel/facturas.php");
    js("location.href = " + json(enlace).dump() + "; return 1;");
    ASSERT_TRUE(llegaA(servidor_ + "/panel/facturas.php"));
    ASSERT_TRUE(cumple("document.querySelector('.sesion')"));
    EXPECT_EQ(js("return document.querySelector('.sesion').textContent;"), "Has entrado como Cliente de prueba.");
    js("location.href = " + json(enlace).dump() + "; return 1;");
    ASSERT_TRUE(llegaA(servidor_ + "/login/"));

    // A panel page cannot talk to native code: "cerrar" from it does nothing.
    js("location.href = " + json(servidor_ + "/panel/comprar.php?producto=web").dump() + "; return 1;");
    ASSERT_TRUE(llegaA(servidor_ + "/panel/comprar.php?producto=web"));
    js("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: JSON.stringify({tipo: 'cerrar'})})); return 1;");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(direccion(), servidor_ + "/panel/comprar.php?producto=web") << "the window is still there";

    // That page sets no background: it shows on white, as in a browser, not
    // on the window's near-black where its black text cannot be read.
    ASSERT_EQ(js("return getComputedStyle(document.body).backgroundColor + ' ' + "
                 "getComputedStyle(document.documentElement).backgroundColor;"),
              "rgba(0, 0, 0, 0) rgba(0, 0, 0, 0)");
    ASSERT_TRUE(capturar("ventana:tienda", "e2e-tienda-panel.png", web));
    for (const auto& [x, y] : {std::pair{0.5, 0.6}, std::pair{0.9, 0.9}, std::pair{0.1, 0.95}}) {
        const auto color = colorEn(prueba::rutaCaptura("e2e-tienda-panel.png"), x, y);
        EXPECT_TRUE(color[0] > 240 && color[1] > 240 && color[2] > 240)
            << x << "," << y << ": " << color[0] << " " << color[1] << " " << color[2];
    }

    // Another site goes to the browser; the view stays.
    js("location.href = 'https://otra.example/oferta'; return 1;");
    ASSERT_TRUE(
        esperarQue([&] { return enlacesAbiertos().find("https://otra.example/oferta\n") != std::string::npos; }));
    EXPECT_EQ(direccion(), servidor_ + "/panel/comprar.php?producto=web");

    // A cancelled payment is no purchase; a paid one refreshes the account.
    const auto refrescos = peticiones("cuenta").size();
    js("[...document.querySelectorAll('button')].find(b => b.textContent === 'Cancelar').click(); return 1;");
    ASSERT_TRUE(llegaA(servidor_ + "/panel/gracias.php?cancelado=1"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(peticiones("cuenta").size(), refrescos);
    js("history.back(); return 1;");
    ASSERT_TRUE(llegaA(servidor_ + "/panel/comprar.php?producto=web"));
    js("[...document.querySelectorAll('button')].find(b => b.textContent === 'Pagar').click(); return 1;");
    ASSERT_TRUE(llegaA(servidor_ + "/panel/gracias.php"));
    ASSERT_TRUE(esperarQue([&] { return peticiones("cuenta").size() > refrescos; }));

    // The account site's root brings the store page back.
    js("location.href = " + json(servidor_ + "/").dump() + "; return 1;");
    ASSERT_TRUE(cumple("window.tienda && document.getElementById('contenido')"));
    EXPECT_TRUE(direccion().starts_with("file://")) << direccion();
}

// The editor's domain-and-hosting pack: checkout in the store window, signed
// in; once paid, the design's pages are published on the new domain.
TEST_F(TiendaE2E, ElPackDelEditorSePagaEnLaTiendaYLaWebSePublicaEnElDominio) {
    app_.reset();
    guardarDiseno({{"id", "00112233445566aa"},
                   {"nombre", "Barbería"},
                   {"version", 1},
                   {"creado", "2026-12-01 10:00:00"},
                   {"modificado", "2026-12-01 10:00:00"},
                   {"doc", prueba::disenoGuardado()}});
    arrancarAplicacion({"--abrir", "00112233445566aa"});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("m1") != std::string::npos; }, 60s));
    const json mensaje = {
        {"tipo", "comprarPack"},
        {"dominio", "barberia.es"},
        {"paginas", json::array({{{"nombre", "Inicio"}, {"inicio", true}, {"html", "<h1>Barbería</h1>"}}})}};
    valor("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: " + json(mensaje.dump()).dump() +
              "})); return 1;",
          "editor");
    ASSERT_TRUE(llegaA("/panel/checkout.php?pack=tarvel&pack_dominio=barberia.es", Coincide::parte, 60s));
    ASSERT_TRUE(cumple("document.querySelector('.sesion')"));
    EXPECT_EQ(js("return document.querySelector('.sesion').textContent;"), "Has entrado como Cliente de prueba.");
    js("[...document.querySelectorAll('button')].find(b => b.textContent === 'Pagar').click(); return 1;");
    ASSERT_TRUE(llegaA("/panel/gracias.php?pack_dominio=barberia.es", Coincide::parte));

    // The new hosting is the customer's second: its site gets the page.
    const fs::path indice = raiz_ / "cuenta-local/sitios/2/index.html";
    ASSERT_TRUE(esperarQue([&] { return fs::exists(indice); }, 30s));
    EXPECT_NE(leer(indice).value_or("").find("<h1>Barbería</h1>"), std::string::npos);

    // Back on the store page (it opened at the pack's section), the
    // customer's own section shows, with the domain just bought.
    js("location.href = " + json(servidor_ + "/").dump() + "; return 1;");
    ASSERT_TRUE(cumple("window.tienda && document.getElementById('contenido').dataset.seccion === 'mio' && "
                       "document.querySelectorAll('.nombre-dominio').length === 2"))
        << js("return document.getElementById('contenido').innerText;");
    EXPECT_EQ(js("return [...document.querySelectorAll('.nombre-dominio')].map(e => e.textContent);"),
              json({"mi-web.example", "barberia.es"}));
    EXPECT_TRUE(capturar("ventana:tienda", "e2e-tienda-dominio-comprado.png", web));
}

// The same purchase as a person makes it: the publish menu's domain search
// lists free and taken domains, and a free one opens the pack's checkout.
TEST_F(TiendaE2E, LaBusquedaDeDominiosDelEditorListaYLlevaAlPack) {
    app_.reset();
    guardarDiseno({{"id", "00112233445566ab"},
                   {"nombre", "Barbería"},
                   {"version", 1},
                   {"creado", "2026-12-01 10:00:00"},
                   {"modificado", "2026-12-01 10:00:00"},
                   {"doc", prueba::disenoGuardado()}});
    std::ofstream(raiz_ / "cuenta-local/dominios-ocupados.json") << R"(["barberia.com"])";
    arrancarAplicacion({"--abrir", "00112233445566ab"});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("m1") != std::string::npos; }, 60s));
    valor("document.getElementById('publicar-boton').click();"
          "const campo = document.querySelector('.buscar-dominio input');"
          "campo.value = 'Barberia.es';"
          "campo.form.requestSubmit(); return 1;",
          "editor");
    const auto lista = [&] {
        return valor("return document.querySelector('.dominios').innerText;", "editor").get<std::string>();
    };
    ASSERT_TRUE(esperarQue([&] { return lista().find("barberia.com") != std::string::npos; })) << lista();
    EXPECT_NE(lista().find("barberia.es · Libre"), std::string::npos) << lista();
    EXPECT_NE(lista().find("Ocupado"), std::string::npos) << lista();
    EXPECT_TRUE(capturar("ventana", "e2e-dominios.png", "editor"));
    const json pulsado = valor(
        "const b = [...document.querySelectorAll('.dominios .opcion')].find(b => b.textContent.startsWith('barberia.es '));"
        "if (!b) return false; b.click(); return true;",
        "editor");
    ASSERT_EQ(pulsado, true) << lista();
    ASSERT_TRUE(llegaA("/panel/checkout.php?pack=tarvel&pack_dominio=barberia.es", Coincide::parte, 60s));
}

}  // namespace
}  // namespace sorvenia
