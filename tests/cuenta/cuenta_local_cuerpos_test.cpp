// What a client sends the local account service must not cost it more
// than a small body, even a client of the user's own (an agent runs as the
// user; another account gets nothing at all, its connections closed as
// they are accepted): a compressed body is refused before it is read (so
// never inflated), a request for an action that needs the key is refused
// without one before its body is read, and a request without a valid key
// may send only a small body of a stated length. Nor may its request heads
// cost more than a small bound, or hold the service: a head too large is
// refused before it is stored, one that trickles is closed when its time
// is up, and slow heads keep no one else out. The service runs here as its
// own program, so that its peak memory (VmHWM) is its own.
#include <arpa/inet.h>
#include <brotli/encode.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cliente_tcp.h"
#include "espera.h"
#include "plataforma/http.h"
#include "proceso.h"
#include "servicio_local_prueba.h"
#include "sitio_conexion.h"

namespace sorvenia::prueba {
namespace {

using nlohmann::json;

// What the attack that was seen inflated to.
constexpr std::size_t cerosDeLaBomba = std::size_t{2} << 30;
// How much the service's peak memory may grow while it answers one request.
constexpr long margenKiB = 32 * 1024;

// --- The bombs -------------------------------------------------------------

// `total` zeros as a raw deflate stream at zlib's best level, with no need
// to compress them all: after a full flush the compressor starts afresh, so
// every megabyte of zeros compresses to the same bytes, written once and
// repeated.
std::string deflateDeCeros(std::size_t total) {
    constexpr std::size_t bloque = 1 << 20;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    std::string ceros(bloque, '\0');
    const auto comprimir = [&z](std::string* entrada, int modo) {
        std::string salida;
        char trozo[65536];
        z.next_in = entrada ? reinterpret_cast<Bytef*>(entrada->data()) : nullptr;
        z.avail_in = entrada ? static_cast<uInt>(entrada->size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef*>(trozo);
            z.avail_out = sizeof trozo;
            deflate(&z, modo);
            salida.append(trozo, sizeof trozo - z.avail_out);
        } while (z.avail_out == 0);
        return salida;
    };
    const std::string repetido = comprimir(&ceros, Z_FULL_FLUSH);
    std::string salida;
    salida.reserve(repetido.size() * (total / bloque) + 64);
    for (std::size_t i = 0; i < total / bloque; ++i) salida += repetido;
    salida += comprimir(nullptr, Z_FINISH);
    deflateEnd(&z);
    return salida;
}

void anadirLE32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The CRC-32 and Adler-32 of `total` zeros, a megabyte at a time.
std::pair<uLong, uLong> sumasDeCeros(std::size_t total) {
    constexpr std::size_t bloque = 1 << 20;
    const std::string ceros(bloque, '\0');
    const auto* datos = reinterpret_cast<const Bytef*>(ceros.data());
    const uLong crcBloque = crc32(0, datos, bloque), adlerBloque = adler32(1, datos, bloque);
    uLong crc = crc32(0, nullptr, 0), adler = adler32(0, nullptr, 0);
    for (std::size_t i = 0; i < total / bloque; ++i) {
        crc = crc32_combine(crc, crcBloque, bloque);
        adler = adler32_combine(adler, adlerBloque, bloque);
    }
    return {crc, adler};
}

// Content-Encoding "gzip": the gzip format around the deflate stream.
std::string gzipDeCeros(std::size_t total) {
    std::string s("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    s += deflateDeCeros(total);
    anadirLE32(s, static_cast<std::uint32_t>(sumasDeCeros(total).first));
    anadirLE32(s, static_cast<std::uint32_t>(total));
    return s;
}

// Content-Encoding "deflate": the zlib format around it.
std::string zlibDeCeros(std::size_t total) {
    std::string s("\x78\xda", 2);
    s += deflateDeCeros(total);
    const auto adler = static_cast<std::uint32_t>(sumasDeCeros(total).second);
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((adler >> (8 * i)) & 0xff));
    return s;
}

// Content-Encoding "br", streamed through brotli's encoder at a fast quality.
std::string brotliDeCeros(std::size_t total) {
    std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> e(
        BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
    BrotliEncoderSetParameter(e.get(), BROTLI_PARAM_QUALITY, 1);
    const std::string ceros(1 << 20, '\0');
    std::string salida;
    const auto tomar = [&] {
        std::size_t largo = 0;
        const std::uint8_t* bytes = BrotliEncoderTakeOutput(e.get(), &largo);
        salida.append(reinterpret_cast<const char*>(bytes), largo);
    };
    for (std::size_t quedan = total; quedan > 0;) {
        std::size_t entrada = std::min(quedan, ceros.size());
        quedan -= entrada;
        const auto* siguiente = reinterpret_cast<const std::uint8_t*>(ceros.data());
        while (entrada > 0) {
            std::size_t sinSalida = 0;
            if (!BrotliEncoderCompressStream(e.get(), BROTLI_OPERATION_PROCESS, &entrada, &siguiente, &sinSalida,
                                             nullptr, nullptr))
                return "";
            tomar();
        }
    }
    while (!BrotliEncoderIsFinished(e.get())) {
        std::size_t entrada = 0, sinSalida = 0;
        const std::uint8_t* siguiente = nullptr;
        if (!BrotliEncoderCompressStream(e.get(), BROTLI_OPERATION_FINISH, &entrada, &siguiente, &sinSalida, nullptr,
                                         nullptr))
            return "";
        tomar();
    }
    return salida;
}

// A body sent chunked, `total` bytes in chunks of 64 KiB.
std::string troceado(std::size_t total) {
    const std::string trozo(65536, 'x');
    std::string s;
    for (std::size_t i = 0; i < total / trozo.size(); ++i) s += "10000\r\n" + trozo + "\r\n";
    return s + "0\r\n\r\n";
}

// --- A client that reads while it sends -------------------------------------

struct Contestacion {
    int status = 0;
    std::string cuerpo;
    std::size_t enviados = 0;  // bytes of the body sent before the answer came
};

// Whether `recibido` holds a whole answer: its head and Content-Length bytes.
bool contestacionEntera(const std::string& recibido) {
    const auto cabeza = recibido.find("\r\n\r\n");
    if (cabeza == std::string::npos) return false;
    std::string minusculas = recibido.substr(0, cabeza);
    for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto campo = minusculas.find("\r\ncontent-length:");
    const std::size_t largo = campo == std::string::npos ? 0 : std::stoul(minusculas.substr(campo + 17));
    return recibido.size() >= cabeza + 4 + largo;
}

// Sends the head and then the body in pieces, watching for the answer all
// along: a service that answers before reading the body answers while the
// body is still going, then closes, and the peer that keeps sending gets a
// reset. So sending stops at the first byte of the answer, which is read
// whole (what arrived before a reset is still there to read). The small send
// buffer keeps what is in flight small, so `enviados` tells whether the
// service read the body.
Contestacion enviarMirando(std::uint16_t puerto, std::string_view cabeza, std::string_view cuerpo) {
    Contestacion c;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return c;
    const int buffer = 65536;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(puerto);
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&d), sizeof d) != 0) {
        ::close(fd);
        return c;
    }
    std::string recibido;
    bool enviando = true;
    const auto fin = std::chrono::steady_clock::now() + holgura(std::chrono::seconds(60));
    for (;;) {
        const auto quedan =
            std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()).count();
        if (quedan <= 0) break;
        pollfd p{fd, static_cast<short>(POLLIN | (enviando ? POLLOUT : 0)), 0};
        const int n = ::poll(&p, 1, static_cast<int>(quedan));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            enviando = false;
            char trozo[65536];
            const ssize_t leidos = ::recv(fd, trozo, sizeof trozo, 0);
            if (leidos < 0 && errno == EINTR) continue;
            if (leidos <= 0) break;
            recibido.append(trozo, static_cast<std::size_t>(leidos));
            if (contestacionEntera(recibido)) break;
            continue;
        }
        std::string_view& pendiente = cabeza.empty() ? cuerpo : cabeza;
        const ssize_t escritos =
            ::send(fd, pendiente.data(), std::min<std::size_t>(pendiente.size(), 65536), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (escritos < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (escritos < 0) {
            enviando = false;  // reset: what was answered is still to read
            continue;
        }
        if (&pendiente == &cuerpo) c.enviados += static_cast<std::size_t>(escritos);
        pendiente.remove_prefix(static_cast<std::size_t>(escritos));
        enviando = !cabeza.empty() || !cuerpo.empty();
    }
    ::close(fd);
    if (recibido.rfind("HTTP/1.1 ", 0) == 0 && recibido.size() >= 12) c.status = std::stoi(recibido.substr(9, 3));
    if (const auto cabezaFin = recibido.find("\r\n\r\n"); cabezaFin != std::string::npos)
        c.cuerpo = recibido.substr(cabezaFin + 4);
    return c;
}

