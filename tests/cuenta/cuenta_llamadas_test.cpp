// Every account call against the local account service, which logs what it
// received.
#include "cuenta/llavero.h"
#include "cuenta/marco_cuenta.h"
#include "cuenta_prueba.h"
#include "plataforma/cripto.h"
#include "plataforma/motivo_llavero.h"

namespace sorvenia::prueba {
namespace {

using nlohmann::json;

// Fixture whose tests each start after the base setup, anaConectada() and crear() have run, so
// cuenta is a ready account before any test body; a test that needs a fresh account after changing
// the keyring rebuilds it with crear() itself.
class CuentaLlamadas : public CuentaPrueba {
protected:
    // Order matters here: the base setup runs first, the connection is made next and the account
    // is created last, so the account is built against a connected state.
    void SetUp() override {
        CuentaPrueba::SetUp();
        anaConectada();
        cuenta = crear();
    }

    // A design saved by another computer of Ana's, straight to the service.
    std::string disenoGuardado(const json& doc, const std::string& nombre = "Portada") {
        // Saves through servicio.pedirComoAna with a POST to accion=guardar and a JSON body of
        // nombre and doc, bypassing cuenta, so the account under test only learns of the design
        // when it refreshes or opens it.
        const auto r = servicio.pedirComoAna("POST", "accion=guardar", json{{"nombre", nombre}, {"doc", doc}}.dump());
        // EXPECT rather than ASSERT because the helper returns a value; a failure prints the
        // service's body and the parse below still runs.
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        // The new design's id is read from the answer's diseno object and converted to std::string
        // on return.
        return json::parse(r.cuerpo)["diseno"]["id"];
    }

