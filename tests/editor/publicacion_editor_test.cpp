// Publishing from the real editor page (PublicacionEditor): a preview and a
// hosting, the scene videos first, the save before publishing, the domain
// search, the store and the domain-and-hosting pack.

#include "editor/gui/publicacion_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "diseno_prueba.h"
#include "editor/escenas.h"
#include "editor/gui/renderizador.h"
#include "editor/gui/tienda_editor.h"
#include "editor_abierto_prueba.h"
#include "esperar_bucle.h"
#include "marco_prueba.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;

// The fixture opens a real editor page against the local account service. Tests drive the page
// with enviar, read the page's calls with ultimaLlamada and esperarLlamada, and look at what the
// service received with registroDe.
class PublicacionEditorTest : public prueba::EditorAbiertoPrueba {};

// The pages the editor page sends with "publicar".
const json paginasWeb = json::array({{{"nombre", "Inicio"}, {"inicio", true}, {"html", "<h1>Hola</h1>"}},
                                     {{"nombre", "Contacto"}, {"html", "<p>Escríbenos</p>"}}});

TEST_F(PublicacionEditorTest, PublicaUnaPreviaYEnElHosting) {
    // The design is stored in the account first, so it already has an id when the editor opens it.
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    // "previa" publishes a preview. The answer comes back through the page's "publicado" call,
    // with the url, the page count, the expiry and whether the preview is new.
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    json previa = ultimaLlamada("publicado");
    ASSERT_TRUE(previa.contains("url")) << previa;
    EXPECT_EQ(previa.at("paginas"), 2);
    EXPECT_FALSE(previa.at("caduca").get<std::string>().empty());
    EXPECT_EQ(previa.at("nueva"), true);
    // Pages are fetched over HTTP from the returned url. The page marked "inicio" becomes
    // index.html, rendered by Renderizador::documento with its name as the title.
    const auto indice = prueba::obtener(previa.at("url").get<std::string>() + "index.html");
    EXPECT_EQ(indice.status, 200);
    EXPECT_EQ(indice.cuerpo, Renderizador::documento("<h1>Hola</h1>", "Inicio", true));
    // The body of the preview request carries the design's name as the account stores it.
    EXPECT_EQ(json::parse(servicio.registroDe("previa").at(0).at("cuerpo").get<std::string>()).at("nombre"),
              "Barbería");
    EXPECT_TRUE(ultimaLlamada("aviso").is_null()) << "no scenes, no notice";
    // Nothing was pending, so nothing was saved first.
    EXPECT_EQ(servicio.registroDe("guardar").size(), 1u);

    // A second preview replaces one the editor now knows; a missing
    // "destino" means a preview too.
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}});
    // Waits for both conditions: the second request reaching the service, and a changed answer,
    // since the page's last "publicado" keeps the first answer until the new one arrives.
    ASSERT_TRUE(esperarHasta(
        [&] { return servicio.registroDe("previa").size() == 2 && ultimaLlamada("publicado") != previa; }));
    // The editor now holds a preview, so this one replaces it and is not new.
    EXPECT_EQ(ultimaLlamada("publicado").at("nueva"), false);

    // "hosting" publishes into the folder "carpeta" of the account's hosting whose id is
    // "servicio"; the answer comes through "publicadoHosting" instead.
    enviar(
        {{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "hosting"}, {"servicio", 7}, {"carpeta", "web"}});
    ASSERT_TRUE(esperarLlamada("publicadoHosting"));
    const json hosting = ultimaLlamada("publicadoHosting");
    // The domain comes from the account's record for hosting 7, not from the message.
    EXPECT_EQ(hosting.at("dominio"), "ana.example");
    EXPECT_EQ(hosting.at("carpeta"), "web");
    EXPECT_EQ(hosting.at("servicio"), 7);
    EXPECT_EQ(hosting.at("paginas"), 2);
    EXPECT_EQ(hosting.at("nueva"), true);
    // Other pages are published under a file name made from their name: "Contacto" becomes
    // contacto.html.
    EXPECT_EQ(prueba::obtener(hosting.at("url").get<std::string>() + "contacto.html").cuerpo,
              Renderizador::documento("<p>Escríbenos</p>", "Contacto", true));

    // A hosting that is not Ana's: the account's message and code.
    enviar(
        {{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "hosting"}, {"servicio", 99}, {"carpeta", "web"}});
    // Hosting 99 is not in the account, so the answer carries the account's message and code and
    // no url.
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("publicadoHosting").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("publicadoHosting"),
              json({{"error", "Ese hosting no está en tu cuenta."}, {"codigo", "no_existe"}}));

    // A failed preview carries the sentence alone.
    servicio.interruptores({{"previa", {{"status", 500}}}});
    // From here the service answers each preview request with status 500, and the switch stays on
    // for the rest of this test.
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("publicado").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("publicado"), json({{"error", "Fallo forzado de «previa»."}}));
}