// --- The service as its own program ----------------------------------------

// Starts the service's peak resident memory again from what it holds now
// ("5" to clear_refs), so that each request's peak is its own.
bool reiniciarPico(pid_t pid) {
    std::ofstream f("/proc/" + std::to_string(pid) + "/clear_refs");
    f << "5";
    f.flush();
    return f.good();
}

// The service's peak resident memory since it was last started again, in KiB.
long picoKiB(pid_t pid) {
    std::ifstream estado("/proc/" + std::to_string(pid) + "/status");
    for (std::string linea; std::getline(estado, linea);)
        if (linea.rfind("VmHWM:", 0) == 0) return std::stol(linea.substr(6));
    return -1;
}

// The port in the program's first line, "cuenta-local escuchando en
// http://127.0.0.1:N", once it is written whole; 0 before.
std::uint16_t puertoAnunciado(const std::filesystem::path& salida) {
    std::ifstream f(salida);
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string prefijo = "escuchando en http://127.0.0.1:";
    const auto p = texto.find(prefijo);
    if (p == std::string::npos || texto.find('\n', p) == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoi(texto.substr(p + prefijo.size())));
}

class CuentaLocalCuerpos : public ::testing::Test {
protected:
    void SetUp() override {
        const json cliente{{"id", 1},
                           {"nombre", "Ana Pérez"},
                           {"email", "ana@ana.example"},
                           {"claves", {"clave-ana"}},
                           {"hostings", json::array()},
                           {"vps", json::array()}};
        std::ofstream(datos.ruta() / "cuentas.json") << json{{"clientes", {cliente}}}.dump();
        const auto salida = datos.ruta() / "salida.txt";
        programa = std::make_unique<Proceso>(
            CUENTA_LOCAL_BIN, std::vector<std::string>{"--datos", datos.ruta().string(), "--puerto", "0"},
            entornoCon({}), salida.string());
        ASSERT_TRUE(programa->iniciado());
        const auto fin = std::chrono::steady_clock::now() + holgura(std::chrono::seconds(20));
        while ((puerto = puertoAnunciado(salida)) == 0 && std::chrono::steady_clock::now() < fin)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(puerto, 0) << "cuenta-local did not start";
    }
    std::vector<json> registro() const {
        std::vector<json> entradas;
        std::ifstream f(datos.ruta() / "registro.jsonl");
        for (std::string linea; std::getline(f, linea);) entradas.push_back(json::parse(linea));
        return entradas;
    }

