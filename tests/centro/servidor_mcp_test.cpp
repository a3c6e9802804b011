// ServidorMCP over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "centro/servidor_mcp.h"
#include "cliente_tcp.h"
#include "comun/servidor_http/marco_http.h"
#include "espera.h"
#include "otra_cuenta.h"
#include "patrones.h"

namespace sorvenia {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using prueba::ClienteTCP;
using prueba::descriptoresPara;
using prueba::peticionHTTP;
using prueba::holgura;
using prueba::preguntar;

const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string pong = R"({"jsonrpc":"2.0","id":1,"result":{}})";

std::string respuesta(const std::string& estado, const std::string& cuerpo = "") {
    return respuestaHTTP(estado, cuerpo);
}

std::string cuerpoDe(const std::string& http) { return http.substr(http.find("\r\n\r\n") + 4); }

struct Arrancado {
    explicit Arrancado(LimitesServidorMCP limites = {}) : servidor(limites) {
        const auto r = servidor.arrancar(std::nullopt);
        EXPECT_TRUE(r.ok());
    }
    std::string ruta() const { return "/mcp/" + servidor.token(); }
    std::string pedir(const std::string& cuerpo, const std::string& sufijo = "") const {
        return preguntar(servidor.puerto(), peticionHTTP("POST", ruta() + sufijo, cuerpo));
    }
    ServidorMCP servidor;
};

std::string pingCon(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }
std::string pongCon(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{}})"; }
const std::vector<std::string> mantenida = {"Host: 127.0.0.1", "Connection: keep-alive"};

// A slot the test fills from another thread when it likes.
struct LlamadasPendientes {
    std::mutex mutex;
    std::condition_variable cambio;
    std::vector<std::pair<PeticionHerramienta, AlTerminarHerramienta>> llamadas;

    void guardar(PeticionHerramienta p, AlTerminarHerramienta t) {
        std::lock_guard bloqueo(mutex);
        llamadas.emplace_back(std::move(p), std::move(t));
        cambio.notify_all();
    }
    std::pair<PeticionHerramienta, AlTerminarHerramienta> esperar() {
        std::unique_lock bloqueo(mutex);
        cambio.wait_for(bloqueo, 10s, [&] { return !llamadas.empty(); });
        if (llamadas.empty()) return {};
        auto r = std::move(llamadas.front());
        llamadas.erase(llamadas.begin());
        return r;
    }
};

// A client that asks to keep its connection gets its requests answered in
// the order it sent them, back to back or all at once, even when the first
// one's tool finishes after the later ones could have been answered.
TEST(ServidorMCP, ConexionMantenidaContestaEnOrden) {
    ServidorMCP servidor;
    servidor.ponerEjecutar([](PeticionHerramienta, AlTerminarHerramienta terminar) {
        std::thread([terminar] {
            std::this_thread::sleep_for(200ms);
            terminar(Json::parse(R"([{"type":"text","text":"hecho"}])"));
        }).detach();
    });
    ASSERT_TRUE(servidor.arrancar(std::nullopt).ok());
    const std::string ruta = "/mcp/" + servidor.token();
    ClienteTCP c(servidor.puerto());
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(c.enviar(peticionHTTP("POST", ruta, pingCon(id), mantenida)));
        EXPECT_EQ(c.leerRespuesta(), respuestaHTTP("200 OK", pongCon(id), "application/json", true)) << id;
    }
    const std::string llamada = R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"ver_tarvel"}})";
    ASSERT_TRUE(c.enviar(peticionHTTP("POST", ruta, llamada, mantenida) +
                         peticionHTTP("POST", ruta, pingCon(5), mantenida) +
                         peticionHTTP("POST", ruta, R"({"method":"notifications/initialized"})", mantenida) +
                         peticionHTTP("POST", ruta, pingCon(6), mantenida)));
    const std::string primera = c.leerRespuesta();
    ASSERT_TRUE(primera.starts_with("HTTP/1.1 200 OK\r\n")) << primera;
    EXPECT_EQ(Json::parse(cuerpoDe(primera))["id"], 4);
    EXPECT_EQ(c.leerRespuesta(), respuestaHTTP("200 OK", pongCon(5), "application/json", true));
    EXPECT_EQ(c.leerRespuesta(), respuestaHTTP("202 Accepted", "", "application/json", true));
    EXPECT_EQ(c.leerRespuesta(), respuestaHTTP("200 OK", pongCon(6), "application/json", true));
    // Still open, and nothing more comes.
    const auto resto = c.leerHastaCierre(100ms);
    EXPECT_FALSE(resto.fin);
    EXPECT_EQ(resto.bytes, "");
}

// HTTP/1.1 keeps a connection unless the client says otherwise: requests
// that say nothing of it are all answered on the one connection their
// client opened, each answer saying so, and it stays open after the last.
// HTTP/1.0 keeps it only when asked to.
TEST(ServidorMCP, ConexionMantenidaSinPedirla) {
    Arrancado a;
    const auto http10 = [&](int id, const std::string& conexion) {
        return "POST " + a.ruta() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + conexion +
               "Content-Length: " + std::to_string(pingCon(id).size()) + "\r\n\r\n" + pingCon(id);
    };
    ClienteTCP c(a.servidor.puerto());
    for (int id = 1; id <= 4; ++id) {
        ASSERT_TRUE(c.enviar(peticionHTTP("POST", a.ruta(), pingCon(id), {"Host: 127.0.0.1"})));
        EXPECT_EQ(c.leerRespuesta(), respuestaHTTP("200 OK", pongCon(id), "application/json", true)) << id;
    }
    ASSERT_TRUE(c.enviar(http10(5, "Connection: keep-alive\r\n")));
    EXPECT_EQ(c.leerRespuesta(), respuestaHTTP("200 OK", pongCon(5), "application/json", true));
    const auto resto = c.leerHastaCierre(100ms);
    EXPECT_FALSE(resto.fin);
    EXPECT_EQ(resto.bytes, "");
    ASSERT_TRUE(c.enviar(http10(6, "")));
    const auto ultima = c.leerHastaCierre(holgura(5s));
    EXPECT_TRUE(ultima.fin);
    EXPECT_EQ(ultima.bytes, respuesta("200 OK", pongCon(6)));
}