// The scene files the account received, in order.
std::vector<std::string> escenasRecibidas(const prueba::ServicioLocalPrueba& servicio) {
    std::vector<std::string> r;
    // The path comes from each resource request's query, or is an empty string when the query has
    // no "ruta".
    for (const json& e : servicio.registroDe("recurso")) r.push_back(e.at("consulta").value("ruta", ""));
    return r;
}

TEST_F(PublicacionEditorTest, LasEscenasSeSubenAntesDePublicar) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    // Scene files live in a folder for each design on this computer, found by the design id.
    const auto carpeta = Escenas::carpeta(id);
    std::filesystem::create_directories(carpeta);
    std::ofstream(carpeta / "ola.mp4") << "video de ola";
    std::ofstream(carpeta / "ola.jpg") << "poster de ola";
    std::ofstream(carpeta / "falta.jpg") << "poster de falta";  // its video is not on this computer
    abrir(id);
    const json paginas =
        json::array({{{"nombre", "Inicio"},
                      {"inicio", true},
                      {"html", R"(<video data-escena="ola" src="escenas/ola.mp4"></video>)"
                               R"(<video data-escena="falta" class="c" src="escenas/falta.mp4"></video>)"}}});

    // Publishing first uploads the scene files that the pages use, announcing their count through
    // "aviso", and then publishes.
    enviar({{"tipo", "publicar"}, {"paginas", paginas}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    // Two scenes are counted: "ola" with a video and a poster, "falta" with a poster only.
    EXPECT_EQ(ultimaLlamada("aviso"), json({{"texto", "Subiendo 2 escenas de vídeo…"}}));
    // Files are uploaded in path order, and for "falta" only the poster exists to send.
    EXPECT_EQ(escenasRecibidas(servicio),
              (std::vector<std::string>{"escenas/falta.jpg", "escenas/ola.mp4", "escenas/ola.jpg"}));
    const json previa = ultimaLlamada("publicado");
    ASSERT_TRUE(previa.contains("url")) << previa;
    const std::string indice = prueba::obtener(previa.at("url").get<std::string>() + "index.html").cuerpo;
    EXPECT_NE(indice.find(R"(<video data-escena="ola" src="escenas/ola.mp4"></video>)"), std::string::npos) << indice;
    // A scene whose video is missing is published as its poster image, keeping data-escena and the
    // class of the video tag.
    EXPECT_NE(indice.find(R"(<img src="escenas/falta.jpg" alt="" data-escena="falta" class="c">)"), std::string::npos)
        << indice;

    // What the account already holds is not sent again; a changed file is.
    std::ofstream(carpeta / "ola.jpg") << "otro poster";
    // Publishing again after changing only the poster of "ola" adds one upload, that poster; the
    // unchanged files are not sent again.
    enviar({{"tipo", "publicar"}, {"paginas", paginas}, {"destino", "previa"}});
    ASSERT_TRUE(esperarHasta([&] { return servicio.registroDe("previa").size() == 2; }));
    EXPECT_EQ(escenasRecibidas(servicio),
              (std::vector<std::string>{"escenas/falta.jpg", "escenas/ola.mp4", "escenas/ola.jpg", "escenas/ola.jpg"}));
    // Removes the scene folder so that designs opened later have no scenes.
    std::filesystem::remove_all(carpeta);
}

TEST_F(PublicacionEditorTest, PublicarSinPaginasNoHaceNada) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    // An empty list, a string instead of a list, and a list whose item is not a page object; after
    // these, a message with no "paginas" at all.
    for (const json& paginas : {json::array(), json("x"), json::array({1})})
        enviar({{"tipo", "publicar"}, {"paginas", paginas}});
    enviar({{"tipo", "publicar"}});
    // Nothing should happen, so there is no event to wait for. Half a second of loop time lets any
    // wrongly started work show up before the checks.
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_TRUE(servicio.registroDe("previa").empty());
    EXPECT_TRUE(ultimaLlamada("publicado").is_null());
    EXPECT_TRUE(ultimaLlamada("aviso").is_null()) << "no longer answered as an action to come";
}