    CarpetaTemporal datos;
    std::unique_ptr<Proceso> programa;  // stopped before its folder goes
    std::uint16_t puerto = 0;
};

enum class Quien { sinClave, conClave };

const char* nombreDe(Quien q) {
    switch (q) {
        case Quien::sinClave: return "this account, no key";
        case Quien::conClave: return "this account, valid key";
    }
    return "";
}

// How the body goes: after a Content-Length, chunked, or with neither.
enum class Envio { conLargo, troceado, sinLargo };

struct Caso {
    std::string que;
    Quien quien;
    std::string ruta;
    std::string cabeceras;  // header lines besides Host, the key and the length
    const std::string* cuerpo;
    Envio envio;
    int status;
    std::string codigo;  // the error's code; "" for an answer that is no error
};

TEST_F(CuentaLocalCuerpos, LoQueNoSeLeeNoCuestaMemoria) {
    const std::string gzip = gzipDeCeros(cerosDeLaBomba);
    const std::string deflate = zlibDeCeros(cerosDeLaBomba);
    const std::string brotli = brotliDeCeros(cerosDeLaBomba);
    ASSERT_LT(gzip.size(), 4u << 20);
    ASSERT_LT(deflate.size(), 4u << 20);
    ASSERT_LT(brotli.size(), 4u << 20);
    const std::string veinteMegas(20u << 20, 'a');
    const std::string troceadoVeinte = troceado(20u << 20);
    const std::string cienKiB = json{{"code", std::string(100 * 1024, 'c')}, {"verificador", "v"}}.dump();
    const std::string reto(43, 'R');
    const std::string invitacion = invitacionPara("http://127.0.0.1:" + std::to_string(puerto), reto);
    ASSERT_FALSE(invitacion.empty());
    const std::string formulario =
        "state=s1&challenge=" + reto + "&invitacion=" + invitacion + "&cliente=1&decision=permitir";
    const std::string guardado = json{{"nombre", "Web"}, {"doc", json::object()}}.dump();

    const std::string guardar = "/api/v1/tarvel?accion=guardar";
    const std::string conectar = "/conectar-app/";
    const std::string deFormulario = "Content-Type: application/x-www-form-urlencoded\r\n";
    std::vector<Caso> casos;
    for (const Quien quien : {Quien::sinClave, Quien::conClave}) {
        for (const auto& [codificacion, bomba] :
             {std::pair{"gzip", &gzip}, std::pair{"deflate", &deflate}, std::pair{"br", &brotli}}) {
            casos.push_back({std::string(codificacion) + " bomb", quien, guardar,
                             std::string("Content-Encoding: ") + codificacion + "\r\n", bomba, Envio::conLargo, 415,
                             "codificacion_no_admitida"});
        }
    }
    // Without a key: refused before the body is read, or held to a small one.
    const Quien quien = Quien::sinClave;
    casos.push_back({"20 MB to save", quien, guardar, "", &veinteMegas, Envio::conLargo, 401, "clave_invalida"});
    casos.push_back({"20 MB chunked to the sign-in page", quien, conectar, deFormulario, &troceadoVeinte,
                     Envio::troceado, 411, "largo_requerido"});
    casos.push_back({"20 MB of no stated length to the sign-in page", quien, conectar, deFormulario, &veinteMegas,
                     Envio::sinLargo, 411, "largo_requerido"});
    casos.push_back({"100 KiB to redeem", quien, "/api/v1/tarvel?accion=canjear", "", &cienKiB, Envio::conLargo, 413,
                     "demasiado_grande"});
    casos.push_back({"20 MB chunked to save", Quien::conClave, guardar, "", &troceadoVeinte, Envio::troceado, 411,
                     "largo_requerido"});
    // What the application and the browser send goes on as before.
    casos.push_back({"a sign-in form", Quien::sinClave, conectar, deFormulario, &formulario, Envio::conLargo, 302, ""});
    casos.push_back({"a save said to be uncoded", Quien::conClave, guardar,
                     "Content-Encoding: identity\r\nContent-Type: application/json\r\n", &guardado, Envio::conLargo,
                     200, ""});

    std::vector<const Caso*> hechos;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que + ", " + nombreDe(caso.quien));
        std::string cabeza = "POST " + caso.ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) + "\r\n";
        if (caso.quien == Quien::conClave) cabeza += "Authorization: Bearer clave-ana\r\n";
        cabeza += caso.cabeceras;
        if (caso.envio == Envio::troceado) cabeza += "Transfer-Encoding: chunked\r\n";
        if (caso.envio == Envio::conLargo) cabeza += "Content-Length: " + std::to_string(caso.cuerpo->size()) + "\r\n";
        cabeza += "\r\n";

        ASSERT_TRUE(reiniciarPico(programa->pid()));
        const long antes = picoKiB(programa->pid());
        const Contestacion c = enviarMirando(puerto, cabeza, *caso.cuerpo);
        const long despues = picoKiB(programa->pid());
        hechos.push_back(&caso);

        EXPECT_EQ(c.status, caso.status) << c.cuerpo.substr(0, 200);
        if (!caso.codigo.empty()) {
            json error = json::parse(c.cuerpo, nullptr, false);
            if (!error.is_object()) error = json::object();
            EXPECT_EQ(error.value("/error/code"_json_pointer, std::string()), caso.codigo) << c.cuerpo;
            const std::string mensaje = error.value("/error/message"_json_pointer, std::string());
            EXPECT_TRUE(!mensaje.empty() && mensaje.back() == '.') << "a finished sentence: " << mensaje;
        }
        ASSERT_GT(antes, 0);
        EXPECT_LT(despues - antes, margenKiB) << "the service's peak grew from " << antes << " KiB to " << despues;
        if (caso.cuerpo->size() >= (20u << 20))
            EXPECT_LT(c.enviados, caso.cuerpo->size()) << "answered only once the whole body was read";
    }

    // Each request is in the log with what it was answered (after the
    // secret asked first); a refused one with no body, since none was read.
    auto entradas = registro();
    ASSERT_EQ(entradas.size(), hechos.size() + 1);
    EXPECT_EQ(entradas.front()["accion"], "invitacion");
    entradas.erase(entradas.begin());
    for (std::size_t i = 0; i < hechos.size(); ++i) {
        SCOPED_TRACE(hechos[i]->que + ", " + nombreDe(hechos[i]->quien));
        EXPECT_EQ(entradas[i]["status"], hechos[i]->status);
        if (!hechos[i]->codigo.empty()) EXPECT_EQ(entradas[i]["bytes"], 0);
    }
}

