// The address check on its own, without connecting anywhere: how a URL's
// host is read in each of the numeric forms the readers accept, and which
// addresses count as public.
#include "comun/sistema/direccion_ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstring>

namespace sorvenia {
namespace {

// The parts go in most significant first, so ip4(127, 0, 0, 1) is 0x7f000001.
DireccionIP ip4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return DireccionIP::v4((std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d);
}

// A text that inet_pton cannot parse fails the test under its own name, instead of quietly
// yielding an address.
DireccionIP ip6(const char* texto) {
    DireccionIP ip;
    EXPECT_EQ(inet_pton(AF_INET6, texto, ip.bytes.data()), 1) << texto;
    return ip;
}

TEST(DireccionIP, LasFormasNumericasSeLeenComoLasLeeElResolutor) {
    const DireccionIP local = ip4(127, 0, 0, 1);
    const struct {
        const char* host;
        DireccionIP direccion;
    } casos[] = {
        {"127.0.0.1", local},
        {"2130706433", local},
        {"0x7f.1", local},
        {"0X7F.0.0.1", local},
        {"0x7f000001", local},
        {"017700000001", local},
        {"0177.0.0.01", local},
        {"127.1", local},
        {"127.0.1", local},
        {"127.0.0.1.", local},
        {"localhost", local},
        {"LocalHost.", local},
        {"api.localhost", local},
        {"0", ip4(0, 0, 0, 0)},
        {"0x", ip4(0, 0, 0, 0)},
        {"1.2.3", ip4(1, 2, 0, 3)},
        {"0x5d.0270.55330", ip4(93, 184, 216, 34)},
        {"4294967295", ip4(255, 255, 255, 255)},
        {"[::1]", ip6("::1")},
        {"::1", ip6("::1")},
        {"[::ffff:127.0.0.1]", local},
        {"[::ffff:7f00:1]", local},
        {"[fe80::1%25eth0]", ip6("fe80::1")},
        {"[2606:4700::1111]", ip6("2606:4700::1111")},
    };
    for (const auto& c : casos) {
        // The kind is checked before the address, so a host read as a name or as invalid fails on
        // that line with its own message.
        const HostLeido h = leerHost(c.host);
        EXPECT_EQ(h.tipo, TipoHost::direccion) << c.host;
        EXPECT_EQ(h.direccion, c.direccion) << c.host;
    }

    // Names, and what no reader takes as a name or an address: a number out
    // of range or with too many parts, an escape, a blank, a broken IPv6.
    for (const char* nombre : {"example.com", "fotos.tienda.example.", "127.0.0.1.example", "0xg.example",
                               "xn--bcher-kva.example", "localhost.example", "mi-localhost"})
        EXPECT_EQ(leerHost(nombre).tipo, TipoHost::nombre) << nombre;
    for (const char* invalido : {"", "4294967296", "256.0.0.1", "1.256.0.1", "1.2.65536", "1.2.3.4.5", "127.0.0.09",
                                 "0x1.0xfffffff", "%31%32%37.0.0.1", "127.0.0.1 ", "a b", "[::1", "[1::2::3]",
                                 "[::ffff:127.0.0.1", "exa\tmple.com", "user@host"})
        EXPECT_EQ(leerHost(invalido).tipo, TipoHost::invalido) << invalido;
}

TEST(DireccionIP, SoloLasPublicasPasan) {
    // This computer, private and shared networks, link-local, multicast,
    // broadcast and reserved blocks, in every form a host may take.
    for (const char* host : {"127.0.0.1",
                             "127.255.255.254",
                             "2130706433",
                             "0x7f.1",
                             "017700000001",
                             "127.1",
                             "[::ffff:127.0.0.1]",
                             "[::1]",
                             "0.0.0.0",
                             "0",
                             "[::]",
                             "localhost",
                             "api.localhost.",
                             "10.0.0.1",
                             "10.255.255.255",
                             "172.16.0.1",
                             "172.31.255.255",
                             "192.168.0.1",
                             "192.168.255.255",
                             "169.254.169.254",
                             "169.254.0.1",
                             "100.64.0.1",
                             "100.127.255.255",
                             "192.0.0.8",
                             "192.0.2.1",
                             "198.18.0.1",
                             "198.51.100.7",
                             "203.0.113.9",
                             "224.0.0.1",
                             "239.255.255.250",
                             "240.0.0.1",
                             "255.255.255.255",
                             "[fc00::1]",
                             "[fd12:3456:789a::1]",
                             "[fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]",
                             "[fe80::1]",
                             "[fe80::1%25eth0]",
                             "[febf:ffff::1]",
                             "[fec0::1]",
                             "[ff02::1]",
                             "[::ffff:10.0.0.1]",
                             "[::ffff:192.168.1.1]",
                             "[::ffff:169.254.169.254]",
                             "[::ffff:0.0.0.0]",
                             "[::127.0.0.1]",
                             "[64:ff9b::7f00:1]",
                             "[64:ff9b::a9fe:a9fe]",
                             "[2002:7f00:1::1]",
                             "[2002:c0a8:101::1]",
                             "[2001::1]",
                             "[2001:db8::1]",
                             "[100::1]",
                             "4294967296",
                             "%31%32%37.0.0.1"})
        EXPECT_FALSE(hostPublico(host)) << host;

    // Public addresses, their mapped and translated forms, and the edges of
    // the refused blocks; a name is left to the check of its addresses.
    for (const char* host : {"93.184.216.34",
                             "1.1.1.1",
                             "8.8.8.8",
                             "9.255.255.255",
                             "11.0.0.0",
                             "100.63.255.255",
                             "100.128.0.1",
                             "126.255.255.255",
                             "128.0.0.1",
                             "169.253.255.255",
                             "169.255.0.1",
                             "172.15.255.255",
                             "172.32.0.1",
                             "192.167.255.255",
                             "192.169.0.1",
                             "223.255.255.255",
                             "0x5d.0270.55330",
                             "[2606:4700::1111]",
                             "2606:4700::1111",
                             "[2a00:1450:4001::200e]",
                             "[2001:4860:4860::8888]",
                             "[::ffff:93.184.216.34]",
                             "[64:ff9b::5db8:d822]",
                             "[2002:5db8:d822::1]",
                             "example.com",
                             "fotos.example."})
        EXPECT_TRUE(hostPublico(host)) << host;

    // Directly on addresses: fc00::/7 and fe80::/10 end where they end.
    EXPECT_FALSE(esDireccionPublica(ip6("fdff::1")));
    // fe80::/10 runs from fe80 to febf, so febf::1 is still inside it.
    EXPECT_FALSE(esDireccionPublica(ip6("febf::1")));
    // ffff::1 is in the multicast block ff00::/8.
    EXPECT_FALSE(esDireccionPublica(ip6("ffff::1")));
    EXPECT_FALSE(esDireccionPublica(ip6("::ffff:100.64.0.0")));
    EXPECT_TRUE(esDireccionPublica(ip6("2606:4700::1111")));
    EXPECT_TRUE(esDireccionPublica(ip4(93, 184, 216, 34)));
}

// The result is an optional pair of address and port, the port back in host order.
TEST(DireccionIP, DireccionDeUnSocket) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(8080);
    // The fields are filled in network order as the kernel fills them, so getting 8080 back checks
    // the byte swap.
    v4.sin_addr.s_addr = htonl(0x7f000001);
    const auto a = direccionDeSocket(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->first, ip4(127, 0, 0, 1));
    EXPECT_EQ(a->second, 8080);