// When a kept connection ends: the client says so, speaks HTTP/1.0 without
// asking to keep it, or a request is refused (each request is checked on
// its own, and the refused one's successors are never read). The last
// response says close, and the connection closes right after it.
TEST(ServidorMCP, ConexionMantenidaSeCierra) {
    Arrancado a;
    const std::string bien = peticionHTTP("POST", a.ruta(), ping, mantenida);
    struct Caso {
        const char* nombre;
        std::string ultima;  // sent after one kept-alive exchange
        std::string estado;  // its answer's status
    };
    const std::vector<Caso> casos = {
        {"el cliente pide cerrar",
         peticionHTTP("POST", a.ruta(), ping, {"Host: 127.0.0.1", "Connection: keep-alive, close"}), "200 OK"},
        {"el cliente pide cerrar entre otras opciones",
         peticionHTTP("POST", a.ruta(), ping, {"Host: 127.0.0.1", "Connection: foo, Close"}), "200 OK"},
        {"HTTP/1.0",
         "POST " + a.ruta() + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(ping.size()) +
             "\r\n\r\n" + ping,
         "200 OK"},
        {"otro token", peticionHTTP("POST", "/mcp/ffffffffffffffffffffffffffffffff", ping, mantenida), "404 Not Found"},
        {"una página",
         peticionHTTP("POST", a.ruta(), ping,
                      {"Host: 127.0.0.1", "Connection: keep-alive", "Origin: https://x.example"}),
         "403 Forbidden"},
        {"Host ajeno", peticionHTTP("POST", a.ruta(), ping, {"Host: evil.example", "Connection: keep-alive"}),
         "421 Misdirected Request"},
        {"cuerpo que no es JSON", peticionHTTP("POST", a.ruta(), "{", mantenida), "400 Bad Request"},
        {"demasiado grande",
         "POST " + a.ruta() +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
             "Content-Length: 99999999\r\n\r\n",
         "413 Payload Too Large"},
    };
    for (const auto& c : casos) {
        ClienteTCP cliente(a.servidor.puerto());
        ASSERT_TRUE(cliente.enviar(bien));
        EXPECT_EQ(cliente.leerRespuesta(), respuestaHTTP("200 OK", pong, "application/json", true)) << c.nombre;
        // A well-formed request behind the last one is never answered.
        ASSERT_TRUE(cliente.enviar(c.ultima + bien)) << c.nombre;
        const std::string cuerpo = c.estado == "200 OK" ? pong : "";
        const auto r = cliente.leerHastaCierre(holgura(5s));
        EXPECT_TRUE(r.fin) << c.nombre;
        EXPECT_EQ(r.bytes, respuesta(c.estado, cuerpo)) << c.nombre;
    }
}