// --- Request heads --------------------------------------------------------

// A child process of this account, as an agent of the user's would be;
// killed when the test process ends.
template <typename F>
pid_t lanzarAtacante(F hacer) {
    const pid_t padre = ::getpid();
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != padre) ::_exit(4);
        ::_exit(hacer());
    }
    return hijo;
}

// Clients whose request heads never end: each connection sends a request
// line and one header line, then one header line more every `cada`, from
// a child process (see lanzarAtacante). The child tells when all have
// begun, and, when every connection has been closed or when it is told to
// stop, how many the service closed and how many bytes it answered them.
class CabecerasLentas {
public:
    CabecerasLentas(std::uint16_t puerto, int cuantas, std::chrono::milliseconds cada) {
        int informe[2], orden[2];
        if (::pipe(informe) != 0 || ::pipe(orden) != 0) return;
        hijo_ = lanzarAtacante([=] {
            ::close(informe[0]);
            ::close(orden[1]);
            return gotear(puerto, cuantas, cada, orden[0], informe[1]);
        });
        ::close(informe[1]);
        ::close(orden[0]);
        informe_ = informe[0];
        orden_ = orden[1];
    }
    ~CabecerasLentas() {
        if (orden_ >= 0) ::close(orden_);
        if (informe_ >= 0) ::close(informe_);
        if (hijo_ > 0) {
            ::kill(hijo_, SIGKILL);
            ::waitpid(hijo_, nullptr, 0);
        }
    }
    CabecerasLentas(const CabecerasLentas&) = delete;
    CabecerasLentas& operator=(const CabecerasLentas&) = delete;