// A design just made from a template, never changed, is uploaded with the
// document the page shows, then published under the id it gets. While the
// account refuses the upload, the page hears the account's reason.
TEST_F(PublicacionEditorTest, UnDisenoNuevoSinCambiosSeGuardaAntesDePublicar) {
    // While this switch is on, each upload fails with status 500.
    servicio.interruptores({{"guardar", {{"status", 500}}}});
    // A new design from the web template, which has no id until an upload succeeds.
    abrir(std::nullopt, Plantilla::web());
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    // The publishing answer carries the failure of the save in one sentence, and nothing was
    // published.
    EXPECT_EQ(ultimaLlamada("publicado"),
              json({{"error",
                     "No se ha podido guardar: Fallo forzado de «guardar». Lo de este ordenador queda a "
                     "salvo y se ofrecerá al volver a abrirlo."}}));
    EXPECT_TRUE(ultimaLlamada("aviso").is_null()) << "told once, by the publishing's answer";
    EXPECT_TRUE(servicio.registroDe("previa").empty());
    // The failed upload left the design without an id.
    EXPECT_FALSE(modelo_->id());

    // Clears every switch, so uploads succeed from here on.
    servicio.interruptores(json::object());
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("publicado").contains("url"); }, std::chrono::seconds(30)))
        << ultimaLlamada("publicado");
    ASSERT_TRUE(modelo_->id());
    const auto pedidas = servicio.registroDe("previa");
    ASSERT_EQ(pedidas.size(), 1u);
    // The preview was made for the id that the successful upload gave the design.
    EXPECT_EQ(json::parse(pedidas[0].at("cuerpo").get<std::string>()).at("id"), *modelo_->id());
    // The upload that gave the id holds the template's page: one mesa.
    const auto guardados = servicio.registroDe("guardar");
    ASSERT_FALSE(guardados.empty());
    const json doc = json::parse(guardados.back().at("cuerpo").get<std::string>()).at("doc");
    ASSERT_TRUE(doc.contains("paginas")) << doc;
    EXPECT_EQ(doc.at("paginas").size(), 1u) << doc;
}

TEST_F(PublicacionEditorTest, PublicarEsperaALaPrimeraSubida) {
    // The first upload of a new design is held at the account; the user
    // publishes meanwhile.
    servicio.interruptores({{"guardar", {{"colgar", 120}}}});
    // A new design from the template. Its first upload starts with the change below and is held at
    // the service.
    abrir(std::nullopt, Plantilla::web());
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Mi web"}});
    // colgadas counts held requests. Reaching 1 means the upload is in flight before publishing is
    // asked.
    ASSERT_TRUE(esperarHasta([&] { return servicio.colgadas() == 1; }));
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    // Lifting the switch lets the held upload finish. Publishing, asked for meanwhile, waits for
    // it and uses the id it gives.
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarLlamada("publicado"));
    const json previa = ultimaLlamada("publicado");
    EXPECT_TRUE(previa.contains("url")) << previa;
    ASSERT_TRUE(modelo_->id());
    const auto pedidas = servicio.registroDe("previa");
    ASSERT_EQ(pedidas.size(), 1u);
    EXPECT_EQ(json::parse(pedidas[0].at("cuerpo").get<std::string>()).at("id"), *modelo_->id());
    // Publishing waited for the upload already in flight instead of starting a second one.
    EXPECT_EQ(servicio.registroDe("guardar").size(), 1u) << "one upload only";
}

