// The local account service's answers in flight: a file goes out as the
// socket takes it, never read whole into memory, and a client that does not
// take its answer holds neither the service's memory nor the user's own
// requests. The service runs in the test's process, and the clients that
// never read are the user's own (agents run as the user).
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cliente_tcp.h"
#include "espera.h"
#include "plataforma/http.h"
#include "servicio_local_prueba.h"

namespace sorvenia::prueba {
namespace {

using namespace std::chrono_literals;

// Bytes that no shift or repeat of a block would pass for.
std::string bytesDePrueba(std::size_t cuantos) {
    std::mt19937_64 azar(cuantos);
    std::string bytes(cuantos, '\0');
    for (auto& b : bytes) b = static_cast<char>(azar());
    return bytes;
}

void escribir(const std::filesystem::path& ruta, const std::string& bytes) {
    std::filesystem::create_directories(ruta.parent_path());
    std::ofstream(ruta, std::ios::binary) << bytes;
}

// One request on its connection, which says so, naming the service at its
// port as a browser does.
std::string pedirGet(std::uint16_t puerto, const std::string& ruta, const std::string& cabeceras = "") {
    return "GET " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) + "\r\nConnection: close\r\n" +
           cabeceras + "\r\n";
}

// The user's own request, answered or not within a generous wait.
RespuestaHTTP pedirComoUsuario(const ServicioLocalPrueba& servicio) {
    PeticionHTTP p;
    p.url = servicio.base() + "/api/v1/tarvel";
    p.cabeceras = {{"Authorization", "Bearer clave-ana"}};
    p.tiempoLimite = holguraSegundos(15);
    auto r = pedir(p);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.fallo().mensaje);
    return r.ok() ? *r : RespuestaHTTP{};
}

// `cuantas` connections that ask for `ruta` and never read a byte of the
// answer; returns once the service has answered them all (its log has them).
std::vector<std::unique_ptr<ClienteTCP>> sinLeer(const ServicioLocalPrueba& servicio, const std::string& ruta,
                                                 std::size_t cuantas) {
    std::vector<std::unique_ptr<ClienteTCP>> quietas;
    for (std::size_t i = 0; i < cuantas; ++i) {
        quietas.push_back(std::make_unique<ClienteTCP>(servicio.puerto()));
        EXPECT_TRUE(quietas.back()->enviar(pedirGet(servicio.puerto(), ruta)));
    }
    return quietas;
}