// A kept connection that starts no new request is closed after its rest
// limit, and while it waits it is idle: a new client takes its place when
// every place is taken.
TEST(ServidorMCP, ConexionMantenidaEnReposo) {
    LimitesServidorMCP limites;
    limites.reposo = 300ms;
    limites.conexiones = 2;
    Arrancado a(limites);
    const std::string bien = peticionHTTP("POST", a.ruta(), ping, mantenida);
    ClienteTCP quieta(a.servidor.puerto());
    // Timed from before the request, so that a pause of this thread after
    // the answer cannot make the rest look shorter than it was.
    const auto antes = std::chrono::steady_clock::now();
    ASSERT_TRUE(quieta.enviar(bien));
    EXPECT_EQ(quieta.leerRespuesta(), respuestaHTTP("200 OK", pong, "application/json", true));
    const auto r = quieta.leerHastaCierre(holgura(5s));
    EXPECT_TRUE(r.fin);
    EXPECT_EQ(r.bytes, "");
    EXPECT_GE(std::chrono::steady_clock::now() - antes, 250ms);

    limites.reposo = 60s;
    Arrancado b(limites);
    const std::string otra = peticionHTTP("POST", b.ruta(), ping, mantenida);
    std::vector<std::unique_ptr<ClienteTCP>> mantenidas;
    for (int i = 0; i < 2; ++i) {
        mantenidas.push_back(std::make_unique<ClienteTCP>(b.servidor.puerto()));
        ASSERT_TRUE(mantenidas.back()->enviar(otra));
        EXPECT_EQ(mantenidas.back()->leerRespuesta(), respuestaHTTP("200 OK", pong, "application/json", true));
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(b.pedir(ping), respuesta("200 OK", pong));
    EXPECT_TRUE(mantenidas[0]->leerHastaCierre(holgura(3s)).fin);
    // The one idle for less time is still served on its connection.
    ASSERT_TRUE(mantenidas[1]->enviar(otra));
    EXPECT_EQ(mantenidas[1]->leerRespuesta(), respuestaHTTP("200 OK", pong, "application/json", true));
}

// While a client waits for a place, a kept connection ends after its
// current response, which says so, and the waiting client gets the place:
// no request is cut, and a busy kept connection does not keep the others
// out.
TEST(ServidorMCP, ConexionMantenidaCedeSuPlazaAQuienEspera) {
    LimitesServidorMCP limites;
    limites.conexiones = 1;
    limites.quietud = 60s;  // the kept one is never taken for idle here
    Arrancado a(limites);
    const std::string bien = peticionHTTP("POST", a.ruta(), ping, mantenida);
    ClienteTCP guardada(a.servidor.puerto());
    ASSERT_TRUE(guardada.enviar(bien));
    EXPECT_EQ(guardada.leerRespuesta(), respuestaHTTP("200 OK", pong, "application/json", true));

    ClienteTCP espera(a.servidor.puerto());
    ASSERT_TRUE(espera.enviar(peticionHTTP("POST", a.ruta(), pingCon(2))));
    EXPECT_EQ(espera.leerHastaCierre(200ms).bytes, "");
    ASSERT_TRUE(guardada.enviar(bien));
    const auto ultima = guardada.leerHastaCierre(holgura(5s));
    EXPECT_TRUE(ultima.fin);
    EXPECT_EQ(ultima.bytes, respuesta("200 OK", pong));
    EXPECT_EQ(espera.leerHastaCierre().bytes, respuesta("200 OK", pongCon(2)));

    // With nobody waiting, kept connections stay kept again.
    ClienteTCP otra(a.servidor.puerto());
    ASSERT_TRUE(otra.enviar(bien));
    EXPECT_EQ(otra.leerRespuesta(), respuestaHTTP("200 OK", pong, "application/json", true));
}

TEST(ServidorMCP, TokenYPuertoPedido) {
    ServidorMCP servidor;
    EXPECT_EQ(servidor.puerto(), 0);
    // A version 4 UUID without dashes, in lower case.
    EXPECT_TRUE(prueba::coincideEntero(servidor.token(), "[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))
        << servidor.token();
    EXPECT_NE(ServidorMCP().token(), servidor.token());

    const std::uint16_t pedido = prueba::puertoLibre();
    ASSERT_TRUE(servidor.arrancar(pedido).ok());
    EXPECT_EQ(servidor.puerto(), pedido);
    EXPECT_EQ(preguntar(pedido, peticionHTTP("POST", "/mcp/" + servidor.token(), ping)), respuesta("200 OK", pong));
}

TEST(ServidorMCP, SinAzarNoHayTokenNiServidor) {
    ServidorMCP servidor({}, [](unsigned char*, std::size_t) { return false; });
    EXPECT_EQ(servidor.token(), "");
    const auto r = servidor.arrancar(std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().mensaje, "No se ha podido abrir el servidor del tarvel.");
    EXPECT_EQ(servidor.puerto(), 0);
}

// Another process already listening on the port, with SO_REUSEPORT set as
// a second instance of a server that used it would: ours must not join it.
TEST(ServidorMCP, PuertoOcupadoPasaAOtro) {
    const int ajeno = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int si = 1;
    ASSERT_EQ(::setsockopt(ajeno, SOL_SOCKET, SO_REUSEPORT, &si, sizeof si), 0);
    ASSERT_EQ(::setsockopt(ajeno, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si), 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof d;
    ASSERT_EQ(::bind(ajeno, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
    ASSERT_EQ(::listen(ajeno, 16), 0);
    ASSERT_EQ(::getsockname(ajeno, reinterpret_cast<sockaddr*>(&d), &largo), 0);
    const std::uint16_t ocupado = ntohs(d.sin_port);

    ServidorMCP servidor;
    ASSERT_TRUE(servidor.arrancar(ocupado).ok());
    EXPECT_NE(servidor.puerto(), ocupado);
    EXPECT_NE(servidor.puerto(), 0);
    EXPECT_EQ(preguntar(servidor.puerto(), peticionHTTP("POST", "/mcp/" + servidor.token(), ping)),
              respuesta("200 OK", pong));
    EXPECT_LT(::accept(ajeno, nullptr, nullptr), 0);  // nothing reached the other listener
    ::close(ajeno);
}

// The listener and every accepted connection: close-on-exec, so that no
// child of the application holds them.
TEST(ServidorMCP, DescriptoresCerradosAlEjecutar) {
    Arrancado a;
    ClienteTCP esperando(a.servidor.puerto());
    ASSERT_TRUE(esperando.enviar("POST "));
    const auto delServidor = [&] {
        std::vector<int> r;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::stoi(e.path().filename().string());
            sockaddr_in d{};
            socklen_t largo = sizeof d;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&d), &largo) == 0 && d.sin_family == AF_INET &&
                ntohs(d.sin_port) == a.servidor.puerto())
                r.push_back(fd);
        }
        return r;
    };
    std::vector<int> fds;
    for (int i = 0; i < 200 && fds.size() < 2; ++i, std::this_thread::sleep_for(10ms)) fds = delServidor();
    ASSERT_EQ(fds.size(), 2u);  // the listener and the accepted connection
    for (int fd : fds) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
}

TEST(ServidorMCP, PeticionEnTrozosYCierres) {
    Arrancado a;
    const std::string peticion = peticionHTTP("POST", a.ruta(), ping);
    const std::size_t fin = peticion.find("\r\n\r\n");
    {
        ClienteTCP c(a.servidor.puerto());
        for (auto trozo : {peticion.substr(0, fin + 2), peticion.substr(fin + 2, 2), peticion.substr(fin + 4, 5),
                           peticion.substr(fin + 9)}) {
            std::this_thread::sleep_for(30ms);
            ASSERT_TRUE(c.enviar(trozo));
        }
        const auto r = c.leerHastaCierre();
        EXPECT_TRUE(r.fin);
        EXPECT_EQ(r.bytes, respuesta("200 OK", pong));
    }
    {
        // The peer ends its side before the body is complete: closed, no answer.
        ClienteTCP c(a.servidor.puerto());
        ASSERT_TRUE(c.enviar(peticion.substr(0, peticion.size() - 1)));
        c.cerrarEscritura();
        const auto r = c.leerHastaCierre(holgura(5s));
        EXPECT_TRUE(r.fin);
        EXPECT_EQ(r.bytes, "");
    }
    // A second request behind the first is never answered.
    EXPECT_EQ(preguntar(a.servidor.puerto(), peticion + peticionHTTP("POST", a.ruta(), ping)),
              respuesta("200 OK", pong));
    // Rejections are bare statuses.
    EXPECT_EQ(preguntar(a.servidor.puerto(), peticionHTTP("GET", a.ruta(), ping)), respuesta("405 Method Not Allowed"));
    EXPECT_EQ(preguntar(a.servidor.puerto(), peticionHTTP("POST", "/mcp/x", ping)), respuesta("404 Not Found"));
    // Without a handler a tool call is answered, not failed.
    EXPECT_EQ(Json::parse(cuerpoDe(a.pedir(R"({"id":2,"method":"tools/call","params":{"name":"ver_tarvel"}})"))),
              Json::parse(R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text",)"
                          R"("text":"El tarvel no está abierto."}],"isError":false}})"));
}

// A client still sending a request that is too large reads the whole
// refusal, and its sending is not cut by a reset (which makes clients such
// as curl drop the answer): a body over the limit gets 413, bytes that keep
// coming without a blank line a head's 431. What the client still sends is
// read and thrown away for the server's drain time before it closes; the
// client here sends megabytes after the refusal, which a busy machine takes
// longer than that to send, so the test gives the drain the wait factor.
TEST(ServidorMCP, DemasiadoGrandeLlegaEntero) {
    LimitesServidorMCP limites;
    limites.escurrir = holgura(limites.escurrir);
    Arrancado a(limites);
    const std::string cabecera = "POST " + a.ruta() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Caso {
        const char* nombre;
        std::string inicio;
        std::size_t total;
        const char* estado;
    };
    const char* grande = "413 Payload Too Large";
    const char* cabeceraGrande = "431 Request Header Fields Too Large";
    const std::vector<Caso> casos = {
        {"longitud declarada, 16,842,753 bytes en total",
         cabecera + "Content-Length: " + std::to_string(limitePeticion) + "\r\n\r\n", limitePeticion + 1, grande},
        {"longitud declarada de 20 MB", cabecera + "Content-Length: 20000000\r\n\r\n", 20'000'000, grande},
        {"sin línea en blanco, 16,842,753 bytes", "", limitePeticion + 1, cabeceraGrande},
        {"sin línea en blanco, 20 MB", "", 20'000'000, cabeceraGrande},
    };
    for (const auto& c : casos) {
        ClienteTCP cliente(a.servidor.puerto());
        auto envio = std::async(std::launch::async, [&] {
            return cliente.enviar(c.inicio) && cliente.enviar(std::string(c.total - c.inicio.size(), 'x'));
        });
        const auto r = cliente.leerHastaCierre(holgura(20s));
        EXPECT_TRUE(envio.get()) << c.nombre;
        EXPECT_TRUE(r.fin) << c.nombre;
        EXPECT_EQ(r.bytes, respuesta(c.estado)) << c.nombre;
    }
    // Exactly at the limit is served (a ping padded with blanks).
    std::string exacta;
    for (std::size_t relleno = limitePeticion - 200; exacta.size() != limitePeticion;
         relleno = relleno + limitePeticion - exacta.size())
        exacta = peticionHTTP("POST", a.ruta(), ping + std::string(relleno, ' '));
    EXPECT_EQ(preguntar(a.servidor.puerto(), exacta), respuesta("200 OK", pong));
}

// Heads sent without end, as the probe that was seen did, from the user's
// own processes (agents run as the user): eight clients at once, each
// sending a header value of 16 MB before its request is ever looked at.
// Each is refused 431 once its head passes the bound, and what the server
// holds for them all, by its own count, stays within a few heads' worth.
TEST(ServidorMCP, CabecerasSinFinSeRechazanSinGuardarlas) {
    Arrancado a;
    constexpr std::size_t clientes = 8;
    // A head may hold 64 KiB; its buffer grows by doubling.
    constexpr std::size_t tope = clientes * 2 * 64 * 1024;
    const std::string inicio = "POST " + a.ruta() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Relleno: ";
    const std::string valor(16'000'000, 'v');
    std::vector<std::future<ClienteTCP::Lectura>> lecturas;
    for (std::size_t i = 0; i < clientes; ++i)
        lecturas.push_back(std::async(std::launch::async, [&] {
            ClienteTCP cliente(a.servidor.puerto());
            // Sent while the answer is read: the server answers long before
            // the head would end.
            auto envio = std::async(std::launch::async, [&] {
                return cliente.enviar(inicio) && cliente.enviar(valor) && cliente.enviar("\r\n\r\n");
            });
            auto lectura = cliente.leerHastaCierre(holgura(20s));
            envio.wait();
            return lectura;
        }));
    for (auto& l : lecturas) {
        const auto lectura = l.get();
        EXPECT_TRUE(lectura.fin);
        EXPECT_EQ(lectura.bytes, respuesta("431 Request Header Fields Too Large"));
    }
    EXPECT_LE(a.servidor.maximoRetenido(), tope);
    EXPECT_EQ(a.pedir(ping), respuesta("200 OK", pong));
}

// The port is open to every account of the computer. Another account that
// sends a whole tool call, even with the token, over 127.0.0.1 or in its
// IPv4-mapped form, gets no byte: its connection is closed as it is
// accepted, and the tool handler never sees the call. The user's own calls
// are answered meanwhile.
TEST(ServidorMCP, OtraCuentaNoRecibeNada) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another account";
    std::atomic<int> llamadas{0};
    ServidorMCP servidor;
    servidor.ponerEjecutar([&](PeticionHerramienta, AlTerminarHerramienta terminar) {
        ++llamadas;
        terminar(Json::parse(R"([{"type":"text","text":"hecho"}])"));
    });
    ASSERT_TRUE(servidor.arrancar(std::nullopt).ok());
    const std::string llamada =
        peticionHTTP("POST", "/mcp/" + servidor.token(),
                     R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"ver_tarvel"}})");
    for (const char* direccion : {"127.0.0.1", "::ffff:127.0.0.1"}) {
        SCOPED_TRACE(direccion);
        const auto ajena = prueba::pedirComoOtraCuenta(direccion, servidor.puerto(), llamada);
        EXPECT_TRUE(ajena.conectada);
        EXPECT_TRUE(ajena.cerrada);
        EXPECT_EQ(ajena.bytes, "");
        EXPECT_TRUE(preguntar(servidor.puerto(), llamada).starts_with("HTTP/1.1 200 OK\r\n"));
    }
    EXPECT_EQ(llamadas.load(), 2) << "only the user's own calls reach the tool handler";
}

