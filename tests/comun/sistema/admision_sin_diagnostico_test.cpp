// A local server on a kernel without TCP socket diagnostics, where the
// owner of each connection's other end can only be read from the kernel's
// tables, while another account holds thousands of sockets (as many rows
// to read) and connects over and over: the user's requests are still
// answered, and the tables are read far fewer times than connections come.
// The server runs as its own program (servidor_saludo) with a library
// preloaded that keeps netlink from it and counts accepts and readings
// (sin_diagnostico); all of it in a network of the test's own, so that the
// other account's sockets take no port of the machine's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cliente_tcp.h"
#include "comun/servidor_http/marco_http.h"
#include "espera.h"
#include "otra_cuenta.h"
#include "proceso.h"
#include "red_propia.h"
#include "servicio_local_prueba.h"

namespace sorvenia::prueba {
namespace {

using namespace std::chrono_literals;

sockaddr_in bucleEn(std::uint32_t direccion, int puerto) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(static_cast<std::uint16_t>(puerto));
    d.sin_addr.s_addr = htonl(direccion);
    return d;
}

// Another account that holds `sockets` listening sockets, each on an
// address of 127.1.0.0/16 of its own at the server's port (so no port is
// taken), and connects to the server in bursts of `porRafaga`, one burst
// every 200 ms, each connection sending a request and closing once the
// burst is over. It writes "r" once per burst, and when told to stop,
// "=<connections> <bytes received>" on a line.
class InundacionAjena {
public:
    static constexpr int porRafaga = 20;

    InundacionAjena(int puerto, int sockets) {
        int informe[2], orden[2];
        if (::pipe(informe) != 0 || ::pipe(orden) != 0) return;
        hijo_ = lanzarComoOtraCuenta([=] {
            ::close(informe[0]);
            ::close(orden[1]);
            return inundar(puerto, sockets, orden[0], informe[1]);
        });
        ::close(informe[1]);
        ::close(orden[0]);
        informe_ = informe[0];
        orden_ = orden[1];
    }
    ~InundacionAjena() {
        if (orden_ >= 0) ::close(orden_);
        if (informe_ >= 0) ::close(informe_);
        if (hijo_ > 0) {
            ::kill(hijo_, SIGKILL);
            ::waitpid(hijo_, nullptr, 0);
        }
    }
    InundacionAjena(const InundacionAjena&) = delete;
    InundacionAjena& operator=(const InundacionAjena&) = delete;

    // Waits for `cuantas` more bursts to have been sent.
    bool esperarRafagas(int cuantas) {
        for (int vistas = 0; vistas < cuantas;) {
            const char c = leer();
            if (c != 'r') return false;
            ++vistas;
        }
        return true;
    }

    struct Final {
        long conexiones = -1;  // -1: no word from the other account
        long bytes = -1;
    };
    Final parar() {
        Final f;
        if (::write(orden_, "x", 1) != 1) return f;
        char c;
        while ((c = leer()) == 'r') {
        }
        if (c != '=') return f;
        std::string linea;
        while ((c = leer()) != '\n' && c != '\0') linea.push_back(c);
        std::istringstream(linea) >> f.conexiones >> f.bytes;
        return f;
    }

private:
    // The next character of the report; '\0' when none came in time.
    char leer() {
        pollfd p{informe_, POLLIN, 0};
        char c = '\0';
        if (::poll(&p, 1, static_cast<int>(holgura(10s).count())) <= 0 || ::read(informe_, &c, 1) != 1) return '\0';
        return c;
    }