TEST_F(PublicacionEditorTest, UnCambioPendienteSeGuardaAntesDePublicar) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    // A change the autosave has not uploaded yet when publishing is asked.
    enviar({{"tipo", "cambio"}, {"doc", {{"formato", 1}, {"n", 9}}}, {"nombre", "Barbería"}});
    enviar({{"tipo", "publicar"}, {"paginas", paginasWeb}, {"destino", "previa"}});
    ASSERT_TRUE(esperarLlamada("publicado"));
    const auto guardados = servicio.registroDe("guardar");
    // The first upload is the one guardarEnLaCuenta made; the second carries the pending change
    // exactly as sent.
    ASSERT_EQ(guardados.size(), 2u);
    EXPECT_EQ(json::parse(guardados[1].at("cuerpo").get<std::string>()).at("doc"), json({{"formato", 1}, {"n", 9}}));
    EXPECT_TRUE(autoguardadoEnCalma()) << "nothing is left to upload";
    // Published after the save: the service logs in order.
    std::vector<std::string> acciones;
    for (const json& e : servicio.registro()) acciones.push_back(e.value("accion", ""));
    // Keeps only uploads and previews from the service's whole log, which records other requests
    // too.
    std::erase_if(acciones, [](const std::string& a) { return a != "guardar" && a != "previa"; });
    // The upload of the change comes before the preview.
    EXPECT_EQ(acciones, (std::vector<std::string>{"guardar", "guardar", "previa"}));
}

TEST_F(PublicacionEditorTest, LaBusquedaDeDominiosDiceCualesEstanLibres) {
    // The local service reads this list of taken domains from its data folder.
    std::ofstream(servicio.datos() / "dominios-ocupados.json") << R"(["mi-web.com"])";
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    // The query is lowercased before the search.
    enviar({{"tipo", "dominios"}, {"q", "Mi-Web.es"}});
    ASSERT_TRUE(esperarLlamada("dominios"));
    const json r = ultimaLlamada("dominios");
    ASSERT_EQ(r.at("dominios").size(), 5u) << r;
    // The first result is the name asked for, with its own extension; the same name under .com
    // comes second and is taken, as the file above says.
    EXPECT_EQ(r.at("dominios").at(0), json({{"dominio", "mi-web.es"}, {"tld", "es"}, {"libre", true}}));
    EXPECT_EQ(r.at("dominios").at(1), json({{"dominio", "mi-web.com"}, {"tld", "com"}, {"libre", false}}));
    // "pack" comes with the results and carries the pack's terms as the account returns them.
    EXPECT_EQ(r.at("pack"), json({{"mes", 5}, {"meses", 12}, {"base", 60}, {"plan", "Hosting Web"}}));

    // No words at all still asks the account, which finds nothing.
    enviar({{"tipo", "dominios"}});
    // An empty search still reaches the service, sent as an empty "q", and the answer lists no
    // domains.
    ASSERT_TRUE(esperarHasta([&] { return servicio.registroDe("dominios").size() == 2; }));
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("dominios").at("dominios").empty(); }));
    EXPECT_EQ(json::parse(servicio.registroDe("dominios").at(1).at("cuerpo").get<std::string>()), json({{"q", ""}}));

    servicio.interruptores({{"dominios", {{"status", 500}}}});
    enviar({{"tipo", "dominios"}, {"q", "otra"}});
    // With status 500 forced, the answer carries the error sentence only.
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("dominios").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("dominios"), json({{"error", "Fallo forzado de «dominios»."}}));
}

