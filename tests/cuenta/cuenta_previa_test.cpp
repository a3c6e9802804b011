// Publishing a preview through the local account service: what is sent, the
// record that comes back, and every way it fails.
#include "cuenta/llavero.h"
#include "cuenta_prueba.h"

namespace sorvenia::prueba {
namespace {

using nlohmann::json;

// Each test starts with Ana connected and one design already saved through the service. The save
// goes straight to the service as Ana rather than through cuenta, so the service log under
// "previa" holds only the requests the tests make.
class CuentaPrevia : public CuentaPrueba {
protected:
    void SetUp() override {
        CuentaPrueba::SetUp();
        anaConectada();
        cuenta = crear();
        // The body names the design "Web" with a one-field document. Any status but 200 stops the
        // test here, and the service's answer is shown.
        const auto r = servicio.pedirComoAna("POST", "accion=guardar", json{{"nombre", "Web"}, {"doc", {{"n", 1}}}}.dump());
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        // The id the service gave the saved design; every test publishes against it unless it
        // means to name one the account lacks.
        id = json::parse(r.cuerpo)["diseno"]["id"];
    }

    std::shared_ptr<Cuenta> cuenta;
    std::string id;
    // Two pages, one with a non-ASCII character, so the page count of 2 and a UTF-8 round trip are
    // both checked.
    const std::map<std::string, std::string> archivos{{"index.html", "<h1>Hola</h1>"}, {"contacto.html", "<p>ñ</p>"}};
};

TEST_F(CuentaPrevia, PublicaTodosLosArchivosEnUnaPeticion) {
    const auto previa = esperarEnBucle(cuenta->previa(id, "Mi web", archivos));
    EXPECT_EQ(previa.paginas, 2);
    EXPECT_FALSE(previa.slug.empty());
    EXPECT_FALSE(previa.caduca.empty());
    EXPECT_EQ(previa.url, servicio.base() + "/p/" + previa.slug + "/");
    // The published files are fetched back from the preview's URL and must match byte for byte.
    EXPECT_EQ(obtener(previa.url + "index.html").cuerpo, "<h1>Hola</h1>");
    EXPECT_EQ(obtener(previa.url + "contacto.html").cuerpo, "<p>ñ</p>");

    const auto pedidas = servicio.registroDe("previa");
    // All files travel in one request. Its body holds exactly the design id, the name and the
    // files as a JSON object keyed by file name.
    ASSERT_EQ(pedidas.size(), 1u);
    EXPECT_EQ(pedidas[0]["metodo"], "POST");
    EXPECT_EQ(json::parse(pedidas[0]["cuerpo"].get<std::string>()),
              json({{"id", id}, {"nombre", "Mi web"}, {"archivos", archivos}}));

    // Opening the design now brings the same preview.
    const auto [diseno, abierta, destinos] = esperarEnBucle(cuenta->abrir(id));
    // The preview is stored with the design, so abrir returns one equal to what previa gave.
    ASSERT_TRUE(abierta);
    EXPECT_EQ(*abierta, previa);
}

// Three bodies that are not a whole record, a count sent as text, a missing "caduca" and no
// "previa" key, all become respuesta_rara with 502. A forced 500 and a 413 with its own error body
// keep the service's code and status.
TEST_F(CuentaPrevia, LasRespuestasQueNoSonUnaPrevia) {
    const struct {
        json interruptor;
        std::string codigo;
        int status;
    } casos[] = {
        {{{"cuerpo", R"({"previa":{"url":"u","slug":"s","caduca":"c","paginas":"2"}})"}}, "respuesta_rara", 502},
        {{{"cuerpo", R"({"previa":{"url":"u","slug":"s","paginas":2}})"}}, "respuesta_rara", 502},
        {{{"cuerpo", R"({"otra":1})"}}, "respuesta_rara", 502},
        {{{"status", 500}}, "forzado", 500},
        {{{"status", 413}, {"cuerpo", R"({"error":{"code":"grande","message":"Demasiado."}})"}}, "grande", 413},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.interruptor.dump());
        servicio.interruptores({{"previa", caso.interruptor}});
        const auto e = errorAPIDe(cuenta->previa(id, "Mi web", archivos));
        EXPECT_EQ(e.codigo, caso.codigo);
        EXPECT_EQ(e.status, caso.status);
    }
    // The same record with an integer count decodes; unknown keys are ignored.
    servicio.interruptores(
        {{"previa", {{"cuerpo", R"({"previa":{"url":"u","slug":"s","caduca":"c","paginas":2,"x":1},"y":2})"}}}});
    // The record compares as {url, slug, caduca, paginas}.
    EXPECT_EQ(esperarEnBucle(cuenta->previa(id, "Mi web", archivos)), (Cuenta::Previa{"u", "s", "c", 2}));
}

TEST_F(CuentaPrevia, UnDisenoQueNoEstaEnLaCuenta) {
    // The service's no_existe code reaches the caller unchanged.
    EXPECT_EQ(errorAPIDe(cuenta->previa("0123456789abcdef", "Mi web", archivos)).codigo, "no_existe");
}

TEST_F(CuentaPrevia, SinCuentaNoSeEnviaNada) {
    esperarEnBucle(cuenta->desconectar(false));
    const auto e = errorAPIDe(cuenta->previa(id, "Mi web", archivos));
    EXPECT_EQ(e.codigo, "clave_invalida");
    EXPECT_EQ(e.mensaje, "No hay cuenta conectada.");
    // Status 0 marks an error raised without any HTTP answer; the empty log confirms no request
    // left.
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(servicio.registroDe("previa").empty());
}

TEST_F(CuentaPrevia, UnFalloDeTransporteLlegaTalCual) {
    Preferencias otras(carpeta.ruta() / "otras.json");
    ASSERT_TRUE(otras.fijarTexto("servidor", "http://127.0.0.1:1/"));
    ASSERT_TRUE(Llavero::guardar("clave-ana", "clave@127.0.0.1"));
    auto aislada = esperarEnBucle(Cuenta::crear(Cuenta::Entorno{.preferencias = &otras}));
    // A key is in the keychain and nothing listens on loopback port 1, so the request fails in
    // transport and comes out as ErrorTransporte, not turned into an ErrorAPI.
    EXPECT_THROW(esperarEnBucle(aislada->previa(id, "Mi web", archivos)), ErrorTransporte);
}

}  // namespace
}  // namespace sorvenia::prueba
