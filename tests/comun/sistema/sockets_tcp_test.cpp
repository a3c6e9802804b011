// Who owns a socket: rows of the kernel's tables in its text, live
// listeners and connections of this user and of another account (the
// latter only where the tests run as root and can become one), and the
// other end of a connection asked of the kernel in each form it takes.
#include "comun/sistema/sockets_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "otra_cuenta.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sorvenia {
namespace {

constexpr uid_t nadie = prueba::otraCuenta;

// A socket on 127.0.0.1 listening on `pedido`, or on a port the kernel
// picks; `puerto` stays 0 when it could not listen.
struct Escucha {
    int fd = -1;
    int puerto = 0;
    explicit Escucha(int pedido = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_port = htons(static_cast<std::uint16_t>(pedido));
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof d;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&d), largo) != 0 || ::listen(fd, 4) != 0) return;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&d), &largo);
        puerto = ntohs(d.sin_port);
    }
    ~Escucha() { ::close(fd); }
};

int conectar(int puerto) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(static_cast<std::uint16_t>(puerto));
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(SocketsTCP, LasFilasDelNucleoSeLeenYLoDemasSeDeja) {
    const char* tabla =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:13AD 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0 100 0 0 10 0\n"
        "   1: 0100007F:C350 0100007F:13AD 01 00000000:00000000 00:00000000 00000000 65534        0 77 1 0 20 4 30 10 -1\n"
        "   2: 0100007F:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n"
        "   3: 0100007F 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n"
        "   4: 0100007F:0050 00000000:0000 0A\n";
    const auto filas = SocketsTCP::leerTabla(tabla, false);
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0].local, DireccionIP::v4(0x7f000001));
    EXPECT_EQ(filas[0].puertoLocal, 5037);
    EXPECT_EQ(filas[0].estado, SocketsTCP::estadoEscucha);
    EXPECT_EQ(filas[0].uid, 1000u);
    EXPECT_EQ(filas[0].inodo, 4242u);
    EXPECT_EQ(filas[1].puertoLocal, 50000);
    EXPECT_EQ(filas[1].puertoRemoto, 5037);
    EXPECT_EQ(filas[1].uid, nadie);

    const char* seis =
        "   0: 00000000000000000000000000000000:0C1E 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  1000        0 9 1\n"
        "   1: 0000000000000000FFFF00000100007F:0C1F 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  1000        0 10 1\n";
    const auto v6 = SocketsTCP::leerTabla(seis, true);
    ASSERT_EQ(v6.size(), 2u);
    EXPECT_EQ(v6[0].local, DireccionIP{});
    EXPECT_EQ(v6[1].local, DireccionIP::v4(0x7f000001)) << "an IPv4-mapped address is the IPv4 address";
}

TEST(SocketsTCP, QueEscuchaCubreCadaDestino) {
    DireccionIP uno6;
    uno6.bytes[15] = 1;
    const DireccionIP local4 = DireccionIP::v4(0x7f000001);
    const struct {
        DireccionIP escucha, destino;
        bool cubre;
    } casos[] = {
        {local4, local4, true},           {DireccionIP::v4(0), local4, true}, {DireccionIP{}, local4, true},
        {DireccionIP{}, uno6, true},      {DireccionIP::v4(0), uno6, false},  {uno6, local4, false},
        {DireccionIP::v4(0x7f000002), local4, false},
    };
    for (const auto& c : casos) EXPECT_EQ(SocketsTCP::escuchaCubre(c.escucha, c.destino), c.cubre);
}

// The loopback address of each family, and which addresses only this
// computer answers on: the whole of 127.0.0.0/8 and ::1, nothing around them.
TEST(SocketsTCP, ElBucleYSusDirecciones) {
    DireccionIP uno6;
    uno6.bytes[15] = 1;
    DireccionIP dos6;
    dos6.bytes[15] = 2;
    EXPECT_EQ(SocketsTCP::direccionBucle(false), DireccionIP::v4(0x7f000001));
    EXPECT_EQ(SocketsTCP::direccionBucle(true), uno6);
    EXPECT_EQ(SocketsTCP::urlBucle(4310, "/mcp/x"), "http://127.0.0.1:4310/mcp/x");
    const struct {
        DireccionIP ip;
        bool bucle;
    } casos[] = {
        {DireccionIP::v4(0x7f000001), true}, {DireccionIP::v4(0x7ffffffe), true}, {uno6, true},
        {DireccionIP::v4(0x80000001), false}, {DireccionIP::v4(0x7effffff), false}, {DireccionIP::v4(0), false},
        {DireccionIP{}, false},               {dos6, false},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i) EXPECT_EQ(SocketsTCP::esBucle(casos[i].ip), casos[i].bucle) << i;
}

