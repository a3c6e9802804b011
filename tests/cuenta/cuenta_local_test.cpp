// The local account service on its own: what the application's calls in
// these tests do not reach (saving designs, previews, photos, isolation of
// customers, path checks, switches) and the program's command line.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "cliente_tcp.h"
#include "ejecutar_prueba.h"
#include "espera.h"
#include "lectura_peticion.h"
#include "otra_cuenta.h"
#include "plataforma/cripto.h"
#include "servicio_local_prueba.h"

extern char** environ;

namespace sorvenia::prueba {
namespace {

using nlohmann::json;
using cuenta_local::envioDe;
using cuenta_local::peticionDe;

class CuentaLocalPrueba : public ::testing::Test {
protected:
    RespuestaHTTP pedirCon(const std::string& clave, const std::string& metodo, const std::string& consulta,
                           const std::string& cuerpo = "") {
        PeticionHTTP p;
        p.metodo = metodo;
        p.url = servicio.base() + "/api/v1/tarvel" + (consulta.empty() ? "" : "?" + consulta);
        p.cabeceras = {{"Authorization", "Bearer " + clave}, {"Content-Type", "application/json"}};
        p.cuerpo = cuerpo;
        p.tiempoLimite = 10;
        auto r = pedir(p);
        if (!r) throw std::runtime_error(r.fallo().mensaje);
        return *r;
    }
    json guardar(const json& cuerpo, int status = 200) {
        const auto r = servicio.pedirComoAna("POST", "accion=guardar", cuerpo.dump());
        EXPECT_EQ(r.status, status) << r.cuerpo;
        return json::parse(r.cuerpo, nullptr, false);
    }
    // The bare GET (the customer and the design list) with these extra headers.
    RespuestaHTTP listaCon(std::vector<std::pair<std::string, std::string>> cabeceras) {
        PeticionHTTP p;
        p.url = servicio.base() + "/api/v1/tarvel";
        p.cabeceras = std::move(cabeceras);
        p.cabeceras.emplace_back("Authorization", "Bearer clave-ana");
        p.tiempoLimite = 10;
        auto r = pedir(p);
        if (!r) throw std::runtime_error(r.fallo().mensaje);
        return *r;
    }
    static json disenoDe(const RespuestaHTTP& r, const std::string& id) {
        const json lista = json::parse(r.cuerpo);
        for (const auto& d : lista["disenos"])
            if (d["id"] == id) return d;
        return nullptr;
    }
    static std::string codigo(const RespuestaHTTP& r) {
        return json::parse(r.cuerpo, nullptr, false).value("/error/code"_json_pointer, std::string("-"));
    }

    ServicioLocalPrueba servicio;
};

TEST_F(CuentaLocalPrueba, GuardarConVersiones) {
    const auto nuevo = guardar({{"nombre", "Web"}, {"doc", {{"a", 1}}}, {"cliente_ref", "R1"}})["diseno"];
    EXPECT_EQ(nuevo["version"], 1);
    EXPECT_EQ(nuevo["id"].get<std::string>().size(), 16u);
    EXPECT_EQ(nuevo["creado"], nuevo["modificado"]);
    EXPECT_FALSE(nuevo.contains("miniatura"));

    // A retry of the same new design (its answer was lost) does not make a second one.
    const auto reintento = guardar({{"nombre", "Web"}, {"doc", {{"a", 2}}}, {"cliente_ref", "R1"}})["diseno"];
    EXPECT_EQ(reintento["id"], nuevo["id"]);
    EXPECT_EQ(reintento["version"], 2);

    const json conId{
        {"id", nuevo["id"]}, {"nombre", "Web 2"}, {"doc", {{"a", 3}}}, {"miniatura", "data:image/jpeg;base64,AA"}};
    auto segunda = conId;
    segunda["version"] = 2;
    EXPECT_EQ(guardar(segunda)["diseno"]["version"], 3);
    segunda["version"] = 2;  // stale now
    const auto conflicto = servicio.pedirComoAna("POST", "accion=guardar", segunda.dump());
    EXPECT_EQ(conflicto.status, 409);
    EXPECT_EQ(codigo(conflicto), "conflicto");
    EXPECT_EQ(guardar(conId)["diseno"]["version"], 4) << "without a version the save overwrites";

    auto desconocido = conId;
    desconocido["id"] = "ffffffffffffffff";
    const auto r = servicio.pedirComoAna("POST", "accion=guardar", desconocido.dump());
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(codigo(r), "no_existe");

    const auto lista = json::parse(servicio.pedirComoAna("GET", "").cuerpo)["disenos"];
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]["miniatura"], "data:image/jpeg;base64,AA");
    EXPECT_FALSE(lista[0].contains("doc")) << "the list carries no documents";
}