bool esperar(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + holgura(limite);
    while (!condicion()) {
        if (std::chrono::steady_clock::now() > fin) return condicion();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// How many of this process's descriptors are open on `fichero`.
std::size_t abiertosSobre(const std::filesystem::path& fichero) {
    std::size_t n = 0;
    std::error_code error;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code e;
        if (std::filesystem::read_symlink(entrada.path(), e) == fichero) ++n;
    }
    return n;
}

// The body of a whole answer read off `cliente`, or what came before it
// closed.
std::string cuerpoDe(const std::string& http) {
    const auto fin = http.find("\r\n\r\n");
    return fin == std::string::npos ? "" : http.substr(fin + 4);
}

// A hundred connections ask for a 16 MB download and never read, as the
// probe did: the server holds less than one download by its own count
// (files go from the disk as the socket takes them), the user's own
// request is answered meanwhile, every download is still there to be
// taken, and each file's descriptor is closed once its connection ends.
TEST(CuentaLocalRespuestas, DescargasSinLeerNoRetienenMemoria) {
    ASSERT_NO_FATAL_FAILURE(descriptoresPara(600));
    ServicioLocalPrueba servicio;
    const std::string paquete = bytesDePrueba(16 << 20);
    const auto ruta = servicio.datos() / "descargas" / "paquete.bin";
    escribir(ruta, paquete);
    auto quietas = sinLeer(servicio, "/descargas/paquete.bin", 100);
    ASSERT_TRUE(esperar([&] { return servicio.registroDe("pagina").size() == quietas.size(); }, 30s))
        << servicio.registroDe("pagina").size() << " of " << quietas.size() << " downloads answered";

    EXPECT_EQ(pedirComoUsuario(servicio).status, 200);
    EXPECT_LT(servicio.maximoRetenido(), paquete.size()) << "the server held a download's bytes in memory";

    // The first download, taken at last, arrives whole.
    const auto primera = quietas.front()->leerHastaCierre(holgura(30s));
    EXPECT_TRUE(primera.bytes.starts_with("HTTP/1.1 200 ")) << primera.bytes.substr(0, 200);
    EXPECT_TRUE(cuerpoDe(primera.bytes) == paquete) << "got " << cuerpoDe(primera.bytes).size() << " bytes";

    quietas.clear();
    EXPECT_TRUE(esperar([&] { return abiertosSobre(ruta) == 0; }, 10s))
        << abiertosSobre(ruta) << " descriptors still open on the file after its connections closed";
}

// Several hundred connections, more than the server has places, ask for a
// 4 MB preview page and never read. The connections whose clients take
// nothing give their places up: to those still waiting, until every page
// is answered, then to a new client of the user's, which is answered too,
// although the idle limit is far longer than the test: only making room
// can let them in. The server's workers answer and log the pages in no
// set order, so the user asks once all of them are in the log.
TEST(CuentaLocalRespuestas, PaginasSinLeerNoDejanFueraAlUsuario) {
    ASSERT_NO_FATAL_FAILURE(descriptoresPara(1200));
    ServicioLocalPrueba servicio({.inactividad = std::chrono::hours(1)});
    const std::string pagina = bytesDePrueba(4 << 20);
    escribir(servicio.datos() / "previas" / "0123456789" / "index.html", pagina);
    auto quietas = sinLeer(servicio, "/p/0123456789/", 300);
    ASSERT_TRUE(esperar([&] { return servicio.registroDe("pagina").size() == quietas.size(); }, 30s))
        << servicio.registroDe("pagina").size() << " of " << quietas.size() << " pages answered";
    EXPECT_EQ(pedirComoUsuario(servicio).status, 200);
    EXPECT_LT(servicio.maximoRetenido(), pagina.size()) << "the server held a page's bytes in memory";
}

// A file answer to a client that reads slowly arrives whole and byte-exact,
// as it is: files are not compressed, whatever the client takes. HEAD gets
// the same header lines and no body.
TEST(CuentaLocalRespuestas, FicheroEnteroYCabeceraSinCuerpo) {
    ServicioLocalPrueba servicio;
    const std::string sitio = bytesDePrueba((8 << 20) + 17);
    escribir(servicio.datos() / "sitios" / "7" / "web" / "index.html", sitio);

    ClienteTCP lento(servicio.puerto());
    ASSERT_TRUE(lento.enviar(pedirGet(servicio.puerto(), "/sitios/7/web/", "Accept-Encoding: gzip\r\n")));
    std::this_thread::sleep_for(200ms);  // the answer fills the socket meanwhile
    const std::string entera = lento.leerRespuesta(holgura(30s));
    ASSERT_TRUE(entera.starts_with("HTTP/1.1 200 ")) << entera.substr(0, 200);
    const std::string cabeza = entera.substr(0, entera.find("\r\n\r\n") + 4);
    EXPECT_NE(cabeza.find("\r\nContent-Length: " + std::to_string(sitio.size()) + "\r\n"), std::string::npos) << cabeza;
    EXPECT_NE(cabeza.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos) << cabeza;
    EXPECT_EQ(cabeza.find("Content-Encoding"), std::string::npos) << cabeza;
    EXPECT_TRUE(cuerpoDe(entera) == sitio) << "got " << cuerpoDe(entera).size() << " bytes";

    ClienteTCP cabecera(servicio.puerto());
    ASSERT_TRUE(cabecera.enviar("HEAD /sitios/7/web/index.html HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(servicio.puerto()) + "\r\nConnection: close\r\n\r\n"));
    const auto soloCabeza = cabecera.leerHastaCierre(holgura(10s));
    EXPECT_TRUE(soloCabeza.fin);
    EXPECT_EQ(soloCabeza.bytes, cabeza);
}

// A file removed or cut short while its answer is still going out: a removed
// one is sent whole from what was opened; a shortened one ends the
// connection before its stated length, which tells the client the answer is
// incomplete (the server never pads it out or waits for the file to grow).
// Nothing breaks, and the service goes on answering.
TEST(CuentaLocalRespuestas, FicheroQueCambiaMientrasSeEnvia) {
    ServicioLocalPrueba servicio;
    const std::string paquete = bytesDePrueba(12 << 20);
    struct Caso {
        const char* que;
        void (*cambiar)(const std::filesystem::path&);
        bool entero;
    };
    const Caso casos[] = {
        {"quitado", [](const std::filesystem::path& r) { std::filesystem::remove(r); }, true},
        {"acortado", [](const std::filesystem::path& r) { std::filesystem::resize_file(r, 1 << 20); }, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        const auto ruta = servicio.datos() / "descargas" / (std::string(c.que) + ".bin");
        escribir(ruta, paquete);
        const std::size_t antes = servicio.registroDe("pagina").size();
        ClienteTCP cliente(servicio.puerto());
        ASSERT_TRUE(cliente.enviar(pedirGet(servicio.puerto(), "/descargas/" + ruta.filename().string())));
        ASSERT_TRUE(esperar([&] { return servicio.registroDe("pagina").size() > antes; }, 10s));
        std::this_thread::sleep_for(100ms);  // part of it went; the socket is full
        c.cambiar(ruta);
        const auto r = cliente.leerHastaCierre(holgura(30s));
        EXPECT_TRUE(r.fin);
        ASSERT_TRUE(r.bytes.starts_with("HTTP/1.1 200 ")) << r.bytes.substr(0, 200);
        const std::string cuerpo = cuerpoDe(r.bytes);
        if (c.entero) {
            EXPECT_TRUE(cuerpo == paquete) << "got " << cuerpo.size() << " bytes";
        } else {
            // What was already on its way may hold bytes of the file as cut.
            EXPECT_LT(cuerpo.size(), paquete.size());
        }
    }
    EXPECT_EQ(pedirComoUsuario(servicio).status, 200);
}

}  // namespace
}  // namespace sorvenia::prueba