    static int inundar(int puerto, int sockets, int orden, int informe) {
        rlimit limite{};
        ::getrlimit(RLIMIT_NOFILE, &limite);
        limite.rlim_cur = limite.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limite);
        const long cuantos = std::min<long>(sockets, static_cast<long>(limite.rlim_cur) - 2 * porRafaga - 64);
        for (long i = 0; i < cuantos; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in d = bucleEn(0x7f010001 + static_cast<std::uint32_t>(i), puerto);
            if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&d), sizeof d) != 0 || ::listen(s, 1) != 0)
                return 1;
        }
        const std::string peticion = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const sockaddr_in servidor = bucleEn(INADDR_LOOPBACK, puerto);
        long conexiones = 0, bytes = 0;
        for (;;) {
            std::vector<int> rafaga;
            for (int k = 0; k < porRafaga; ++k) {
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (s < 0) return 2;
                (void)::connect(s, reinterpret_cast<const sockaddr*>(&servidor), sizeof servidor);
                (void)::send(s, peticion.data(), peticion.size(), MSG_NOSIGNAL);
                rafaga.push_back(s);
                ++conexiones;
            }
            if (::write(informe, "r", 1) != 1) return 3;
            pollfd p{orden, POLLIN, 0};
            const bool fin = ::poll(&p, 1, 200) > 0;
            for (const int s : rafaga) {
                char bloque[256];
                const ssize_t n = ::recv(s, bloque, sizeof bloque, MSG_DONTWAIT);
                if (n > 0) bytes += n;
                ::close(s);
            }
            if (fin) {
                const std::string f = "=" + std::to_string(conexiones) + " " + std::to_string(bytes) + "\n";
                return ::write(informe, f.data(), f.size()) == static_cast<ssize_t>(f.size()) ? 0 : 3;
            }
        }
    }

    pid_t hijo_ = -1;
    int informe_ = -1;
    int orden_ = -1;
};

// The port the server prints once it listens; 0 until then.
int puertoDe(const std::filesystem::path& salida) {
    std::ifstream f(salida);
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string prefijo = "escuchando en http://127.0.0.1:";
    const auto p = texto.find(prefijo);
    if (p == std::string::npos || texto.find('\n', p) == std::string::npos) return 0;
    return std::stoi(texto.substr(p + prefijo.size()));
}

struct Cuentas {
    long aceptadas = 0;
    long lecturas = 0;
};
Cuentas cuentasDe(const std::filesystem::path& fichero) {
    std::ifstream f(fichero);
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return {std::count(texto.begin(), texto.end(), 'a'), std::count(texto.begin(), texto.end(), 't')};
}

TEST(AdmisionSinDiagnostico, OtraCuentaQueConectaSinParaNoDejaFueraAlUsuario) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another account";
    RedPropia red;
    if (!red.lista()) GTEST_SKIP() << "no network namespace of the test's own could be made";
    CarpetaTemporal carpeta;
    const auto salida = carpeta.ruta() / "salida.txt";
    const auto cuentas = carpeta.ruta() / "cuentas";
    Proceso servidor(SERVIDOR_SALUDO, {},
                     entornoCon({{"LD_PRELOAD", SIN_DIAGNOSTICO}, {"SORVENIA_CUENTAS_ADMISION", cuentas.string()}}),
                     salida.string());
    ASSERT_TRUE(servidor.iniciado());
    int puerto = 0;
    const auto fin = std::chrono::steady_clock::now() + holgura(20s);
    while ((puerto = puertoDe(salida)) == 0 && servidor.vivo() && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(puerto, 0) << "the server did not start";

    const std::string peticion = peticionHTTP("GET", "/", "", {"Host: 127.0.0.1", "Connection: close"});
    const std::string hola = respuestaHTTP("200 OK", "hola", "text/plain");
    const auto pedir = [&] {
        ClienteTCP cliente(static_cast<std::uint16_t>(puerto));
        if (!cliente.enviar(peticion)) return std::string();
        return cliente.leerHastaCierre(holgura(10s)).bytes;
    };
    ASSERT_EQ(pedir(), hola);
    ASSERT_GE(cuentasDe(cuentas).lecturas, 1) << "the owner was not read from the tables: netlink was not kept away";

    InundacionAjena inundacion(puerto, 18'000);
    ASSERT_TRUE(inundacion.esperarRafagas(1)) << "the other account did not begin";
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(inundacion.esperarRafagas(3));
        ASSERT_EQ(pedir(), hola) << "request " << i << " of the user's, during the other account's connections";
    }
    const auto final = inundacion.parar();
    EXPECT_GE(final.conexiones, 30L * InundacionAjena::porRafaga);
    EXPECT_EQ(final.bytes, 0) << "the other account got an answer";
    const Cuentas vistas = cuentasDe(cuentas);
    std::cout << "tables read " << vistas.lecturas << " times for " << vistas.aceptadas << " connections accepted\n";
    EXPECT_GE(vistas.aceptadas, final.conexiones / 2) << "the other account's connections did not reach the server";
    EXPECT_LE(vistas.lecturas * 2, vistas.aceptadas)
        << "the tables were read " << vistas.lecturas << " times for " << vistas.aceptadas << " connections";
}

}  // namespace
}  // namespace sorvenia::prueba