    // A mapped IPv6 peer is the IPv4 address it carries.
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(443);
    ASSERT_EQ(inet_pton(AF_INET6, "::ffff:10.0.0.1", &v6.sin6_addr), 1);
    const auto b = direccionDeSocket(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
    ASSERT_TRUE(b);
    // The mapped peer must come back as IPv4, so it equals ip4(10, 0, 0, 1) and is judged private
    // like 10.0.0.1.
    EXPECT_TRUE(b->first.esV4());
    EXPECT_EQ(b->first, ip4(10, 0, 0, 1));
    EXPECT_EQ(b->second, 443);
    EXPECT_FALSE(esDireccionPublica(b->first));

    // Too short for its family, or another family: nothing.
    EXPECT_FALSE(direccionDeSocket(reinterpret_cast<const sockaddr*>(&v6), sizeof v4));
    // sockaddr_storage is large enough for any family, so this case is refused for its family
    // alone and not for its length.
    sockaddr_storage otra{};
    otra.ss_family = AF_UNIX;
    EXPECT_FALSE(direccionDeSocket(reinterpret_cast<const sockaddr*>(&otra), sizeof otra));
    // A null pointer with length 0 gives nothing as well.
    EXPECT_FALSE(direccionDeSocket(nullptr, 0));
}

}  // namespace
}  // namespace sorvenia