TEST_F(CuentaLocalPrueba, CuerposQueNoValen) {
    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=guardar", "no es json").status, 400);
    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=guardar", R"({"nombre":5,"doc":1})").status, 400);
    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=guardar", R"({"nombre":"x"})").status, 400) << "no doc";
    const std::string grande = json{{"nombre", "x"}, {"doc", std::string(4 * 1024 * 1024, 'a')}}.dump();
    const auto r = servicio.pedirComoAna("POST", "accion=guardar", grande);
    EXPECT_EQ(r.status, 413);
    EXPECT_TRUE(r.cuerpo.empty()) << "the client writes its own sentence";
    EXPECT_EQ(codigo(servicio.pedirComoAna("POST", "accion=nada", "{}")), "accion_desconocida");
    EXPECT_EQ(servicio.pedirComoAna("GET", "accion=guardar").status, 405);
    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=sesion", R"({"ir":"https://otro.example/"})").status, 400);
}

TEST_F(CuentaLocalPrueba, CadaClienteVeLoSuyo) {
    const std::string id = guardar({{"nombre", "De Ana"}, {"doc", 1}})["diseno"]["id"];
    EXPECT_EQ(pedirCon("clave-otro", "GET", "id=" + id).status, 404);
    EXPECT_TRUE(json::parse(pedirCon("clave-otro", "GET", "").cuerpo)["disenos"].empty());
    const auto sinClave = pedirCon("clave-falsa", "GET", "");
    EXPECT_EQ(sinClave.status, 401);
    EXPECT_EQ(codigo(sinClave), "clave_invalida");
}

TEST_F(CuentaLocalPrueba, RutasFueraDeSuCarpetaSeRechazan) {
    const std::string id = guardar({{"nombre", "x"}, {"doc", 1}})["diseno"]["id"];
    for (const char* ruta : {"..%2Fx", "%2Fetc%2Fpasswd", "a%2F..%2F..%2Fx", "a%2F%2Fb", "."}) {
        EXPECT_EQ(servicio.pedirComoAna("POST", "accion=recurso&id=" + id + "&ruta=" + ruta, "x").status, 400) << ruta;
    }
    const json mala{{"id", id}, {"servicio", 7}, {"carpeta", "web"}, {"archivos", {{"../../fuera.html", "x"}}}};
    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=hosting", mala.dump()).status, 400);
    auto carpetaMala = mala;
    carpetaMala["archivos"] = {{"index.html", "x"}};
    carpetaMala["carpeta"] = "../..";
    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=hosting", carpetaMala.dump()).status, 400);
    EXPECT_FALSE(std::filesystem::exists(servicio.datos().parent_path() / "fuera.html"));
}