TEST(SocketsTCP, UnaEscuchaYUnaConexionPropiasSeReconocen) {
    Escucha e;
    ASSERT_GT(e.puerto, 0);
    EXPECT_TRUE(SocketsTCP::escuchaPropia(e.puerto));
    const int cliente = conectar(e.puerto);
    ASSERT_GE(cliente, 0);
    sockaddr_in par{};
    socklen_t largo = sizeof par;
    const int aceptada = ::accept(e.fd, reinterpret_cast<sockaddr*>(&par), &largo);
    ASSERT_GE(aceptada, 0);
    const auto dueno = SocketsTCP::duenoDelPar(DireccionIP::v4(0x7f000001), e.puerto,
                                               DireccionIP::v4(ntohl(par.sin_addr.s_addr)), ntohs(par.sin_port));
    ASSERT_TRUE(dueno.has_value());
    EXPECT_EQ(*dueno, ::getuid());

    // The listener is one of this process's sockets.
    std::uint64_t inodo = 0;
    for (const auto& s : SocketsTCP::todos())
        if (s.estado == SocketsTCP::estadoEscucha && s.puertoLocal == e.puerto) inodo = s.inodo;
    const auto propios = SocketsTCP::inodosDeProceso(::getpid());
    EXPECT_NE(std::find(propios.begin(), propios.end(), inodo), propios.end());
    ::close(aceptada);
    ::close(cliente);
}

TEST(SocketsTCP, LaEscuchaYLaConexionDeOtraCuentaNoSonPropias) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can act as another account";
    // One pipe each way: the child's port up, the parent's word down.
    int subida[2];
    int bajada[2];
    ASSERT_EQ(::pipe(subida), 0);
    ASSERT_EQ(::pipe(bajada), 0);
    const pid_t hijo = prueba::lanzarComoOtraCuenta([&] {
        Escucha e;
        const int p = e.puerto;
        if (::write(subida[1], &p, sizeof p) != sizeof p) return 1;
        char c;
        return ::read(bajada[0], &c, 1) == 1 ? 0 : 1;
    });
    int puerto = 0;
    ASSERT_EQ(::read(subida[0], &puerto, sizeof puerto), static_cast<ssize_t>(sizeof puerto));
    ASSERT_GT(puerto, 0);
    const auto duenos = SocketsTCP::duenosDeEscucha(puerto);
    EXPECT_EQ(duenos, std::vector<uid_t>{nadie});
    EXPECT_FALSE(SocketsTCP::escuchaPropia(puerto));
    ASSERT_EQ(::write(bajada[1], "x", 1), 1);
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    for (const int fd : {subida[0], subida[1], bajada[0], bajada[1]}) ::close(fd);

    // A connection another account makes to our listener is named as its.
    Escucha e;
    const pid_t cliente = prueba::lanzarComoOtraCuenta([&] {
        const int fd = conectar(e.puerto);
        if (fd < 0) return 1;
        ::pause();
        return 0;
    });
    sockaddr_in par{};
    socklen_t largo = sizeof par;
    const int aceptada = ::accept(e.fd, reinterpret_cast<sockaddr*>(&par), &largo);
    ASSERT_GE(aceptada, 0);
    const auto dueno = SocketsTCP::duenoDelPar(DireccionIP::v4(0x7f000001), e.puerto,
                                               DireccionIP::v4(ntohl(par.sin_addr.s_addr)), ntohs(par.sin_port));
    ::kill(cliente, SIGKILL);
    ::waitpid(cliente, &estado, 0);
    ::close(aceptada);
    ASSERT_TRUE(dueno.has_value());
    EXPECT_EQ(*dueno, nadie);
}

// A socket address of `texto` ("127.0.0.1", "::1", "::ffff:127.0.0.1") and
// `puerto`, with its length.
std::pair<sockaddr_storage, socklen_t> socketDe(const char* texto, int puerto) {
    sockaddr_storage d{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(d);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(d);
    if (::inet_pton(AF_INET, texto, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(puerto));
        return {d, sizeof v4};
    }
    EXPECT_EQ(::inet_pton(AF_INET6, texto, &v6.sin6_addr), 1) << texto;
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(puerto));
    return {d, sizeof v6};
}

// A socket listening on `texto` at a port the kernel picks; 0 on failure.
int escucharEn(const char* texto, int& puerto) {
    auto [d, largo] = socketDe(texto, 0);
    const int fd = ::socket(d.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&d), largo) != 0 || ::listen(fd, 4) != 0) return -1;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&d), &largo);
    puerto = ntohs(d.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(d).sin_port
                                          : reinterpret_cast<sockaddr_in6&>(d).sin6_port);
    return fd;
}