    // Whether every connection has sent its first lines.
    bool empezadas() { return linea(holgura(std::chrono::seconds(20))) == "empezadas"; }

    struct Final {
        int cerradas = -1;  // by the service; -1: no word from the child
        std::size_t recibidos = 0;
    };
    // Stops them and tells how many the service had closed by then.
    Final parar() {
        if (::write(orden_, "x", 1) != 1) return {};
        return final(holgura(std::chrono::seconds(20)));
    }
    // Waits until the service has closed them all, at most `limite`.
    Final esperarCierre(std::chrono::milliseconds limite) { return final(limite); }

private:
    static int gotear(std::uint16_t puerto, int cuantas, std::chrono::milliseconds cada, int orden, int informe) {
        std::vector<std::unique_ptr<ClienteTCP>> conexiones;
        for (int i = 0; i < cuantas; ++i) {
            conexiones.push_back(std::make_unique<ClienteTCP>(puerto));
            if (!conexiones.back()->enviar("GET /api/v1/tarvel HTTP/1.1\r\nHost: 127.0.0.1\r\n")) return 1;
        }
        const auto informar = [&](const std::string& texto) {
            return ::write(informe, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
        };
        // How many the service has closed, and what it answered them.
        const auto informarFinal = [&] {
            int cerradas = 0;
            std::size_t recibidos = 0;
            for (const auto& c : conexiones) {
                if (!c->cerradaPorElServidor()) continue;
                const auto lectura = c->leerHastaCierre(std::chrono::seconds(1));
                cerradas += lectura.fin ? 1 : 0;
                recibidos += lectura.bytes.size();
            }
            return informar("final " + std::to_string(cerradas) + " " + std::to_string(recibidos) + "\n") ? 0 : 1;
        };
        if (!informar("empezadas\n")) return 1;
        // A safety limit of its own: the parent kills it when it ends.
        for (int linea = 0; linea < 100'000; ++linea) {
            pollfd p{orden, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(cada.count())) > 0) return informarFinal();
            if (std::all_of(conexiones.begin(), conexiones.end(),
                            [](const auto& c) { return c->cerradaPorElServidor(); }))
                return informarFinal();
            const std::string mas = "X-Lento-" + std::to_string(linea) + ": " + std::string(64, 'l') + "\r\n";
            for (const auto& c : conexiones)
                if (!c->cerradaPorElServidor()) (void)c->enviar(mas);
        }
        return 1;
    }