TEST(ServidorMCP, AnidacionProfundaYSigueSirviendo) {
    Arrancado a;
    const std::string hondo =
        R"({"id":1,"method":"ping","params":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    EXPECT_EQ(a.pedir(hondo), respuesta("400 Bad Request"));
    EXPECT_EQ(a.pedir(ping), respuesta("200 OK", pong));
}

TEST(ServidorMCP, ElLentoSeCortaPorInactividad) {
    // The idle limit is scaled like the waits: a starved thread of this test
    // or of the server can pause for longer than the trickle's gaps.
    LimitesServidorMCP limites;
    limites.inactividad = holgura(400ms);
    Arrancado a(limites);
    const std::string peticion = peticionHTTP("POST", a.ruta(), ping);

    // Stalls after a few bytes: dropped without an answer, and meanwhile
    // the others are served.
    ClienteTCP lento(a.servidor.puerto());
    const auto antes = std::chrono::steady_clock::now();
    ASSERT_TRUE(lento.enviar(peticion.substr(0, 10)));
    EXPECT_EQ(a.pedir(ping), respuesta("200 OK", pong));
    // The server closing it is the event; the read's limit only keeps a
    // lost close from hanging the test.
    const auto r = lento.leerHastaCierre(holgura(5s));
    const auto espera = std::chrono::steady_clock::now() - antes;
    EXPECT_TRUE(r.fin) << "the stalled connection was never closed";
    EXPECT_EQ(r.bytes, "");
    EXPECT_GE(espera, limites.inactividad * 3 / 4);

    // Trickles a byte every 50 ms for longer than the limit: it is never
    // idle that long, so it is answered.
    ClienteTCP goteo(a.servidor.puerto());
    const auto inicio = std::chrono::steady_clock::now();
    for (char b : peticion) {
        ASSERT_TRUE(goteo.enviar(std::string(1, b)));
        if (std::chrono::steady_clock::now() - inicio < 2 * limites.inactividad) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(goteo.leerHastaCierre().bytes, respuesta("200 OK", pong));
}

// With every slot taken, a new client makes room: the connection idle the
// longest is closed without an answer, the others stay.
TEST(ServidorMCP, TopeDeConexionesCierraLaMasQuieta) {
    LimitesServidorMCP limites;
    limites.conexiones = 4;
    Arrancado a(limites);
    std::vector<std::unique_ptr<ClienteTCP>> quietos;
    for (int i = 0; i < 4; ++i) {
        quietos.push_back(std::make_unique<ClienteTCP>(a.servidor.puerto()));
        ASSERT_TRUE(quietos.back()->enviar("POST"));
        std::this_thread::sleep_for(50ms);
    }
    for (std::size_t i = 1; i < 4; ++i) ASSERT_TRUE(quietos[i]->enviar(" "));
    std::this_thread::sleep_for(200ms);  // let the server read them

    EXPECT_EQ(a.pedir(ping), respuesta("200 OK", pong));
    const auto primera = quietos[0]->leerHastaCierre(holgura(3s));
    EXPECT_TRUE(primera.fin);
    EXPECT_EQ(primera.bytes, "");
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(quietos[i]->leerHastaCierre(100ms).fin) << i;
}

// With its connections on four I/O threads, the cap still counts them all:
// a new client takes the place of the one idle the longest whichever
// thread serves it (the quiet ones are handed out one per thread), and
// waits while every place is busy, until one on another thread answers.
TEST(ServidorMCP, TopeDeConexionesEntreHilos) {
    LimitesServidorMCP limites;
    limites.conexiones = 4;
    limites.hilos = 4;
    for (std::size_t quieta = 0; quieta < 4; ++quieta) {
        Arrancado a(limites);
        std::vector<std::unique_ptr<ClienteTCP>> clientes;
        for (int i = 0; i < 4; ++i) {
            clientes.push_back(std::make_unique<ClienteTCP>(a.servidor.puerto()));
            ASSERT_TRUE(clientes.back()->enviar("POST"));
        }
        std::this_thread::sleep_for(100ms);
        for (std::size_t i = 0; i < 4; ++i)
            if (i != quieta) ASSERT_TRUE(clientes[i]->enviar(" "));
        std::this_thread::sleep_for(200ms);  // let the server read them

        EXPECT_EQ(a.pedir(ping), respuesta("200 OK", pong)) << quieta;
        const auto cerrada = clientes[quieta]->leerHastaCierre(holgura(3s));
        EXPECT_TRUE(cerrada.fin) << quieta;
        EXPECT_EQ(cerrada.bytes, "") << quieta;
        for (std::size_t i = 0; i < 4; ++i)
            if (i != quieta) EXPECT_FALSE(clientes[i]->leerHastaCierre(100ms).fin) << quieta << ", " << i;
    }

    limites.conexiones = 2;
    limites.hilos = 2;
    ServidorMCP servidor(limites);
    LlamadasPendientes pendientes;
    servidor.ponerEjecutar(
        [&](PeticionHerramienta p, AlTerminarHerramienta t) { pendientes.guardar(std::move(p), t); });
    ASSERT_TRUE(servidor.arrancar(std::nullopt).ok());
    const std::string ruta = "/mcp/" + servidor.token();
    const auto llamada = [&](int id) {
        return peticionHTTP("POST", ruta,
                            R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                                R"(,"method":"tools/call","params":{"name":"ver_tarvel"}})");
    };
    ClienteTCP primera(servidor.puerto()), segunda(servidor.puerto());
    ASSERT_TRUE(primera.enviar(llamada(1)));
    ASSERT_TRUE(segunda.enviar(llamada(2)));
    auto [p1, terminar1] = pendientes.esperar();
    auto [p2, terminar2] = pendientes.esperar();
    ASSERT_TRUE(terminar1 && terminar2);
    // Both places are busy with a tool call: a third client waits for one,
    // neither answered nor closed, and is answered once a call has ended.
    ClienteTCP tercera(servidor.puerto());
    ASSERT_TRUE(tercera.enviar(peticionHTTP("POST", ruta, ping)));
    const auto mientras = tercera.leerHastaCierre(300ms);
    EXPECT_FALSE(mientras.fin);
    EXPECT_EQ(mientras.bytes, "");
    terminar1(Json::parse(R"([{"type":"text","text":"uno"}])"));
    terminar2(Json::parse(R"([{"type":"text","text":"dos"}])"));
    EXPECT_TRUE(primera.leerHastaCierre().bytes.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(segunda.leerHastaCierre().bytes.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(tercera.leerHastaCierre().bytes, respuesta("200 OK", pong));
    EXPECT_EQ(preguntar(servidor.puerto(), peticionHTTP("POST", ruta, ping)), respuesta("200 OK", pong));
}

// Hundreds of idle connections and a slow sender under the default limits
// do not keep a ping waiting.
TEST(ServidorMCP, MuchosQuietosNoParanAlResto) {
    Arrancado a;
    std::vector<std::unique_ptr<ClienteTCP>> quietos;
    for (int i = 0; i < 200; ++i) {
        quietos.push_back(std::make_unique<ClienteTCP>(a.servidor.puerto()));
        ASSERT_TRUE(quietos.back()->conectado());
        if (i % 2 == 0) quietos.back()->enviar("POST " + a.ruta() + " HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
    }
    std::atomic<bool> seguir{true};
    std::thread lento([&] {
        ClienteTCP c(a.servidor.puerto());
        c.enviar("POST " + a.ruta() + " HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
        while (seguir) {
            c.enviar(std::string(1000, ' '));
            std::this_thread::sleep_for(5ms);
        }
    });
    // The ping is answered while every idle connection is still open and
    // the slow sender still sending: nothing had to give way for it.
    EXPECT_EQ(a.pedir(ping), respuesta("200 OK", pong));
    std::size_t cerradas = 0;
    for (const auto& q : quietos) cerradas += q->cerradaPorElServidor() ? 1 : 0;
    EXPECT_EQ(cerradas, 0u) << "idle connections were closed to make room for the ping";
    seguir = false;
    lento.join();
}

// 300 clients each sending a byte a second are more than there are slots;
// room is still made for a new client, which is answered while they are
// all still trickling. The time limits are far longer than the test, so
// only making room can let the new client in.
TEST(ServidorMCP, TrescientasLentasNoDejanFuera) {
    LimitesServidorMCP limites;
    limites.inactividad = std::chrono::hours(1);
    limites.cabecera = std::chrono::hours(1);
    Arrancado a(limites);
    const std::string peticion = peticionHTTP("POST", a.ruta(), ping);
    std::vector<std::unique_ptr<ClienteTCP>> lentas;
    for (int i = 0; i < 300; ++i) {
        lentas.push_back(std::make_unique<ClienteTCP>(a.servidor.puerto()));
        ASSERT_TRUE(lentas.back()->conectado());
        lentas.back()->enviar(peticion.substr(0, 1));
    }
    std::atomic<bool> seguir{true};
    std::atomic<bool> goteoAcabado{false};
    std::thread goteo([&] {
        for (std::size_t b = 1; seguir && b < peticion.size(); ++b) {
            for (auto& c : lentas) c->enviar(peticion.substr(b, 1));
            for (int i = 0; i < 10 && seguir; ++i) std::this_thread::sleep_for(100ms);
        }
        goteoAcabado = seguir.load();
    });
    std::this_thread::sleep_for(1500ms);  // every slow client is in and has sent twice

    const std::string r = a.pedir(R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
    const bool antesDelFinDelGoteo = !goteoAcabado;
    seguir = false;
    goteo.join();
    EXPECT_TRUE(antesDelFinDelGoteo) << "the new client was answered only once the slow ones had finished";
    ASSERT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n")) << r;
    EXPECT_EQ(Json::parse(cuerpoDe(r))["result"]["tools"].size(), 24u);
}

// Two waves of 200 clients at once, each client keeping its socket open
// after its answer, so that the server still has the whole first wave
// waiting to close when the second connects: every request is answered.
TEST(ServidorMCP, DoscientasALaVezTodasContestadas) {
    ASSERT_NO_FATAL_FAILURE(descriptoresPara(1200));
    Arrancado a;
    const std::string peticion = peticionHTTP("POST", a.ruta(), ping);
    std::vector<std::unique_ptr<ClienteTCP>> abiertas;
    for (int ola = 0; ola < 2; ++ola) {
        std::vector<std::unique_ptr<ClienteTCP>> clientes;
        for (int i = 0; i < 200; ++i) {
            clientes.push_back(std::make_unique<ClienteTCP>(a.servidor.puerto()));
            ASSERT_TRUE(clientes.back()->conectado());
        }
        std::vector<std::thread> hilos;
        std::vector<ClienteTCP::Lectura> lecturas(clientes.size());
        for (std::size_t i = 0; i < clientes.size(); ++i)
            hilos.emplace_back([&, i] {
                if (clientes[i]->enviar(peticion)) lecturas[i] = clientes[i]->leerHastaCierre(holgura(30s));
            });
        for (auto& h : hilos) h.join();
        for (std::size_t i = 0; i < lecturas.size(); ++i)
            EXPECT_EQ(lecturas[i].bytes, respuesta("200 OK", pong)) << "ola " << ola << ", cliente " << i;
        for (auto& c : clientes) abiertas.push_back(std::move(c));
    }
}

// Far more clients than places, each sending whole requests at moments of
// its own: one-shot clients, clients that keep their connection and pause
// between requests, and silent ones that hold a place and never ask. Every
// request a client sent is answered; a client may find its connection
// closed only before it sent a request (and then connects again, as HTTP
// clients do), never after.
TEST(ServidorMCP, MasClientesQuePlazasNingunaPeticionCortada) {
    ASSERT_NO_FATAL_FAILURE(descriptoresPara(2000));
    LimitesServidorMCP limites;
    limites.conexiones = 16;
    limites.hilos = 2;
    // Far beyond any pause of a client that asks, even on a busy machine:
    // only a client quiet that long could meet the close of its connection
    // just as it sends.
    limites.quietud = 1s;
    Arrancado a(limites);

    std::vector<std::unique_ptr<ClienteTCP>> callados;
    for (int i = 0; i < 2 * 16; ++i) {
        callados.push_back(std::make_unique<ClienteTCP>(a.servidor.puerto()));
        ASSERT_TRUE(callados.back()->conectado());
    }

    constexpr int clientes = 240;
    std::vector<std::string> fallos(clientes);
    std::atomic<int> contestadas{0}, cerradasAntes{0};
    std::vector<std::thread> hilos;
    for (int c = 0; c < clientes; ++c)
        hilos.emplace_back([&, c] {
            std::string& fallo = fallos[static_cast<std::size_t>(c)];
            std::mt19937 azar(static_cast<unsigned>(c));
            const auto pausa = [&](int hastaMs) {
                const int ms = std::uniform_int_distribution<int>(-hastaMs / 2, hastaMs)(azar);
                if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            };
            const bool mantiene = c % 2 == 0;
            const int peticiones = mantiene ? 3 : 1;
            pausa(300);
            std::unique_ptr<ClienteTCP> conexion;
            for (int k = 0, intentos = 0; k < peticiones; ++intentos) {
                const int id = c * 10 + k;
                if (intentos > 20) {
                    fallo = "petición " + std::to_string(id) + ": cerrada antes de enviarla más de 20 veces";
                    return;
                }
                if (!conexion) conexion = std::make_unique<ClienteTCP>(a.servidor.puerto());
                if (!conexion->conectado()) {
                    fallo = "no conecta";
                    return;
                }
                pausa(20);
                if (conexion->cerradaPorElServidor()) {
                    ++cerradasAntes;
                    conexion.reset();
                    continue;
                }
                const std::vector<std::string> cabeceras =
                    mantiene ? mantenida : std::vector<std::string>{"Host: 127.0.0.1", "Connection: close"};
                if (!conexion->enviar(peticionHTTP("POST", a.ruta(), pingCon(id), cabeceras))) {
                    fallo = "petición " + std::to_string(id) + ": el envío falló";
                    return;
                }
                const std::string r = conexion->leerRespuesta(holgura(20s));
                const bool sigue = mantiene && r == respuestaHTTP("200 OK", pongCon(id), "application/json", true);
                if (!sigue && r != respuesta("200 OK", pongCon(id))) {
                    fallo = "petición " + std::to_string(id) + " enviada y " +
                            (r.empty() ? "cortada sin respuesta" : "contestada con " + r);
                    return;
                }
                ++contestadas;
                if (!mantiene || !sigue) conexion.reset();
                ++k;
            }
        });
    for (auto& h : hilos) h.join();
    for (std::size_t c = 0; c < fallos.size(); ++c) EXPECT_EQ(fallos[c], "") << "cliente " << c;
    EXPECT_EQ(contestadas, clientes / 2 * 3 + clientes / 2);
    std::cout << "cerradas antes de enviar: " << cerradasAntes << '\n';
    // The silent ones were asked nothing, so they were told nothing; those
    // let in first held every place, and were closed to make room.
    std::size_t cerradas = 0;
    for (auto& c : callados) {
        cerradas += c->cerradaPorElServidor() ? 1 : 0;
        EXPECT_EQ(c->leerHastaCierre(10ms).bytes, "");
    }
    EXPECT_GE(cerradas, limites.conexiones);
}

// Many clients at once on four I/O threads, each with kept connections
// carrying requests back to back, one-shot connections and tool calls
// answered from the worker pool: every answer comes on the connection that
// asked, in the order asked, with its own id.
TEST(ServidorMCP, VariosHilosNoCruzanRespuestas) {
    LimitesServidorMCP limites;
    limites.hilos = 4;
    ServidorMCP servidor(limites);
    servidor.ponerEjecutar([](PeticionHerramienta p, AlTerminarHerramienta terminar) {
        // Answered from another thread now and then, as the editor does.
        const std::string texto = p.argumentos.value("eco", "");
        if (texto.size() > 2 && texto[texto.size() - 2] == '1')
            return std::thread([terminar, texto] {
                       terminar(Json::array({{{"type", "text"}, {"text", texto}}}));
                   })
                .detach();
        terminar(Json::array({{{"type", "text"}, {"text", texto}}}));
    });
    ASSERT_TRUE(servidor.arrancar(std::nullopt).ok());
    const std::string ruta = "/mcp/" + servidor.token();
    const auto eco = [](int id) {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
               R"(,"method":"tools/call","params":{"name":"ver_tarvel","arguments":{"eco":"e)" + std::to_string(id) +
               R"("}}})";
    };
    // The id an answer carries, and for a tool call the text it echoes.
    const auto leida = [](const std::string& http) -> std::pair<int, std::string> {
        if (!http.starts_with("HTTP/1.1 200 OK\r\n")) return {-1, http};
        const Json cuerpo = Json::parse(cuerpoDe(http), nullptr, false);
        if (!cuerpo.is_object() || !cuerpo.contains("id")) return {-1, http};
        const auto contenido = cuerpo.value("result", Json::object()).value("content", Json::array());
        return {cuerpo["id"].get<int>(), contenido.empty() ? "" : contenido[0].value("text", "")};
    };

    constexpr std::size_t clientes = 8;
    constexpr int porCliente = 40;
    std::vector<std::string> errores(clientes);
    std::vector<std::thread> hilos;
    for (std::size_t c = 0; c < clientes; ++c)
        hilos.emplace_back([&, c] {
            const int cliente = static_cast<int>(c);
            std::vector<std::unique_ptr<ClienteTCP>> mantenidas;
            for (int k = 0; k < 3; ++k) mantenidas.push_back(std::make_unique<ClienteTCP>(servidor.puerto()));
            for (int vuelta = 0; vuelta < porCliente && errores[c].empty(); ++vuelta) {
                for (std::size_t k = 0; k < mantenidas.size(); ++k) {
                    const int base = ((cliente * 100 + vuelta) * 10 + static_cast<int>(k)) * 10;
                    // A ping and a tool call sent together: answered in order.
                    if (!mantenidas[k]->enviar(peticionHTTP("POST", ruta, pingCon(base + 1), mantenida) +
                                               peticionHTTP("POST", ruta, eco(base + 2), mantenida)))
                        errores[c] = "envío rechazado";
                    const auto primera = leida(mantenidas[k]->leerRespuesta());
                    const auto segunda = leida(mantenidas[k]->leerRespuesta());
                    if (primera.first != base + 1 || segunda != std::pair{base + 2, "e" + std::to_string(base + 2)})
                        errores[c] = "esperaba " + std::to_string(base + 1) + " y " + std::to_string(base + 2) +
                                     ", llegó " + std::to_string(primera.first) + " y " +
                                     std::to_string(segunda.first) + " " + segunda.second;
                }
                const int suelta = ((cliente * 100 + vuelta) * 10 + 9) * 10;
                const std::string r = preguntar(servidor.puerto(), peticionHTTP("POST", ruta, pingCon(suelta)));
                if (r != respuesta("200 OK", pongCon(suelta))) errores[c] = "una sola petición: " + r;
            }
        });
    for (auto& h : hilos) h.join();
    for (std::size_t c = 0; c < clientes; ++c) EXPECT_EQ(errores[c], "") << "cliente " << c;
}

// The header block has a total time limit: a client that keeps sending a
// byte now and then, never idle for long, is still closed when it is up.
// Once the header block is in, the limit no longer applies.
TEST(ServidorMCP, CabeceraConPlazoTotal) {
    LimitesServidorMCP limites;
    limites.inactividad = 2s;
    limites.cabecera = 600ms;
    Arrancado a(limites);
    const std::string peticion = peticionHTTP("POST", a.ruta(), ping);

    // The request a byte every 100 ms: the connection is closed unanswered
    // once the header limit has passed, not sooner, and while the header
    // block is still trickling in (it takes over ten seconds to send).
    const std::size_t finCabecera = peticion.find("\r\n\r\n") + 4;
    // Timed from before the connection: the limit runs from its start.
    const auto cortadaAlGotear = [&](ClienteTCP& c, std::chrono::steady_clock::time_point antes) {
        std::atomic<bool> seguir{true};
        std::atomic<std::size_t> enviados{0};
        std::thread envio([&] {
            for (std::size_t b = 0; seguir && b < peticion.size(); ++b) {
                if (!c.enviar(peticion.substr(b, 1))) return;
                enviados = b + 1;
                std::this_thread::sleep_for(100ms);
            }
        });
        const auto r = c.leerHastaCierre(holgura(30s));
        const auto espera = std::chrono::steady_clock::now() - antes;
        const std::size_t alCierre = enviados;
        seguir = false;
        envio.join();
        EXPECT_TRUE(r.fin) << "the trickling connection was never closed";
        EXPECT_EQ(r.bytes, "");
        EXPECT_GE(espera, 500ms);
        EXPECT_LT(alCierre, finCabecera) << "closed only after the whole header block had come in";
    };
    const auto antes = std::chrono::steady_clock::now();
    ClienteTCP goteo(a.servidor.puerto());
    cortadaAlGotear(goteo, antes);

    // The header block at once, then the body slowly for longer than that.
    ClienteTCP cuerpoLento(a.servidor.puerto());
    ASSERT_TRUE(cuerpoLento.enviar(peticion.substr(0, finCabecera)));
    for (std::size_t b = finCabecera; b < peticion.size(); ++b) {
        std::this_thread::sleep_for(1000ms / (peticion.size() - finCabecera));
        ASSERT_TRUE(cuerpoLento.enviar(peticion.substr(b, 1)));
    }
    EXPECT_EQ(cuerpoLento.leerHastaCierre().bytes, respuesta("200 OK", pong));

    // On a kept connection the next request's header block has the same
    // limit, though the rest limit before its first byte is far longer.
    ClienteTCP guardada(a.servidor.puerto());
    ASSERT_TRUE(guardada.enviar(peticionHTTP("POST", a.ruta(), ping, {"Host: 127.0.0.1", "Connection: keep-alive"})));
    EXPECT_EQ(guardada.leerRespuesta(), respuestaHTTP("200 OK", pong, "application/json", true));
    cortadaAlGotear(guardada, std::chrono::steady_clock::now());
}

// 64 clients trickling bodies of 16 MiB: what the server holds for all of
// them together, by its own count, never goes past its bound, and it keeps
// serving; also when the clients are spread over four I/O threads, which
// take room from each other's connections.
TEST(ServidorMCP, MemoriaAcotadaEntreTodas) {
    for (const std::size_t hilos : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE(hilos);
        LimitesServidorMCP limites;
        limites.hilos = hilos;
        Arrancado a(limites);
        const std::size_t cota = LimitesServidorMCP{}.memoria;
        const std::string cabecera = "POST " + a.ruta() +
                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(16 << 20) +
                                     "\r\n\r\n";
        std::vector<std::unique_ptr<ClienteTCP>> goteos;
        for (int i = 0; i < 64; ++i) {
            goteos.push_back(std::make_unique<ClienteTCP>(a.servidor.puerto()));
            ASSERT_TRUE(goteos.back()->enviar(cabecera));
        }
        const std::string trozo(256 << 10, ' ');
        std::vector<bool> vivas(goteos.size(), true);
        for (int vuelta = 0; vuelta < 16; ++vuelta) {  // up to 4 MiB each, 256 MiB in all
            for (std::size_t i = 0; i < goteos.size(); ++i)
                if (vivas[i]) vivas[i] = goteos[i]->enviar(trozo);
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(300ms);
        EXPECT_LE(a.servidor.maximoRetenido(), cota);
        EXPECT_GT(a.servidor.maximoRetenido(), cota / 2);  // the bound was reached, not just respected
        EXPECT_LE(a.servidor.retenidos(), cota);
        EXPECT_EQ(a.pedir(ping), respuesta("200 OK", pong));
    }
}

TEST(ServidorMCP, PararCierraTodo) {
    Arrancado a;
    const std::uint16_t puerto = a.servidor.puerto();
    ClienteTCP abierta(puerto);
    ASSERT_TRUE(abierta.enviar("POST "));
    std::this_thread::sleep_for(100ms);
    a.servidor.parar();
    EXPECT_EQ(a.servidor.puerto(), 0);
    const auto r = abierta.leerHastaCierre(holgura(3s));
    EXPECT_TRUE(r.fin);
    EXPECT_EQ(r.bytes, "");
    EXPECT_FALSE(ClienteTCP(puerto).conectado());
}

TEST(ServidorMCP, HerramientaAsincronaNoBloqueaAOtros) {
    ServidorMCP servidor;
    LlamadasPendientes pendientes;
    servidor.ponerEjecutar(
        [&](PeticionHerramienta p, AlTerminarHerramienta t) { pendientes.guardar(std::move(p), t); });
    ASSERT_TRUE(servidor.arrancar(std::nullopt).ok());
    const std::string claveDeRuta = "abcdefgh12345678";

    auto llamada = std::async(std::launch::async, [&] {
        return preguntar(servidor.puerto(),
                         peticionHTTP("POST", "/mcp/" + servidor.token() + "/" + claveDeRuta,
                                      R"({"jsonrpc":"2.0","id":"c","method":"tools/call",)"
                                      R"("params":{"name":"escribir","arguments":{"html":"<p>"}}})"));
    });
    auto [peticion, terminar] = pendientes.esperar();
    ASSERT_TRUE(terminar);
    EXPECT_EQ(peticion.nombre, "escribir");
    EXPECT_EQ(peticion.argumentos, Json::parse(R"({"html":"<p>"})"));
    EXPECT_EQ(peticion.clave, claveDeRuta);

    // While the tool is working, other connections are answered.
    EXPECT_EQ(preguntar(servidor.puerto(), peticionHTTP("POST", "/mcp/" + servidor.token(), ping)),
              respuesta("200 OK", pong));
    EXPECT_EQ(llamada.wait_for(100ms), std::future_status::timeout);

    // Finished from another thread; a second call changes nothing.
    std::thread([t = terminar] {
        t(Json::parse(R"([{"type":"text","text":"No cabe.","error":true},{"type":"text","text":"b"}])"));
    }).join();
    terminar(Json::parse(R"([{"type":"text","text":"otra vez"}])"));
    const std::string r = llamada.get();
    EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(Json::parse(cuerpoDe(r)),
              Json::parse(R"({"jsonrpc":"2.0","id":"c","result":{"content":[{"type":"text","text":"No cabe."},)"
                          R"({"type":"text","text":"b"}],"isError":true}})"));
}

// An answer far larger than the socket takes at once, to a client that
// starts reading late: the rest is written as the client reads, and all of
// it arrives before the connection closes.
TEST(ServidorMCP, RespuestaGrandeAUnLectorTardio) {
    ServidorMCP servidor;
    const std::string texto(40'000, 'a');
    servidor.ponerEjecutar([&](PeticionHerramienta, AlTerminarHerramienta terminar) {
        Json items = Json::array();
        for (int i = 0; i < 100; ++i) items.push_back({{"type", "text"}, {"text", texto}});
        terminar(std::move(items));
    });
    ASSERT_TRUE(servidor.arrancar(std::nullopt).ok());
    ClienteTCP cliente(servidor.puerto());
    ASSERT_TRUE(
        cliente.enviar(peticionHTTP("POST", "/mcp/" + servidor.token(),
                                    R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"ver"}})")));
    std::this_thread::sleep_for(300ms);  // the answer fills the socket meanwhile
    const auto r = cliente.leerHastaCierre(holgura(20s));
    EXPECT_TRUE(r.fin);
    ASSERT_TRUE(r.bytes.starts_with("HTTP/1.1 200 OK\r\n"));
    const Json cuerpo = Json::parse(cuerpoDe(r.bytes));
    ASSERT_EQ(cuerpo["result"]["content"].size(), 100u);
    for (const auto& item : cuerpo["result"]["content"]) EXPECT_EQ(item["text"], texto);
}

TEST(ServidorMCP, ManejadoresQueFallanOTardanMas) {
    auto servidor = std::make_unique<ServidorMCP>();
    LlamadasPendientes pendientes;
    std::vector<std::string> clientes;
    std::mutex mutex;
    servidor->ponerAlInicializar([&](std::string nombre) {
        std::lock_guard bloqueo(mutex);
        clientes.push_back(std::move(nombre));
    });
    std::vector<std::string> idos;
    servidor->ponerAlDespedir([&](std::string nombre) {
        std::lock_guard bloqueo(mutex);
        const bool sinNombre = nombre.empty();
        idos.push_back(std::move(nombre));
        if (sinNombre) throw std::runtime_error("a handler that fails does not stop the answer");
    });
    servidor->ponerEjecutar([&](PeticionHerramienta p, AlTerminarHerramienta t) {
        if (p.nombre == "falla") throw std::runtime_error("No hay ningún diseño abierto.");
        pendientes.guardar(std::move(p), std::move(t));
    });
    ASSERT_TRUE(servidor->arrancar(std::nullopt).ok());
    const std::string ruta = "/mcp/" + servidor->token();
    const auto pedir = [&](const std::string& sufijo, const std::string& cuerpo) {
        return preguntar(servidor->puerto(), peticionHTTP("POST", ruta + sufijo, cuerpo));
    };

    const std::string inicio = R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"Cursor"}}})";
    EXPECT_TRUE(pedir("", inicio).starts_with("HTTP/1.1 200 OK"));
    EXPECT_TRUE(pedir("/abcdefgh", inicio).starts_with("HTTP/1.1 200 OK"));
    EXPECT_EQ(pedir("", R"({"method":"initialize","params":{"clientInfo":{"name":"X"}}})"), respuesta("202 Accepted"));
    {
        std::lock_guard bloqueo(mutex);
        EXPECT_EQ(clientes, std::vector<std::string>{"Cursor"});
    }

    // The bridge's notice that its client has gone: the handler hears the
    // name (from an outside client only), and the bridge gets its 202 even
    // when the handler fails.
    const std::string fin = R"({"method":"notifications/tarvel/fin","params":{"cliente":"Cursor"}})";
    EXPECT_EQ(pedir("", fin), respuesta("202 Accepted"));
    EXPECT_EQ(pedir("/abcdefgh", fin), respuesta("202 Accepted"));
    EXPECT_EQ(pedir("", R"({"method":"notifications/tarvel/fin","params":{}})"), respuesta("202 Accepted"));
    {
        std::lock_guard bloqueo(mutex);
        EXPECT_EQ(idos, (std::vector<std::string>{"Cursor", ""}));
    }

    EXPECT_EQ(Json::parse(cuerpoDe(pedir("", R"({"id":1,"method":"tools/call","params":{"name":"falla"}})")))["result"],
              Json::parse(R"({"content":[{"type":"text","text":"No hay ningún diseño abierto."}],"isError":true})"));

    // A call still waiting when the server goes: the late answer goes nowhere.
    auto colgada = std::async(std::launch::async,
                              [&] { return pedir("", R"({"id":1,"method":"tools/call","params":{"name":"lenta"}})"); });
    auto [peticion, terminar] = pendientes.esperar();
    ASSERT_TRUE(terminar);
    servidor.reset();
    EXPECT_EQ(colgada.get(), "");
    terminar(Json::array());
}

}  // namespace
}  // namespace sorvenia