TEST_F(CuentaLocalPrueba, PreviaFotosYBorrado) {
    const std::string id = guardar({{"nombre", "x"}, {"doc", 1}})["diseno"]["id"];
    const json cuerpo{
        {"id", id}, {"nombre", "x"}, {"archivos", {{"index.html", "<h1>Hola</h1>"}, {"b.html", "b"}, {"s.css", ""}}}};
    const auto previa = json::parse(servicio.pedirComoAna("POST", "accion=previa", cuerpo.dump()).cuerpo)["previa"];
    EXPECT_EQ(previa["paginas"], 2);
    EXPECT_EQ(obtener(previa["url"].get<std::string>()).cuerpo, "<h1>Hola</h1>");
    EXPECT_EQ(json::parse(servicio.pedirComoAna("GET", "id=" + id).cuerpo)["previa"], previa);

    const auto fotos = servicio.pedirComoAna(
        "POST", "accion=fotos",
        json{{"html", R"(<img src="foto:perro feliz"><img SRC = "Photo:gato"><img src="x.png">)"}}.dump());
    const std::string html = json::parse(fotos.cuerpo)["html"];
    EXPECT_NE(html.find(R"(src=")" + servicio.base() + "/fotos/1.svg?q=perro%20feliz\""), std::string::npos) << html;
    EXPECT_NE(html.find("/fotos/2.svg?q=gato"), std::string::npos) << html;
    EXPECT_NE(html.find(R"(src="x.png")"), std::string::npos) << html;
    EXPECT_EQ(obtener(servicio.base() + "/fotos/1.svg?q=perro%20feliz").cabecera("Content-Type"), "image/svg+xml");

    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=borrar", json{{"id", id}}.dump()).cuerpo, R"({"ok":true})");
    EXPECT_EQ(servicio.pedirComoAna("POST", "accion=borrar", json{{"id", id}}.dump()).cuerpo, R"({"ok":false})");
    EXPECT_EQ(servicio.pedirComoAna("GET", "id=" + id).status, 404);
}

TEST_F(CuentaLocalPrueba, InterruptoresPorVecesYColgados) {
    servicio.interruptores({{"tienda", {{"status", 503}, {"veces", 2}}}});
    const auto primera = servicio.pedirComoAna("GET", "accion=tienda");
    EXPECT_EQ(primera.status, 503);
    EXPECT_EQ(codigo(primera), "forzado");
    EXPECT_EQ(servicio.pedirComoAna("GET", "accion=tienda").status, 503);
    EXPECT_EQ(servicio.pedirComoAna("GET", "accion=tienda").status, 200) << "spent";

    servicio.interruptores({{"cuenta", {{"colgar", 0.3}}}});
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(servicio.pedirComoAna("GET", "").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(300));

    const auto registro = servicio.registroDe("tienda");
    ASSERT_EQ(registro.size(), 3u);
    EXPECT_EQ(registro[0]["status"], 503);
    EXPECT_EQ(registro[2]["status"], 200);
}