    // One line of the child's report; empty when none came within `limite`.
    std::string linea(std::chrono::milliseconds limite) {
        const auto fin = std::chrono::steady_clock::now() + limite;
        std::string texto;
        for (char c = 0;;) {
            const auto quedan =
                std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()).count();
            pollfd p{informe_, POLLIN, 0};
            if (quedan <= 0 || ::poll(&p, 1, static_cast<int>(quedan)) <= 0) return "";
            if (::read(informe_, &c, 1) != 1) return "";
            if (c == '\n') return texto;
            texto.push_back(c);
        }
    }

    Final final(std::chrono::milliseconds limite) {
        std::istringstream texto(linea(limite));
        std::string palabra;
        Final f;
        if (texto >> palabra && palabra == "final") texto >> f.cerradas >> f.recibidos;
        return f;
    }

    pid_t hijo_ = -1;
    int informe_ = -1;
    int orden_ = -1;
};

// The head of the probe that was seen: the same request line, then header
// lines of 1 kB each, far more than a head may hold (the probe sent a
// million; 200,000 already cost the service 410 MB). It is refused once
// past the bound, without being stored, so the service's memory stays flat,
// and the client sees the answer while it is still sending.
TEST_F(CuentaLocalCuerpos, CabeceraSinFinSeRechazaSinGuardarla) {
    const std::string cabeza = "GET /api/v1/tarvel HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::string lineas;
    const std::string relleno(1000, 'c');
    lineas.reserve(200'000 * (relleno.size() + 20));
    for (int i = 0; i < 200'000; ++i) lineas += "X-Relleno-" + std::to_string(i) + ": " + relleno + "\r\n";
    lineas += "\r\n";

    ASSERT_TRUE(reiniciarPico(programa->pid()));
    const long antes = picoKiB(programa->pid());
    const Contestacion c = enviarMirando(puerto, cabeza, lineas);
    const long despues = picoKiB(programa->pid());

    EXPECT_EQ(c.status, 431) << c.cuerpo.substr(0, 200);
    json error = json::parse(c.cuerpo, nullptr, false);
    if (!error.is_object()) error = json::object();
    EXPECT_EQ(error.value("/error/code"_json_pointer, std::string()), "cabecera_demasiado_grande") << c.cuerpo;
    const std::string mensaje = error.value("/error/message"_json_pointer, std::string());
    EXPECT_TRUE(!mensaje.empty() && mensaje.back() == '.') << "a finished sentence: " << mensaje;
    ASSERT_GT(antes, 0);
    EXPECT_LT(despues - antes, margenKiB) << "the service's peak grew from " << antes << " KiB to " << despues;
    EXPECT_LT(c.enviados, lineas.size()) << "answered only once the whole head was read";
    // The service still answers.
    EXPECT_EQ(
        enviarMirando(puerto, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) + "\r\n\r\n", "").status,
        200);
}

// Sixteen connections sending a header line every 3 s, as the probe did,
// hold none of the service's threads: the user's own request is answered
// while they are all still open and sending.
TEST_F(CuentaLocalCuerpos, CabecerasLentasNoDejanFueraAlUsuario) {
    CabecerasLentas lentas(puerto, 16, std::chrono::seconds(3));
    ASSERT_TRUE(lentas.empezadas());
    PeticionHTTP p;
    p.url = "http://127.0.0.1:" + std::to_string(puerto) + "/api/v1/tarvel";
    p.cabeceras = {{"Authorization", "Bearer clave-ana"}};
    p.tiempoLimite = holguraSegundos(15);
    const auto r = pedir(p);
    const auto final = lentas.parar();
    ASSERT_TRUE(r.ok()) << r.fallo().mensaje;
    EXPECT_EQ(r->status, 200) << r->cuerpo;
    EXPECT_EQ(final.cerradas, 0) << "the slow heads were closed before the user's request was answered";
    EXPECT_EQ(final.recibidos, 0u);
}

// A head that keeps trickling in, a line every 200 ms, never idle for long,
// is closed without an answer once the time a head may take is up.
TEST_F(CuentaLocalCuerpos, CabeceraQueGoteaSeCierraASuPlazo) {
    CabecerasLentas goteo(puerto, 1, std::chrono::milliseconds(200));
    ASSERT_TRUE(goteo.empezadas());
    const auto final = goteo.esperarCierre(holgura(std::chrono::seconds(30)));
    EXPECT_EQ(final.cerradas, 1) << "the trickling head was never closed";
    EXPECT_EQ(final.recibidos, 0u) << "closed without an answer";
    EXPECT_EQ(
        enviarMirando(puerto, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) + "\r\n\r\n", "").status,
        200);
}

}  // namespace
}  // namespace sorvenia::prueba