    std::shared_ptr<Cuenta> cuenta;
};

TEST_F(CuentaLlamadas, RefrescarPublicaClienteYDisenos) {
    // Two designs are saved first, so one refresh must publish both; the loop below checks ids by
    // membership because the order of the list is not checked.
    const std::string a = disenoGuardado({{"n", 1}}, "Uno");
    const std::string b = disenoGuardado({{"n", 2}}, "Dos");
    esperarEnBucle(cuenta->refrescar());
    EXPECT_FALSE(cuenta->cargando());
    EXPECT_FALSE(cuenta->error());
    EXPECT_EQ(*cuenta->cliente(), (Cliente{1, "Ana Pérez", "ana@ana.example"}));
    ASSERT_EQ(cuenta->disenos().size(), 2u);
    for (const auto& d : cuenta->disenos()) EXPECT_TRUE(d.id == a || d.id == b);

    // registroDe filters the service's log to one endpoint; a single entry shows a refresh makes
    // exactly one call.
    const auto pedidas = servicio.registroDe("cuenta");
    ASSERT_EQ(pedidas.size(), 1u);
    EXPECT_EQ(pedidas[0]["metodo"], "GET");
    EXPECT_EQ(pedidas[0]["consulta"], json::object()) << "the bare endpoint, no query";
    // The service logs the bearer key masked, so this checks only that a bearer header was sent.
    EXPECT_EQ(pedidas[0]["cabeceras"]["Authorization"], "Bearer …") << "Ana's key (the answer was hers), masked";
    EXPECT_EQ(pedidas[0]["cabeceras"]["User-Agent"], agenteCuenta);
    // A bodiless GET carries no Content-Type.
    EXPECT_FALSE(pedidas[0]["cabeceras"].contains("Content-Type"));
    // Thumbnails asked for as addresses: a server that does not know the
    // preference ignores it.
    EXPECT_EQ(pedidas[0]["cabeceras"]["Prefer"], "miniatura=enlace");
    // The record of the customer is stored again for the host.
    EXPECT_TRUE(preferencias.existe("cliente@127.0.0.1"));
}

TEST_F(CuentaLlamadas, RefrescarFallidoNoTocaLaLista) {
    // The first refresh fills cliente; after one design is saved the second leaves a list of one,
    // and a second design is then saved so that any refresh that still applied its answer would
    // show two.
    esperarEnBucle(cuenta->refrescar());
    ASSERT_TRUE(cuenta->cliente());
    disenoGuardado({{"n", 1}});
    esperarEnBucle(cuenta->refrescar());
    const auto antes = cuenta->disenos();
    ASSERT_EQ(antes.size(), 1u);
    disenoGuardado({{"n", 2}});

    // interruptor overrides the cuenta endpoint's answer with a status, a body or both; error is
    // the message the account must then show.
    struct Caso {
        json interruptor;
        const char* error;
    };
    // A 503 gives a retry notice, a 403 shows the server's own message, a body that is not JSON is
    // refused, an answer lacking email or lacking disenos is refused, and a 300 is reported as a
    // plain status.
    const Caso casos[] = {
        {{{"status", 503}, {"cuerpo", ""}}, "El servidor de Sorvenia no responde bien (503). Se reintentará."},
        {{{"status", 403}, {"cuerpo", R"({"error":{"code":"permiso_insuficiente","message":"Sin permiso."}})"}},
         "Sin permiso."},
        {{{"cuerpo", "<html>no es JSON</html>"}}, "El servidor ha devuelto algo que no se entiende."},
        {{{"cuerpo", R"({"yo":{"id":1,"nombre":"Ana Pérez"},"disenos":[]})"}},
         "El servidor ha devuelto algo que no se entiende."},
        {{{"cuerpo", R"({"yo":{"id":1,"nombre":"Ana Pérez","email":"a"}})"}},
         "El servidor ha devuelto algo que no se entiende."},
        {{{"status", 300}, {"cuerpo", R"({"yo":{"id":1,"nombre":"A","email":"a"},"disenos":[]})"}},
         "El servidor ha contestado 300."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.interruptor.dump());
        servicio.interruptores({{"cuenta", c.interruptor}});
        esperarEnBucle(cuenta->refrescar());
        EXPECT_EQ(cuenta->error(), c.error);
        EXPECT_FALSE(cuenta->cargando());
        // The server now holds two designs, so equality with the one-item list shows that no part
        // of a refused answer was applied.
        EXPECT_EQ(cuenta->disenos(), antes) << "nothing half-updated";
        EXPECT_EQ(cuenta->cliente()->nombre, "Ana Pérez");
    }
    // A 299 is a success.
    servicio.interruptores({{"cuenta", {{"status", 299}, {"cuerpo", R"({"yo":{"id":1,"nombre":"A","email":"a"},"disenos":[]})"}}}});
    // With 299 the answer's empty disenos list replaces the old one, so the success range reaches
    // 299 while 300 fails.
    esperarEnBucle(cuenta->refrescar());
    EXPECT_FALSE(cuenta->error());
    EXPECT_TRUE(cuenta->disenos().empty());
}

TEST_F(CuentaLlamadas, ClaveRechazadaOAusenteDesconectaSinRevocar) {
    const char* revocada = "La conexión con tu cuenta ya no vale (¿la revocaste en el panel?). Vuelve a conectar.";
    // The service no longer knows the key.
    ASSERT_TRUE(llavero->guardar(Llavero::servicio(), "clave@127.0.0.1", "clave-vieja"));
    esperarEnBucle(cuenta->refrescar());
    EXPECT_EQ(cuenta->error(), revocada);
    EXPECT_FALSE(cuenta->cliente());
    EXPECT_TRUE(cuenta->disenos().empty());
    EXPECT_FALSE(claveGuardada());
    EXPECT_FALSE(preferencias.existe("cliente@127.0.0.1"));
    EXPECT_TRUE(servicio.registroDe("desconectar").empty()) << "not revoked";

    // No key at all: nothing is sent.
    const auto antes = servicio.registro().size();
    esperarEnBucle(cuenta->refrescar());
    EXPECT_EQ(cuenta->error(), revocada);
    EXPECT_EQ(servicio.registro().size(), antes);

    // A refusal with another code only sets the message.
    anaConectada();
    cuenta = crear();
    // A 401 whose code is "otra" only sets the message and keeps the customer, so signing out
    // depends on the refusal's code, not on the status alone.
    servicio.interruptores({{"cuenta", {{"status", 401}, {"cuerpo", R"({"error":{"code":"otra","message":"Otra cosa."}})"}}}});
    esperarEnBucle(cuenta->refrescar());
    EXPECT_EQ(cuenta->error(), "Otra cosa.");
    EXPECT_TRUE(cuenta->cliente());
}

// A keyring that cannot be read now (it went locked and its unlock was
// refused, or its daemon stopped answering) is not a revoked key: the
// customer stays signed in with the key where it was, nothing is sent, and
// the error is the keyring's; nothing tries again by itself, which would
// open the keyring's password window again and again.
TEST_F(CuentaLlamadas, UnLlaveroIlegibleNoDesconecta) {
    esperarEnBucle(cuenta->refrescar());
    ASSERT_TRUE(cuenta->cliente());
    // Two read failures: an unlock window the user cancelled, and a keyring service that timed out
    // under the code "llavero".
    const Fallo fallos[] = {
        falloCancelado(VentanaLlavero::desbloqueo),
        {"No se pudo usar el llavero del sistema: el servicio de contraseñas no ha contestado a tiempo; vuelve a "
         "intentarlo dentro de un momento.",
         "llavero"},
    };
    for (const auto& fallo : fallos) {
        SCOPED_TRACE(fallo.mensaje);
        const auto antes = servicio.registro().size();
        // Keyring reads fail with this fallo until it is reset with std::nullopt below.
        llavero->fallarLecturas(fallo);
        esperarEnBucle(cuenta->refrescar());
        EXPECT_EQ(cuenta->error(), fallo.mensaje);
        EXPECT_EQ(cuenta->cliente(), (Cliente{1, "Ana Pérez", "ana@ana.example"}));
        EXPECT_TRUE(preferencias.existe("cliente@127.0.0.1"));
        // A second call, agencia(), must fail with the keyring's own code and message as an
        // ErrorAPI that is not retryable, so nothing tries again on its own.
        const ErrorAPI e = errorAPIDe(cuenta->agencia());
        EXPECT_EQ(e.codigo, fallo.codigo);
        EXPECT_EQ(e.mensaje, fallo.mensaje);
        EXPECT_FALSE(reintentable(e));
        EXPECT_NE(motivoNoGuardado(std::make_exception_ptr(e)).find(fallo.mensaje), std::string::npos)
            << "the editor's notice says what the keyring did";
        EXPECT_EQ(servicio.registro().size(), antes) << "nothing sent";
        // Reads are restored before the key is checked and before the next case runs.
        llavero->fallarLecturas(std::nullopt);
        EXPECT_EQ(claveGuardada(), "clave-ana") << "the key is still there";
    }
    // Once reads work again a refresh succeeds, so the failures left no lasting state.
    esperarEnBucle(cuenta->refrescar());
    EXPECT_FALSE(cuenta->error());
    EXPECT_TRUE(cuenta->cliente());
}

TEST_F(CuentaLlamadas, SinClaveNingunaLlamadaSeEnvia) {
    // Only the key is removed; the account object stays. Every call below must fail before sending
    // anything, which the empty log at the end confirms.
    llavero->borrar(Llavero::servicio(), "clave@127.0.0.1");
    // Status 0 marks an error raised without any HTTP answer.
    const auto sinClave = [](ErrorAPI e) {
        EXPECT_EQ(e.codigo, "clave_invalida");
        EXPECT_EQ(e.mensaje, "No hay cuenta conectada.");
        EXPECT_EQ(e.status, 0);
    };
    sinClave(errorAPIDe(cuenta->abrir("x")));
    sinClave(errorAPIDe(cuenta->agencia()));
    sinClave(errorAPIDe(cuenta->guardarAgencia(json::object(), 0)));
    sinClave(errorAPIDe(cuenta->buscarDominios("a")));
    sinClave(errorAPIDe(cuenta->tienda()));
    sinClave(errorAPIDe(cuenta->enlaceSesion("/panel/")));
    sinClave(errorAPIDe(cuenta->escenasSubidas("x")));
    sinClave(errorAPIDe(cuenta->subirEscena("x", "a.mp4", "b")));
    sinClave(errorAPIDe(cuenta->listarVPS()));
    sinClave(errorAPIDe(cuenta->publicarHosting("x", 7, "web", {})));
    EXPECT_TRUE(servicio.registro().empty());
}

TEST_F(CuentaLlamadas, AbrirUnDiseno) {
    // A nested array with strings and a float checks that the document comes back unchanged.
    const json doc{{"mesas", json::array({{{"id", "m1"}, {"html", "<p>Hola</p>"}, {"x", 1.5}}})}};
    const std::string id = disenoGuardado(doc);
    // A first save is version 1 with no preview and no publication; the service's destinations
    // list hosting 7 and two VPS, the second without a cpu value.
    auto [diseno, previa, destinos] = esperarEnBucle(cuenta->abrir(id));
    EXPECT_EQ(diseno.id, id);
    EXPECT_EQ(diseno.nombre, "Portada");
    EXPECT_EQ(diseno.version, 1);
    EXPECT_EQ(diseno.doc.objeto(), doc);
    EXPECT_FALSE(previa);
    EXPECT_FALSE(destinos.publicada);
    ASSERT_EQ(destinos.hostings.size(), 1u);
    EXPECT_EQ(destinos.hostings[0], (Cuenta::Hosting{7, "ana.example", "Pro", false}));
    ASSERT_EQ(destinos.vps.size(), 2u);
    EXPECT_EQ(destinos.vps[0].cpu, 2);
    EXPECT_FALSE(destinos.vps[1].cpu);

    const auto pedida = servicio.registroDe("abrir").at(0);
    // Opening sends only the id in the query.
    EXPECT_EQ(pedida["consulta"], json({{"id", id}})) << "only the id, no accion";

    // An unknown id gives a 404 mapped to no_existe with the account's own message.
    const auto e = errorAPIDe(cuenta->abrir("0000000000000000"));
    EXPECT_EQ(e.codigo, "no_existe");
    EXPECT_EQ(e.status, 404);
    EXPECT_EQ(e.mensaje, "Ese diseño ya no existe en tu cuenta.");
}

TEST_F(CuentaLlamadas, AgenciaConSuVersion) {
    // An account with no agency data yet gives null data at version 0; saving against version 0
    // returns the new version 1.
    auto estado = esperarEnBucle(cuenta->agencia());
    EXPECT_TRUE(estado.datos.esNulo());
    EXPECT_EQ(estado.version, 0);

    const json mia{{"clientes", json::array({{{"nombre", "Bar Pepe"}}})}};
    EXPECT_EQ(esperarEnBucle(cuenta->guardarAgencia(mia, 0)), 1);
    estado = esperarEnBucle(cuenta->agencia());
    EXPECT_EQ(estado.datos.objeto(), mia);
    EXPECT_EQ(estado.version, 1);

    // Another computer still on version 0 loses, and learns the account's state.
    try {
        // A save against the stale version 0 throws ErrorAgencia carrying the account's current
        // version and data, and changes nothing.
        esperarEnBucle(cuenta->guardarAgencia({{"clientes", json::array()}}, 0));
        ADD_FAILURE() << "no conflict";
    } catch (const ErrorAgencia& e) {
        EXPECT_EQ(e.version, 1);
        EXPECT_EQ(e.datos.objeto(), mia);
        EXPECT_STREQ(e.what(), "Otro equipo ha guardado cambios a la vez.");
    }
    EXPECT_EQ(esperarEnBucle(cuenta->agencia()).version, 1) << "the losing save changed nothing";

    // Index 1 is the first save: index 0 is the first agencia() read. The body sends the data
    // together with the version the save was based on.
    const auto pedida = servicio.registroDe("agencia").at(1);
    EXPECT_EQ(pedida["metodo"], "POST");
    EXPECT_EQ(pedida["cabeceras"]["Content-Type"], "application/json");
    EXPECT_EQ(json::parse(pedida["cuerpo"].get<std::string>()), json({{"datos", mia}, {"version", 0}}));

    // A 413 is mapped to the client's own demasiado_grande code and message; the body's x and y
    // are ignored.
    servicio.interruptores({{"agencia", {{"status", 413}, {"cuerpo", R"({"error":{"code":"x","message":"y"}})"}}}});
    const auto e = errorAPIDe(cuenta->guardarAgencia(mia, 1));
    EXPECT_EQ(e.codigo, "demasiado_grande");
    EXPECT_EQ(e.mensaje, "Hay demasiados datos de agencia para guardarlos en tu cuenta.");
}

TEST_F(CuentaLlamadas, TiendaYDominios) {
    const auto tienda = esperarEnBucle(cuenta->tienda());
    ASSERT_NE(tienda.comoObjeto(), nullptr);
    EXPECT_EQ(tienda.comoObjeto()->at("secciones").comoLista()->size(), 3u);

    // A top-level array is refused as respuesta_rara and reported with status 502, while an empty
    // object is accepted and yields a null value.
    servicio.interruptores({{"tienda", {{"cuerpo", "[1,2]"}}}});
    const auto e = errorAPIDe(cuenta->tienda());
    EXPECT_EQ(e.codigo, "respuesta_rara");
    EXPECT_EQ(e.status, 502);
    servicio.interruptores({{"tienda", {{"cuerpo", "{}"}}}});
    EXPECT_TRUE(esperarEnBucle(cuenta->tienda()).esNulo());

    // The query is sent exactly as typed in the body's q field. Ana's own hosting domain comes
    // back first as taken and ana.es as free, together with a pack.
    auto [dominios, pack] = esperarEnBucle(cuenta->buscarDominios("Ana.example"));
    ASSERT_FALSE(dominios.empty());
    EXPECT_EQ(dominios[0], (Cuenta::DominioPack{"ana.example", "example", false})) << "her own hosting is taken";
    EXPECT_EQ(dominios[1], (Cuenta::DominioPack{"ana.es", "es", true}));
    EXPECT_EQ(pack.plan, "Hosting Web");
    const auto pedida = servicio.registroDe("dominios").at(0);
    EXPECT_EQ(json::parse(pedida["cuerpo"].get<std::string>()), json({{"q", "Ana.example"}}));

    // An answer with domains but no pack is refused.
    servicio.interruptores({{"dominios", {{"cuerpo", R"({"dominios":[]})"}}}});
    EXPECT_EQ(errorAPIDe(cuenta->buscarDominios("x")).codigo, "respuesta_rara") << "no pack";
}

TEST_F(CuentaLlamadas, SubirEscenasYListarlas) {
    const std::string id = disenoGuardado({{"n", 1}});
    // The explicit length of 14 keeps the leading zero bytes that a C string would cut short.
    const std::string video("\x00\x00\x00\x18" "ftypmp42\xff\xfe", 14);
    esperarEnBucle(cuenta->subirEscena(id, "escenas/intro clip.mp4", video));

    const auto pedida = servicio.registroDe("recurso").at(0);
    EXPECT_EQ(pedida["metodo"], "POST");
    // A path with a space and a folder travels verbatim in the query's ruta, with the design id
    // and accion=recurso.
    EXPECT_EQ(pedida["consulta"], json({{"accion", "recurso"}, {"id", id}, {"ruta", "escenas/intro clip.mp4"}}));
    EXPECT_EQ(pedida["cabeceras"]["Content-Type"], "application/octet-stream");
    // The service logs the byte count and SHA-256 of what it received; a matching digest shows the
    // bytes were not altered.
    EXPECT_EQ(pedida["bytes"], video.size());
    const auto digest = hex(sha256(video));
    EXPECT_EQ(pedida["sha256"], digest) << "the bytes arrive unchanged";

    // The uploaded scenes come back as a map from path to hex digest.
    const auto subidas = esperarEnBucle(cuenta->escenasSubidas(id));
    EXPECT_EQ(subidas, (std::map<std::string, std::string>{{"escenas/intro clip.mp4", digest}}));

    servicio.interruptores({{"recurso", {{"cuerpo", R"({"ok":true})"}}}});
    const auto e = errorAPIDe(cuenta->subirEscena(id, "b.mp4", "x"));
    EXPECT_EQ(e.codigo, "respuesta_rara");
    EXPECT_EQ(e.status, 502);

    // Overrides are cleared so the real service judges the path; a path climbing out with ../ gets
    // a 400.
    servicio.interruptores(json::object());
    EXPECT_EQ(errorAPIDe(cuenta->subirEscena(id, "../fuera.mp4", "x")).status, 400) << "the service refuses the path";
}

TEST_F(CuentaLlamadas, ListaDeVPS) {
    const auto vps = esperarEnBucle(cuenta->listarVPS());
    ASSERT_EQ(vps.size(), 2u);
    EXPECT_EQ(vps[0].id, 3);
    EXPECT_EQ(vps[0].ip, "192.0.2.3");
    EXPECT_EQ(vps[1].so, "Ubuntu 24.04");
    const auto pedida = servicio.registroDe("cuenta").at(0);
    // VPS come from the same bare GET on cuenta that a refresh uses.
    EXPECT_EQ(pedida["consulta"], json::object()) << "the same bare GET as the refresh";

    // A null vps gives an empty list, an entry without ip is refused, and a 404 becomes http_404
    // without its body being read.
    servicio.interruptores({{"cuenta", {{"cuerpo", R"({"vps":null})"}}}});
    EXPECT_TRUE(esperarEnBucle(cuenta->listarVPS()).empty());
    servicio.interruptores({{"cuenta", {{"cuerpo", R"({"vps":[{"id":1,"nombre":"v","so":"x"}]})"}}}});
    EXPECT_EQ(errorAPIDe(cuenta->listarVPS()).codigo, "respuesta_rara") << "a server without ip";
    servicio.interruptores({{"cuenta", {{"status", 404}, {"cuerpo", R"({"vps":[]})"}}}});
    EXPECT_EQ(errorAPIDe(cuenta->listarVPS()).codigo, "http_404") << "a failed status is never decoded";
}

TEST_F(CuentaLlamadas, EnlaceDeSesionSoloDelPropioHost) {
    const std::string url = esperarEnBucle(cuenta->enlaceSesion("/panel/facturas.php"));
    // rfind at position 0 tests that the link starts with the service base followed by the sign-in
    // page and its token.
    EXPECT_EQ(url.rfind(servicio.base() + "/panel/entrar.php?token=", 0), 0u) << url;
    // The link signs in once and goes on to the page asked for.
    const auto r = obtener(url);
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.cuerpo.find(R"(<meta http-equiv="refresh" content="0; url=/panel/facturas.php">)"), std::string::npos)
        << r.cuerpo;
    // The token works once: a second fetch is sent on to /login/.
    EXPECT_EQ(obtener(url).cabecera("Location"), "/login/") << "used once";