TEST_F(PublicacionEditorTest, LaTiendaSeAbreEnSuSeccionYUnaCompraRefrescaLosDestinos) {
    struct Apertura {
        std::string seccion;
        std::optional<std::string> ir;
        std::function<void()> alComprar;
    };
    std::vector<Apertura> aperturas;
    // Replaces the store opener with one that records each opening. The lambda holds references to
    // this test's locals, so the opener is reset before the test ends.
    usarAbridorTienda([&](std::shared_ptr<Cuenta>, std::string seccion, std::optional<std::string> ir,
                          std::function<void()> alComprar) {
        aperturas.push_back({std::move(seccion), std::move(ir), std::move(alComprar)});
    });
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());
    // On load the page is told the account's publishing destinations, here one hosting.
    ASSERT_TRUE(esperarLlamada("destinos"));
    EXPECT_EQ(ultimaLlamada("destinos").at("hostings").size(), 1u);

    enviar({{"tipo", "tienda"}, {"seccion", "vps"}});
    enviar({{"tipo", "tienda"}});
    ASSERT_TRUE(esperarHasta([&] { return aperturas.size() == 2; }));
    EXPECT_EQ(aperturas[0].seccion, "vps");
    // A "tienda" message without "seccion" opens the "mio" section.
    EXPECT_EQ(aperturas[1].seccion, "mio");
    // The first opening did not ask to go to a particular page.
    EXPECT_FALSE(aperturas[0].ir);

    // The purchase brought a new hosting: the page hears of it after the first wait.
    const auto archivo = servicio.datos() / "cuentas.json";
    // Edits the service's account data as if the purchase had happened, before the callback runs.
    json cuentas = json::parse(std::ifstream(archivo));
    cuentas["clientes"][0]["hostings"].push_back(
        {{"id", 8}, {"dominio", "nueva.example"}, {"plan", "Hosting Web"}, {"wordpress", false}});
    std::ofstream(archivo) << cuentas;
    const auto inicio = std::chrono::steady_clock::now();
    // Calls what the store would call after a purchase. The editor refreshes the destinations, and
    // the page hears of the second hosting.
    aperturas[0].alComprar();
    ASSERT_TRUE(
        esperarHasta([&] { return ultimaLlamada("destinos").at("hostings").size() == 2; }, std::chrono::seconds(10)));
    // At least 2.9 seconds pass between the purchase callback and the refreshed list.
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(2900));
    EXPECT_EQ(ultimaLlamada("destinos").at("hostings").at(1).at("dominio"), "nueva.example");

    // Without an opener the page is told the store cannot open.
    usarAbridorTienda({});
    enviar({{"tipo", "tienda"}});
    ASSERT_TRUE(esperarHasta([&] { return !ultimaLlamada("aviso").is_null(); }));
    EXPECT_EQ(ultimaLlamada("aviso"), json({{"texto", "La tienda no se puede abrir ahora."}}));
}

TEST_F(PublicacionEditorTest, ElPackPublicaUnaPreviaAbreElPagoYTrasLaCompraPublicaEnElDominio) {
    std::vector<std::pair<std::string, std::optional<std::string>>> aperturas;
    std::function<void()> alComprar;
    usarAbridorTienda(
        [&](std::shared_ptr<Cuenta>, std::string seccion, std::optional<std::string> ir, std::function<void()> cb) {
            aperturas.emplace_back(std::move(seccion), std::move(ir));
            alComprar = std::move(cb);
        });
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(modelo_->listo());

    // Without a domain or pages nothing happens.
    enviar({{"tipo", "comprarPack"}, {"paginas", paginasWeb}});
    enviar({{"tipo", "comprarPack"}, {"dominio", "barberia.es"}, {"paginas", json::array()}});
    // The only complete message of the three. A preview is published first, then the store opens
    // at the checkout for this domain and design.
    enviar({{"tipo", "comprarPack"}, {"dominio", "barberia.es"}, {"paginas", paginasWeb}});
    ASSERT_TRUE(esperarLlamada("pack"));
    EXPECT_EQ(ultimaLlamada("pack"), json({{"dominio", "barberia.es"}, {"abierto", true}}));
    EXPECT_TRUE(ultimaLlamada("publicado").contains("url"));
    EXPECT_EQ(servicio.registroDe("previa").size(), 1u);
    ASSERT_EQ(aperturas.size(), 1u);
    EXPECT_EQ(aperturas[0].first, "hosting");
    // The checkout path carries the domain and the design id as query values.
    EXPECT_EQ(aperturas[0].second, "/panel/checkout.php?pack=tarvel&pack_dominio=barberia.es&pack_doc=" + id);

    // The purchase: the account lists the domain's hosting a moment later.
    const auto archivo = servicio.datos() / "cuentas.json";
    // The account now lists a hosting for barberia.es with id 9, as if the checkout had created
    // it.
    json cuentas = json::parse(std::ifstream(archivo));
    cuentas["clientes"][0]["hostings"].push_back(
        {{"id", 9}, {"dominio", "barberia.es"}, {"plan", "Hosting Web"}, {"wordpress", false}});
    std::ofstream(archivo) << cuentas;
    // The purchase callback starts the publishing to the domain's hosting once the account lists
    // it; no "publicar" message is sent.
    alComprar();
    ASSERT_TRUE(esperarLlamada("publicadoHosting"));
    const json hosting = ultimaLlamada("publicadoHosting");
    EXPECT_EQ(hosting.at("dominio"), "barberia.es");
    // The hosting id is found from the domain; the page never sent it.
    EXPECT_EQ(hosting.at("servicio"), 9);
    EXPECT_EQ(prueba::obtener(hosting.at("url").get<std::string>() + "contacto.html").cuerpo,
              Renderizador::documento("<p>Escríbenos</p>", "Contacto", true));
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("destinos").at("hostings").size() == 2; }));
    // The refreshed destinations also name the domain the design is now published on.
    EXPECT_EQ(ultimaLlamada("destinos").at("publicada").at("dominio"), "barberia.es");

    // A failed preview opens no store.
    servicio.interruptores({{"previa", {{"status", 500}}}});
    // The preview fails, so the pack answers with the error sentence and the store is not opened
    // again.
    enviar({{"tipo", "comprarPack"}, {"dominio", "otra.es"}, {"paginas", paginasWeb}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("pack").contains("error"); }));
    EXPECT_EQ(ultimaLlamada("pack"), json({{"error", "Fallo forzado de «previa»."}}));
    EXPECT_EQ(aperturas.size(), 1u);
    // Resets the opener, whose lambda refers to this test's locals.
    usarAbridorTienda({});
}