// A stalled request waits until the switches stop stalling its action, not
// for its whole time: a rewrite that still stalls it keeps it waiting, one
// without the stall lets it go on with the switch it met (no status here,
// so it answers normally while a later request meets the new status).
TEST_F(CuentaLocalPrueba, ReescribirLosInterruptoresSueltaLoColgado) {
    const auto colgadasSon = [&](int n) {
        for (int i = 0; i < 3000 && servicio.colgadas() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return servicio.colgadas() == n;
    };
    servicio.interruptores({{"cuenta", {{"colgar", 60}}}});
    long status = 0;
    std::jthread peticion([&] {  // joined even when a check below ends the test early
        try {
            status = servicio.pedirComoAna("GET", "").status;
        } catch (const std::exception&) {
            status = -1;  // no answer in its time
        }
    });
    ASSERT_TRUE(colgadasSon(1)) << "the request never stalled";

    servicio.interruptores({{"cuenta", {{"colgar", 60}}}, {"tienda", {{"status", 503}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // several looks at the file
    EXPECT_EQ(servicio.colgadas(), 1) << "still stalled by the new file";

    servicio.interruptores({{"cuenta", {{"status", 503}}}});
    peticion.join();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(servicio.colgadas(), 0);
    EXPECT_EQ(servicio.pedirComoAna("GET", "").status, 503);
}

// A client that prefers thumbnail addresses gets each inlined thumbnail as an
// address that answers the picture without the key (an <img> sends none);
// any other client, and any thumbnail that is not inlined, as before.
TEST_F(CuentaLocalPrueba, MiniaturasComoDirecciones) {
    const std::string png = "\x89PNG\r\n\x1a\n-miniatura";
    const std::string inlinada =
        "data:image/png;base64," + base64(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    const std::string con =
        guardar({{"nombre", "Con"}, {"doc", json::object()}, {"miniatura", inlinada}})["diseno"]["id"];
    const std::string web = guardar(
        {{"nombre", "Web"}, {"doc", json::object()}, {"miniatura", "https://cdn.example/m.jpg"}})["diseno"]["id"];
    const std::string sin = guardar({{"nombre", "Sin"}, {"doc", json::object()}})["diseno"]["id"];

    const auto antes = listaCon({});
    EXPECT_EQ(disenoDe(antes, con)["miniatura"], inlinada) << "no preference: inlined";
    EXPECT_FALSE(antes.cabecera("Preference-Applied"));

    const auto lista = listaCon({{"Prefer", "miniatura=enlace"}});
    ASSERT_EQ(lista.status, 200);
    EXPECT_EQ(lista.cabecera("Preference-Applied"), "miniatura=enlace");
    const std::string direccion = disenoDe(lista, con)["miniatura"];
    const std::string token = hex(sha256(inlinada));
    EXPECT_EQ(direccion, servicio.base() + "/miniaturas/" + token);
    EXPECT_EQ(disenoDe(lista, web)["miniatura"], "https://cdn.example/m.jpg");
    EXPECT_FALSE(disenoDe(lista, sin).contains("miniatura"));

    const auto imagen = obtener(direccion);
    EXPECT_EQ(imagen.status, 200);
    EXPECT_EQ(imagen.cuerpo, png);
    EXPECT_EQ(imagen.cabecera("Content-Type"), "image/png");
    EXPECT_NE(imagen.cabecera("Cache-Control").value_or("").find("immutable"), std::string::npos);
    EXPECT_EQ(obtener(servicio.base() + "/miniaturas/" + std::string(64, 'a')).status, 404);

    // A new thumbnail: the old address is gone, the new one answers at once,
    // even before any list named it (a service started again since).
    const std::string otro = "data:image/jpeg;base64,/9j/4AAQ";
    guardar({{"id", con}, {"nombre", "Con"}, {"doc", json::object()}, {"miniatura", otro}});
    EXPECT_EQ(obtener(direccion).status, 404);
    const auto nueva = obtener(servicio.base() + "/miniaturas/" + hex(sha256(otro)));
    EXPECT_EQ(nueva.status, 200);
    EXPECT_EQ(nueva.cabecera("Content-Type"), "image/jpeg");
    EXPECT_EQ(nueva.cuerpo, std::string("\xff\xd8\xff\xe0\x00\x10", 6));
    EXPECT_EQ(servicio.registroDe("miniatura").size(), 4u);
}

// The thumbnail address answers on the account site's own origin, beside
// the sign-in pages, with what a client stored: it serves only raster
// pictures, typed by their own bytes whatever the data URL names, with
// headers that keep a browser from sniffing the type or running anything;
// any other thumbnail gets 404, and the list hands out no address for it.
TEST_F(CuentaLocalPrueba, MiniaturasSoloImagenesQueNoSeEjecutan) {
    const auto enBase64 = [](std::string_view texto) {
        return base64(std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
    };
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    const std::string jpeg =
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYnKSop"
        "GR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo"
        "KCj/wAARCAACAAIDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAb/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAA"
        "AAAAAAAAAAAABgf/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwCXAUUYf//Z";
    const std::string webp = "UklGRjYAAABXRUJQVlA4ICoAAADQAQCdASoCAAIAAgA0JaACdLoB+AADsAD+7L2P/PTNeYP8nP+3Jl5tsAA=";
    const std::string gif = "R0lGODlhAgACAPAAADNmzAAAACH5BAAAAAAALAAAAAACAAIAAAIChFEAOw==";
    const std::string svg = enBase64(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(document.cookie)\"><script>alert(1)</script></svg>");
    const std::string html = enBase64("<!doctype html><script>fetch('/conectar-app/')</script>");
    struct Caso {
        const char* que;
        std::string url;
        const char* tipo;   // the type served; nullptr: not served
        std::string bytes;  // what is served, in Base64
    };
    const Caso casos[] = {
        {"PNG", "data:image/png;base64," + png, "image/png", png},
        {"JPEG", "data:image/jpeg;base64," + jpeg, "image/jpeg", jpeg},
        {"WebP", "data:image/webp;base64," + webp, "image/webp", webp},
        {"a PNG named JPEG", "data:image/jpeg;base64," + png, "image/png", png},
        {"SVG with a script", "data:image/svg+xml;base64," + svg, nullptr, ""},
        {"HTML named PNG", "data:image/png;base64," + html, nullptr, ""},
        {"HTML named image/../text/html", "data:image/../text/html;base64," + html, nullptr, ""},
        {"GIF", "data:image/gif;base64," + gif, nullptr, ""},
        {"broken Base64", "data:image/png;base64,iVBORw0KGgo", nullptr, ""},
    };
    std::vector<std::string> ids;
    for (const auto& c : casos)
        ids.push_back(guardar({{"nombre", c.que}, {"doc", json::object()}, {"miniatura", c.url}})["diseno"]["id"]);

    const auto lista = listaCon({{"Prefer", "miniatura=enlace"}});
    ASSERT_EQ(lista.status, 200);
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const auto& c = casos[i];
        SCOPED_TRACE(c.que);
        const std::string direccion = servicio.base() + "/miniaturas/" + hex(sha256(c.url));
        const json resumen = disenoDe(lista, ids[i]);
        if (c.tipo) EXPECT_EQ(resumen.value("miniatura", ""), direccion);
        else EXPECT_FALSE(resumen.contains("miniatura")) << resumen.dump();

        const auto imagen = obtener(direccion);
        EXPECT_EQ(imagen.status, c.tipo ? 200 : 404);
        if (!c.tipo) continue;
        EXPECT_EQ(imagen.cabecera("Content-Type"), c.tipo);
        EXPECT_EQ(enBase64(imagen.cuerpo), c.bytes);
        EXPECT_EQ(imagen.cabecera("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(imagen.cabecera("Content-Security-Policy"), "sandbox");
        EXPECT_EQ(imagen.cabecera("Cache-Control"), "private, max-age=31536000, immutable");
    }
}

// Answers are compressed the way a web server does on the fly: gzip at its
// fastest, for a client that takes gzip, when the answer is big enough to
// gain from it; the client decodes them to the same bytes.
TEST_F(CuentaLocalPrueba, CompresionSoloCuandoVale) {
    guardar({{"nombre", "Grande"},
             {"doc", json::object()},
             {"miniatura", "data:image/png;base64," + std::string(4000, 'A')}});
    const auto entera = listaCon({{"Accept-Encoding", "identity"}});
    ASSERT_GT(entera.cuerpo.size(), 4000u);
    struct Caso {
        const char* acepta;
        bool comprimida;
    };
    const Caso casos[] = {{"gzip", true},      {"br, gzip;q=0.5", true}, {"*", true},        {"br", false},
                          {"gzip;q=0", false}, {"GZIP;q=0.0", false},    {"identity", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.acepta);
        const auto r = listaCon({{"Accept-Encoding", c.acepta}});
        EXPECT_EQ(r.cabecera("Content-Encoding").has_value(), c.comprimida);
        EXPECT_EQ(r.cabecera("Content-Encoding").value_or("gzip"), "gzip");
        EXPECT_EQ(r.cuerpo, entera.cuerpo);
    }
    // A small answer goes as it is.
    PeticionHTTP p;
    p.url = servicio.base() + "/api/v1/tarvel";
    p.cabeceras = {{"Authorization", "Bearer nadie"}, {"Accept-Encoding", "gzip"}};
    const auto pequena = pedir(p);
    ASSERT_TRUE(pequena);
    EXPECT_EQ(pequena->status, 401);
    EXPECT_FALSE(pequena->cabecera("Content-Encoding"));
}

// A client that asks before sending its body (Expect: 100-continue) hears
// «100 Continue» only once the checks that can refuse the request have
// passed: a request they refuse gets its refusal alone, its body never
// asked for; one they let through gets the interim answer, then its answer.
TEST_F(CuentaLocalPrueba, CienContinuarSoloTrasLasComprobaciones) {
    const std::string cuerpo = json{{"nombre", "Web"}, {"doc", json::object()}}.dump();
    const std::string largo = "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n";
    const std::string clave = "Authorization: Bearer clave-ana\r\n";
    struct Caso {
        const char* que;
        std::string cabeceras;
        int status;
    };
    const Caso casos[] = {
        {"no key", largo, 401},
        {"an unknown key", "Authorization: Bearer nadie\r\n" + largo, 401},
        {"a coded body", clave + "Content-Encoding: gzip\r\n" + largo, 415},
        {"a chunked body", clave + "Transfer-Encoding: chunked\r\n", 411},
        {"a body over the keyed limit", clave + "Content-Length: 600000000\r\n", 413},
        {"a valid key", clave + largo, 200},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        ClienteTCP cliente(servicio.puerto());
        ASSERT_TRUE(
            cliente.enviar("POST /api/v1/tarvel?accion=guardar HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/json\r\nExpect: 100-continue\r\n" +
                           c.cabeceras + "\r\n"));
        std::string primera = cliente.leerRespuesta(holgura(std::chrono::seconds(10)));
        if (c.status == 200) {
            EXPECT_EQ(primera, "HTTP/1.1 100 Continue\r\n\r\n");
            ASSERT_TRUE(cliente.enviar(cuerpo));
            primera = cliente.leerRespuesta(holgura(std::chrono::seconds(10)));
        }
        ASSERT_TRUE(primera.starts_with("HTTP/1.1 ")) << primera;
        EXPECT_EQ(primera.substr(9, 3), std::to_string(c.status)) << primera;
        EXPECT_EQ(primera.find("100 Continue"), std::string::npos) << primera;
    }
}

// HEAD gets the header lines of the answer GET would get, its length
// included, and no body: an answer made by the action and a refusal made
// before the body alike.
TEST_F(CuentaLocalPrueba, HeadSinCuerpo) {
    for (const std::string ruta : {"/", "/api/v1/tarvel"}) {
        SCOPED_TRACE(ruta);
        const auto porGet = obtener(servicio.base() + ruta);
        ClienteTCP cliente(servicio.puerto());
        ASSERT_TRUE(cliente.enviar("HEAD " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                   std::to_string(servicio.puerto()) + "\r\nConnection: close\r\n\r\n"));
        const auto r = cliente.leerHastaCierre(holgura(std::chrono::seconds(10)));
        EXPECT_TRUE(r.fin);
        EXPECT_TRUE(r.bytes.starts_with("HTTP/1.1 " + std::to_string(porGet.status) + " ")) << r.bytes;
        EXPECT_NE(r.bytes.find("\r\nContent-Length: " + std::to_string(porGet.cuerpo.size()) + "\r\n"),
                  std::string::npos)
            << r.bytes;
        EXPECT_TRUE(r.bytes.ends_with("\r\n\r\n")) << "a body came after the header lines: " << r.bytes;
    }
}

// An answer that drips a byte at a time (the tests' dripping body) does it
// on the connection's own timer: a dozen answers dripping at once, more
// than the service has worker threads, keep no other request waiting; and
// a dripped answer arrives whole, as the plain one would.
TEST_F(CuentaLocalPrueba, GoteoNoRetieneAOtros) {
    const std::string largo = R"({"goteo":")" + std::string(40, 'g') + R"("})";
    servicio.interruptores({{"tienda", {{"cuerpo", largo}}}});
    servicio.gotear("tienda", std::chrono::milliseconds(250));
    const std::string pedirTienda =
        "GET /api/v1/tarvel?accion=tienda HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer clave-ana\r\n\r\n";
    std::vector<std::unique_ptr<ClienteTCP>> goteos;
    for (int i = 0; i < 12; ++i) {
        goteos.push_back(std::make_unique<ClienteTCP>(servicio.puerto()));
        ASSERT_TRUE(goteos.back()->enviar(pedirTienda));
    }
    // Every dripping answer has begun: its request is in the log.
    const auto fin = std::chrono::steady_clock::now() + holgura(std::chrono::seconds(10));
    while (servicio.registroDe("tienda").size() < goteos.size() && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(servicio.registroDe("tienda").size(), goteos.size());

    EXPECT_EQ(servicio.pedirComoAna("GET", "").status, 200);
    for (std::size_t i = 0; i < goteos.size(); ++i) {
        const auto hasta = goteos[i]->leerHastaCierre(std::chrono::milliseconds(10));
        const auto cabeza = hasta.bytes.find("\r\n\r\n");
        const std::string cuerpo = cabeza == std::string::npos ? "" : hasta.bytes.substr(cabeza + 4);
        EXPECT_FALSE(hasta.fin) << i;
        EXPECT_LT(cuerpo.size(), largo.size()) << "answer " << i << " had dripped whole before the other was answered";
        EXPECT_TRUE(largo.starts_with(cuerpo)) << cuerpo;
    }
    goteos.clear();

    servicio.interruptores({{"tienda", {{"cuerpo", R"({"ok":1})"}}}});
    servicio.gotear("tienda", std::chrono::milliseconds(20));
    ClienteTCP corto(servicio.puerto());
    ASSERT_TRUE(corto.enviar(pedirTienda));
    const std::string entera = corto.leerRespuesta(holgura(std::chrono::seconds(10)));
    EXPECT_TRUE(entera.starts_with("HTTP/1.1 200 ")) << entera;
    EXPECT_TRUE(entera.ends_with("\r\n\r\n{\"ok\":1}")) << entera;
}

// The service's port is open to every account of the computer. Another
// account that sends the sign-in page's first request, over 127.0.0.1 or in
// its IPv4-mapped form, gets no byte: its connection is closed as it is
// accepted, and the service never reads the request (its log has no entry
// for it). The same request of the user's own is read and answered
// meanwhile (the page refuses a link that lacks the application's secret).
TEST_F(CuentaLocalPrueba, OtraCuentaNoRecibeNada) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another account";
    const std::string ruta = "/conectar-app/?app=tarvel&state=x&challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    const std::string peticion =
        "GET " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(servicio.puerto()) + "\r\n\r\n";
    std::size_t propias = 0;
    for (const char* direccion : {"127.0.0.1", "::ffff:127.0.0.1"}) {
        SCOPED_TRACE(direccion);
        const auto ajena = pedirComoOtraCuenta(direccion, servicio.puerto(), peticion);
        EXPECT_TRUE(ajena.conectada);
        EXPECT_TRUE(ajena.cerrada);
        EXPECT_EQ(ajena.bytes, "");
        EXPECT_EQ(servicio.registro().size(), propias) << "the other account's request was read";

        EXPECT_EQ(obtener(servicio.base() + ruta).status, 400);
        const auto registro = servicio.registro();
        ASSERT_EQ(registro.size(), ++propias);
        EXPECT_EQ(registro.back()["ruta"], "/conectar-app/");
    }
}

// The service reads a request's header block as its pages and links need:
// the path percent-decoded ("+" is a plus there), the query and a form
// decoded with "+" as a space, the first line of each header, the cookies,
// and whether Origin and Sec-Fetch-Site were sent at all.
TEST(CuentaLocalLectura, PeticionDeSuCabecera) {
    const auto p = peticionDe(
        "POST /sitios/7/mi%20web/%C3%ADndice+1.html?q=a+b&q=c&r=%2F&s HTTP/1.1\r\nHost: 127.0.0.1:9\r\n"
        "Authorization: Bearer k\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Cookie: panel=abc;  otra=1;sin\r\nPrefer: miniatura=enlace\r\nHost: otro\r\nAuthorization: Bearer j\r\n"
        "Origin: null\r\nSec-Fetch-Site: same-site\r\norigin: http://a",
        "a=1+2&b=%C3%B1");
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.ruta, "/sitios/7/mi web/índice+1.html");
    EXPECT_EQ(p.consulta, (std::map<std::string, std::string>{{"q", "a b"}, {"r", "/"}, {"s", ""}}));
    EXPECT_EQ(p.formulario, (std::map<std::string, std::string>{{"a", "1 2"}, {"b", "ñ"}}));
    EXPECT_EQ(p.cuerpo, "a=1+2&b=%C3%B1");
    EXPECT_EQ(p.clave, "k");
    EXPECT_EQ(p.base, "http://127.0.0.1:9");
    EXPECT_EQ(p.prefiere, "miniatura=enlace");
    EXPECT_EQ(p.cookies, (std::map<std::string, std::string>{{"panel", "abc"}, {"otra", "1"}}));
    EXPECT_EQ(p.origen, "null");
    EXPECT_EQ(p.sitio, "same-site");
    const auto sinNada = peticionDe("GET /a%2 HTTP/1.1");
    EXPECT_EQ(sinNada.ruta, "/a%2") << "an unfinished escape stays as it is";
    EXPECT_FALSE(sinNada.clave);
    EXPECT_FALSE(sinNada.origen) << "no Origin is not an empty one";
    EXPECT_FALSE(sinNada.sitio);
    EXPECT_TRUE(sinNada.consulta.empty());
    const auto envio =
        envioDe("POST / HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 4\r\nTransfer-Encoding: chunked");
    EXPECT_EQ(envio.metodo, "POST");
    EXPECT_EQ(envio.largos, (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(envio.transferencias, (std::vector<std::string>{"chunked"}));
}

// The program as packagers and scripts start it.
TEST(CuentaLocalPrograma, SirveYParaConSIGTERM) {
    CarpetaTemporal datos;
    EXPECT_EQ(ejecutarPrograma(CUENTA_LOCAL_BIN, {"--puerto", "1"}, "").estado, 2) << "no data folder";
    EXPECT_EQ(ejecutarPrograma(CUENTA_LOCAL_BIN, {"--datos", datos.ruta().string(), "--fallar", "x"}, "").estado, 2);

    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    const std::string carpeta = datos.ruta().string();
    std::vector<std::string> args{CUENTA_LOCAL_BIN, "--datos", carpeta, "--puerto", "0", "--fallar", "conectar=418"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, CUENTA_LOCAL_BIN, &acciones, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&acciones);
    close(tubo[1]);
    std::string linea;
    char c = 0;
    while (read(tubo[0], &c, 1) == 1 && c != '\n') linea.push_back(c);
    close(tubo[0]);
    const std::string prefijo = "cuenta-local escuchando en ";
    ASSERT_EQ(linea.rfind(prefijo, 0), 0u) << linea;
    const std::string base = linea.substr(prefijo.size());

    EXPECT_EQ(obtener(base + "/").status, 200);
    EXPECT_EQ(obtener(base + "/conectar-app/").status, 418) << "--fallar";
    EXPECT_EQ(obtener(base + "/api/v1/tarvel").status, 401);
    const auto cuentas = json::parse(std::ifstream(datos.ruta() / "cuentas.json"));
    EXPECT_EQ(cuentas["clientes"][0]["nombre"], "Cliente de prueba") << "a new folder gets one customer";
    // ...and nothing that does not exist: no hosting, no server to ssh to.
    EXPECT_EQ(cuentas["clientes"][0]["hostings"], json::array());
    EXPECT_EQ(cuentas["clientes"][0]["vps"], json::array());

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    std::ifstream registro(datos.ruta() / "registro.jsonl");
    int lineas = 0;
    for (std::string l; std::getline(registro, l);) ++lineas;
    EXPECT_EQ(lineas, 3);
}

}  // namespace
}  // namespace sorvenia::prueba
