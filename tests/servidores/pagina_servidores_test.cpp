// The servers screen as it opens, with its real page and model in a window
// of the application's smallest size: before the server list arrives the
// page already shows its final layout (the guide says the list is on its
// way; nothing is blank), and whatever list then comes, none, one, more than
// the column holds or an error, the form to add an own server stays where it
// was first painted. Its pictures are kept in build/capturas/.

#include <gtest/gtest.h>

#include <string>

#include "esperar_bucle.h"
#include "pagina_prueba.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/objeto_g.h"
#include "servidores/gui/servidores_web.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;

// The page's size in the smallest window the application allows.
constexpr int ancho = 1000, alto = 640;

json servidor(int numero) {
    return {{"id", numero},
            {"nombre", "vps-" + std::to_string(numero)},
            {"ip", "192.0.2." + std::to_string(numero)},
            {"so", "Debian 12"},
            {"ubicacion", "Madrid"}};
}

class PaginaServidores : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(iniciarGtk());
        // No account: the model sends no list, and the test hands the page
        // each list as the model does.
        pantalla_ = std::make_unique<ServidoresWeb>(nullptr, nullptr);
        ventana_ = Ref<GtkWindow>::compartir(GTK_WINDOW(gtk_window_new()));
        gtk_window_set_default_size(ventana_.get(), ancho, alto);
        gtk_window_set_child(ventana_.get(), pantalla_->widget());
        gtk_window_present(ventana_.get());
        ASSERT_TRUE(esperarHasta([&] {
            return pagina(
                       "return document.readyState === 'complete' && Boolean(window.servidores) && "
                       "innerWidth === ancho && innerHeight === alto;",
                       {{"ancho", ancho}, {"alto", alto}}) == json(true);
        }));
    }
    void TearDown() override {
        gtk_window_set_child(ventana_.get(), nullptr);
        gtk_window_destroy(ventana_.get());
        pantalla_.reset();
    }

    json pagina(const std::string& cuerpo, json argumentos = json::object()) {
        return prueba::llamarEnPagina(pantalla_->vista(), cuerpo, std::move(argumentos));
    }
    // The form's box, the heading of the part of the guide on show, and the
    // sentences the column shows above the form.
    json medir() {
        return pagina(
            "const r = document.getElementById('form-propio').getBoundingClientRect();\n"
            "const guia = document.getElementById('guia');\n"
            "const parte = guia.querySelector('[data-para]:not([hidden])');\n"
            "return {formulario: [r.left, r.top, r.right, r.bottom],\n"
            "  guia: getComputedStyle(guia).visibility === 'visible' && parte && parte.offsetHeight > 0 ?\n"
            "    parte.querySelector('h2').textContent : '',\n"
            "  columna: [...document.querySelectorAll('.lateral p')].filter(p => p.offsetHeight > 0)\n"
            "    .map(p => p.textContent)};");
    }
    void fotografiar(const std::string& archivo) {
        prueba::pausa(300);  // the view hands over its last frame
        const auto foto = prueba::guardarFoto(prueba::pngDeVentana(ventana_.get()), archivo);
        ASSERT_TRUE(foto) << archivo;
        EXPECT_EQ(foto->ancho, ancho) << archivo;
    }

    std::unique_ptr<ServidoresWeb> pantalla_;
    Ref<GtkWindow> ventana_;
};

TEST_F(PaginaServidores, ElFormularioNoSeMueveAlLlegarLaLista) {
    const json primera = medir();
    ASSERT_TRUE(primera.is_object()) << primera;
    EXPECT_EQ(primera["guia"], "Buscando tus servidores…");
    EXPECT_EQ(primera["columna"], json::array());
    ASSERT_NO_FATAL_FAILURE(fotografiar("servidores-cargando.png"));

    json muchos = json::array();
    for (int i = 1; i <= 24; ++i) muchos.push_back(servidor(i));
    const std::string error = "No se ha podido leer la lista de servidores.";
    struct Caso {
        const char* nombre;
        json lista;
        const char* guia;
        json columna;
    };
    const Caso casos[] = {
        {"ninguno",
         {{"vps", json::array()}},
         "Todavía no tienes ningún servidor",
         json::array({"Todavía no tienes ningún VPS."})},
        {"uno",
         {{"vps", json::array({servidor(7)})}, {"cliente", "ana@ana.example"}},
         "Elige un servidor de la lista",
         json::array()},
        // Without the account's list, the column does not say there is none.
        {"sin-lista",
         {{"vps", json::array()}, {"error", error}},
         "No ha llegado tu lista de servidores",
         json::array({error})},
        {"muchos", {{"vps", muchos}, {"cliente", "ana@ana.example"}}, "Elige un servidor de la lista", json::array()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        pagina("window.servidores.lista(datos); return true;", {{"datos", c.lista}});
        const json despues = medir();
        ASSERT_TRUE(despues.is_object()) << despues;
        EXPECT_EQ(despues["guia"], c.guia);
        EXPECT_EQ(despues["columna"], c.columna);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(despues["formulario"][i].get<double>(), primera["formulario"][i].get<double>(), 0.5)
                << "the form moved from " << primera["formulario"] << " to " << despues["formulario"];
        ASSERT_NO_FATAL_FAILURE(fotografiar(std::string("servidores-lista-") + c.nombre + ".png"));
    }
    // The list longer than its column scrolls there, its last server
    // reachable above the form.
    EXPECT_EQ(pagina("const zona = document.getElementById('lista').parentElement;\n"
                     "zona.scrollTop = zona.scrollHeight;\n"
                     "const ultimo = document.querySelector('#lista li:last-child').getBoundingClientRect();\n"
                     "return ultimo.bottom <= document.getElementById('form-propio').getBoundingClientRect().top;"),
              json(true));
}

}  // namespace
}  // namespace sorvenia