int conectarA(const char* texto, int puerto) {
    const auto [d, largo] = socketDe(texto, puerto);
    const int fd = ::socket(d.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&d), largo) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The owner of the socket at the other end of connection `fd`.
std::optional<uid_t> duenoDelOtroExtremo(int fd) {
    const auto e = SocketsTCP::extremosDe(fd);
    if (!e) return std::nullopt;
    return SocketsTCP::duenoDelPar(e->local, e->puertoLocal, e->remota, e->puertoRemoto);
}

// What a local server decides of each connection it accepts, in each form
// a connection to a loopback address takes: the other end is this user's
// when a process of this user's holds it; not when it is another
// account's, nor when its process has closed it before the server looked
// (there is nobody left to vouch for it). The client's own check finds the
// server's end as this user's too.
TEST(SocketsTCP, ElOtroExtremoDeUnaConexionAceptada) {
    const struct {
        const char* nombre;
        const char* escucha;  // the listener's address
        const char* destino;  // the address the client connects to
    } formas[] = {
        {"IPv4", "127.0.0.1", "127.0.0.1"},
        {"IPv6", "::1", "::1"},
        {"an IPv6 client to an IPv4 listener, IPv4-mapped", "127.0.0.1", "::ffff:127.0.0.1"},
        {"an IPv4 client to an IPv4-mapped listener", "::ffff:127.0.0.1", "127.0.0.1"},
    };
    for (const auto& forma : formas) {
        SCOPED_TRACE(forma.nombre);
        int puerto = 0;
        const int escucha = escucharEn(forma.escucha, puerto);
        ASSERT_GE(escucha, 0);
        // The next connection, or -1 when none comes in time.
        const auto aceptar = [&] {
            pollfd p{escucha, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(prueba::holgura(std::chrono::seconds(10)).count())) != 1) return -1;
            return ::accept4(escucha, nullptr, nullptr, SOCK_CLOEXEC);
        };

        const int propio = conectarA(forma.destino, puerto);
        ASSERT_GE(propio, 0);
        const int aceptada = aceptar();
        ASSERT_GE(aceptada, 0);
        EXPECT_TRUE(SocketsTCP::otroExtremoDelUsuario(aceptada));
        EXPECT_EQ(SocketsTCP::extremoRemoto(propio), SocketsTCP::Extremo::propio);
        ::close(aceptada);
        ::close(propio);

        // Gone before the server looks: its owner cannot be told.
        const int ida = conectarA(forma.destino, puerto);
        ASSERT_GE(ida, 0);
        ::close(ida);
        const int abandonada = aceptar();
        ASSERT_GE(abandonada, 0);
        EXPECT_FALSE(SocketsTCP::otroExtremoDelUsuario(abandonada));
        ::close(abandonada);

        if (::getuid() == 0) {
            const pid_t ajeno = prueba::lanzarComoOtraCuenta([&] {
                if (conectarA(forma.destino, puerto) < 0) return 1;
                ::pause();
                return 0;
            });
            const int deOtraCuenta = aceptar();
            EXPECT_GE(deOtraCuenta, 0);
            const bool propia = SocketsTCP::otroExtremoDelUsuario(deOtraCuenta);
            const auto dueno = duenoDelOtroExtremo(deOtraCuenta);
            ::kill(ajeno, SIGKILL);
            ::waitpid(ajeno, nullptr, 0);
            ::close(deOtraCuenta);
            EXPECT_FALSE(propia);
            EXPECT_EQ(dueno, std::optional<uid_t>(nadie));
        }
        ::close(escucha);
    }
}

TEST(PuertoLibre, SaltaLosOcupadosYSinNingunoDaElPrimero) {
    const int inicio = 23310;
    std::vector<std::unique_ptr<Escucha>> ocupados;
    for (int p = inicio; p < inicio + 3; ++p) ocupados.push_back(std::make_unique<Escucha>(p));
    ASSERT_TRUE(std::all_of(ocupados.begin(), ocupados.end(), [](const auto& e) { return e->puerto != 0; }));
    EXPECT_GE(SocketsTCP::puertoLibre(inicio), inicio + 3);
    EXPECT_LT(SocketsTCP::puertoLibre(inicio), inicio + 200);
    for (int p = inicio + 3; p < inicio + 200; ++p) ocupados.push_back(std::make_unique<Escucha>(p));
    EXPECT_EQ(SocketsTCP::puertoLibre(inicio), inicio);
    ocupados.clear();
    EXPECT_EQ(SocketsTCP::puertoLibre(inicio), inicio);
    // Never past the last port.
    EXPECT_LE(SocketsTCP::puertoLibre(65500), 65535);
}

}  // namespace
}  // namespace sorvenia