    const auto raro = [&](const std::string& enlace) {
        servicio.interruptores({{"sesion", {{"cuerpo", json{{"url", enlace}}.dump()}}}});
        const auto e = errorAPIDe(cuenta->enlaceSesion("/panel/"));
        EXPECT_EQ(e.codigo, "respuesta_rara") << enlace;
        EXPECT_EQ(e.mensaje, "El servidor ha devuelto un enlace raro.") << enlace;
        EXPECT_EQ(e.status, 0) << enlace;
    };
    raro("https://otro.example/panel/");
    raro("http://127.0.0.10/panel/");
    raro("/panel/");
    raro("no es un enlace");
}

TEST_F(CuentaLlamadas, PublicarEnElHosting) {
    const std::string id = disenoGuardado({{"n", 1}});
    const std::map<std::string, std::string> archivos{{"index.html", "<h1>Hola</h1>"}, {"contacto.html", "<p>ñ</p>"},
                                                      {"css/estilo.css", "p{}"}};
    // Three files, two of them HTML, give paginas 2; the stylesheet is not counted.
    const auto publicada = esperarEnBucle(cuenta->publicarHosting(id, 7, "web", archivos));
    EXPECT_EQ(publicada.servicio, 7);
    EXPECT_EQ(publicada.dominio, "ana.example");
    EXPECT_EQ(publicada.carpeta, "web");
    EXPECT_EQ(publicada.paginas, 2);
    EXPECT_EQ(obtener(publicada.url + "contacto.html").cuerpo, "<p>ñ</p>");

    const auto pedida = servicio.registroDe("hosting").at(0);
    // The file map is sent as a JSON object beside the design id, service and folder.
    EXPECT_EQ(json::parse(pedida["cuerpo"].get<std::string>()),
              json({{"id", id}, {"servicio", 7}, {"carpeta", "web"}, {"archivos", archivos}}));

    // Opening the design now tells where it is published.
    auto [diseno, previa, destinos] = esperarEnBucle(cuenta->abrir(id));
    ASSERT_TRUE(destinos.publicada);
    EXPECT_EQ(*destinos.publicada, publicada);

    // Publishing to a service the account lacks gives no_existe.
    EXPECT_EQ(errorAPIDe(cuenta->publicarHosting(id, 99, "web", archivos)).codigo, "no_existe");
}

TEST_F(CuentaLlamadas, FallosDeTransporteSeReintentan) {
    // A port nobody listens on.
    CarpetaTemporal otra;
    // Separate preferences in a temporary folder point the server at port 1, while the key is
    // stored under the same host name so the account finds one and gets as far as connecting.
    Preferencias otras(otra.ruta() / "p.json");
    ASSERT_TRUE(otras.fijarTexto("servidor", "http://127.0.0.1:1/"));
    ASSERT_TRUE(llavero->guardar(Llavero::servicio(), "clave@127.0.0.1", "clave-ana"));
    auto aislada = esperarEnBucle(Cuenta::crear(Cuenta::Entorno{.preferencias = &otras}));
    try {
        esperarEnBucle(aislada->listarVPS());
        ADD_FAILURE() << "no error";
    } catch (const ErrorTransporte& e) {
        // A refused connection surfaces as ErrorTransporte with a message, and counts as
        // retryable.
        EXPECT_TRUE(Cuenta::reintentable(e));
        EXPECT_FALSE(e.fallo.mensaje.empty());
    }
    // A refresh that cannot connect still ends, with an error set and cargando cleared.
    esperarEnBucle(aislada->refrescar());
    EXPECT_TRUE(aislada->error());
    EXPECT_FALSE(aislada->cargando());
}

TEST_F(CuentaLlamadas, CancelarUnRefrescoColgado) {
    esperarEnBucle(cuenta->refrescar());
    // The service is made to hang for 30 s; lanzar starts the refresh without waiting, and
    // bombearHasta pumps the loop until the refresh is under way.
    servicio.interruptores({{"cuenta", {{"colgar", 30}}}});
    auto lanzada = lanzar(cuenta->refrescar());
    ASSERT_TRUE(bombearHasta([&] { return cuenta->cargando(); }));
    // The service hangs for 30 s, longer than this wait's deadline.
    lanzada.cancelar();
    // The cancelled refresh must finish, clear cargando and set an error while keeping the
    // customer signed in.
    ASSERT_TRUE(bombearHasta([&] { return lanzada.terminada(); })) << "the cancelled refresh did not end";
    EXPECT_FALSE(cuenta->cargando());
    EXPECT_TRUE(cuenta->error());
    EXPECT_TRUE(cuenta->cliente()) << "a cancelled refresh signs nobody out";
}

}  // namespace
}  // namespace sorvenia::prueba