// Publishing's share of the load, against the stand-in frame: the preview
// and destinations the account gave, and the VPS the design went to.
TEST(PublicacionEditorMarco, AlCargarLaPreviaLosDestinosYElVPS) {
    prueba::entornoDelEditor();
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->anadir<PublicacionEditor>();
    // The frame's design is filled in by hand: an id, a remembered preview and one hosting
    // destination, as if the account had returned them.
    auto& diseno = marco->diseno();
    diseno.id = "d-pub";
    RegistrosCuenta::Previa previa;
    previa.url = "https://previa.example/d-pub";
    previa.caduca = "2030-01-01";
    previa.paginas = 2;
    diseno.previa = previa;
    RegistrosCuenta::Destinos destinos;
    destinos.hostings.push_back({});
    destinos.hostings.back().id = 7;
    destinos.hostings.back().dominio = "barberia.es";
    diseno.destinos = destinos;
    // The published VPS is remembered in the shared preferences, keyed by the design id.
    Preferencias::estandar().fijarValor("vpsPublicado", json({{"d-pub", {{"url", "https://vps.example"}}}}));

    // After cargado, PublicacionEditor has made one call each to "publicado", "destinos" and
    // "vpsPublicado".
    marco->cargado();
    EXPECT_EQ(
        marco->llamadasA("publicado"),
        (std::vector<json>{{{"url", previa.url}, {"caduca", "2030-01-01"}, {"paginas", 2}, {"recordada", true}}}));
    // destinosJS is the conversion the page receives the destinations through.
    EXPECT_EQ(marco->llamadasA("destinos"), std::vector<json>{PublicacionEditor::destinosJS(destinos)});
    EXPECT_EQ(marco->llamadasA("vpsPublicado"), (std::vector<json>{{{"url", "https://vps.example"}}}));
    // Preferencias::estandar is shared by the whole process, so the key is removed before other
    // tests read it.
    Preferencias::estandar().quitar("vpsPublicado");
    marco->cerrar();
}

// "publicar" needs a non-empty list of page objects and an account: anything
// else saves nothing and answers nothing.
TEST(PublicacionEditorMarco, PublicarSinLoQueHaceFaltaNoHaceNada) {
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->anadir<PublicacionEditor>();
    // null, an empty list, a list whose item is not an object and a string come first; the last is
    // a valid page list, which must still do nothing here.
    for (const json& paginas : {json(nullptr), json::array(), json::array({1}), json("Inicio"), paginasWeb}) {
        marco->recibir({{"tipo", "publicar"}, {"paginas", paginas}});
        // A short run of the loop after each message lets any wrongly started save or call happen
        // before the checks.
        prueba::dejarCorrer(std::chrono::milliseconds(20));
    }
    // guardadosAntesDePublicar counts the saves the frame was asked for before publishing.
    EXPECT_EQ(marco->guardadosAntesDePublicar, 0);
    EXPECT_TRUE(marco->llamadas.empty());
    marco->cerrar();
}

}  // namespace
}  // namespace sorvenia
