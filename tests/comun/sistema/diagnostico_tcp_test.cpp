// The kernel's socket diagnostics as the owner checks speak them: the
// request for one socket, and what is read of an answer, including answers
// that are not to be believed.
#include "comun/sistema/diagnostico_tcp.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace sorvenia {
namespace {

using DiagnosticoTCP::Fin;
using DiagnosticoTCP::Ilegible;
using DiagnosticoTCP::Respuesta;

// Copies an object's raw bytes, padding included since the length is sizeof, so kernel structures
// can be spliced into a string exactly as they would arrive from a socket.
template <class T>
std::string bytesDe(const T& valor) {
    return std::string(reinterpret_cast<const char*>(&valor), sizeof valor);
}

// One netlink message: its header, then `cuerpo`, padded as the kernel pads.
std::string mensaje(std::uint16_t tipo, std::uint32_t secuencia, const std::string& cuerpo) {
    nlmsghdr h{};
    // NLMSG_LENGTH adds the 16-byte aligned header to the body's size, so nlmsg_len counts header
    // and body but not the padding added below; a 4-byte body gives 20.
    h.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(cuerpo.size()));
    h.nlmsg_type = tipo;
    h.nlmsg_seq = secuencia;
    std::string m = bytesDe(h) + cuerpo;
    // Rounding the message up to a multiple of 4 is what lets a second message appended after it
    // start where a netlink reader expects, as the case with another request's message first
    // relies on.
    m.resize(NLMSG_ALIGN(m.size()), '\0');
    return m;
}

// A socket's record as the kernel writes it: 127.0.0.1:50000 connected to
// 127.0.0.1:5037, of uid 1000, or the same in an IPv6 socket's words.
std::string registro(bool seis, int estado = 1) {
    // Value-initialised, so every field not set below, such as the timers and queue sizes, reads
    // as zero.
    inet_diag_msg m{};
    m.idiag_family = seis ? AF_INET6 : AF_INET;
    // The default of 1 matches the expected socket's estado; the decoy record of the next sequence
    // uses 2, so picking the wrong message would show in the comparison.
    m.idiag_state = static_cast<std::uint8_t>(estado);
    m.id.idiag_sport = htons(50000);
    m.id.idiag_dport = htons(5037);
    if (seis) {
        in6_addr mapeada{};
        ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapeada);
        // idiag_src and idiag_dst are four 32-bit words each, so 16 bytes fill them whole.
        std::memcpy(m.id.idiag_src, &mapeada, 16);
        std::memcpy(m.id.idiag_dst, &mapeada, 16);
    } else {
        // An IPv4 record uses only the first word, in network order; the other three stay zero.
        m.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
        m.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    }
    // Both values must equal s.uid and s.inodo below, because the whole Socket is compared.
    m.idiag_uid = 1000;
    m.idiag_inode = 4242;
    return bytesDe(m);
}

// An error's body: the negative errno, then the request's header.
std::string error(int e) { return bytesDe(-e) + std::string(sizeof(nlmsghdr), '\0'); }

// Every buffer is read as the answer to sequence 7. The result is a Socket, a Fin holding a
// positive errno (0 for a clean end of listing), or Ilegible. An error body of +5 is Ilegible,
// since only a negative errno counts.
TEST(DiagnosticoTCP, LaRespuestaSeLeeYLoDemasNo) {
    const std::uint32_t n = 7;
    const auto bucle = DireccionIP::v4(0x7f000001);
    SocketsTCP::Socket s;
    s.local = bucle;
    s.puertoLocal = 50000;
    s.remota = bucle;
    s.puertoRemoto = 5037;
    s.estado = 1;
    s.uid = 1000;
    s.inodo = 4242;
    // entero is the one well-formed answer that several cases below truncate or alter.
    const std::string entero = mensaje(SOCK_DIAG_BY_FAMILY, n, registro(false));
    const struct {
        const char* que;
        std::string bytes;
        Respuesta esperada;
    } casos[] = {
        {"an IPv4 socket", entero, s},
        {"an IPv6 socket with IPv4-mapped addresses is the IPv4 socket",
         mensaje(SOCK_DIAG_BY_FAMILY, n, registro(true)), s},
        {"another request's message first", mensaje(SOCK_DIAG_BY_FAMILY, n + 1, registro(false, 2)) + entero, s},
        {"no such socket", mensaje(NLMSG_ERROR, n, error(ENOENT)), Fin{ENOENT}},
        {"refused", mensaje(NLMSG_ERROR, n, error(EACCES)), Fin{EACCES}},
        {"the end of a listing", mensaje(NLMSG_DONE, n, bytesDe(0)), Fin{0}},
        {"the end of a listing that failed", mensaje(NLMSG_DONE, n, bytesDe(-ENOENT)), Fin{ENOENT}},
        {"an error that is no errno", mensaje(NLMSG_ERROR, n, bytesDe(5) + error(0).substr(sizeof(int))), Ilegible{}},
        {"nothing", "", Ilegible{}},
        {"half a header", entero.substr(0, 10), Ilegible{}},
        {"a length past the bytes", entero.substr(0, entero.size() - 4), Ilegible{}},
        {"a length shorter than a header",
         [&] {
             std::string b = entero;
             const std::uint32_t corto = 8;
             // nlmsg_len is the first field of the header; setting it to 8, below the 16-byte
             // header, must make the buffer unreadable rather than a message to skip.
             std::memcpy(b.data(), &corto, sizeof corto);
             return b;
         }(),
         Ilegible{}},
        {"a record cut short", mensaje(SOCK_DIAG_BY_FAMILY, n, registro(false).substr(0, 40)), Ilegible{}},
        {"a record of another family",
         [&] {
             std::string r = registro(false);
             // Byte 0 of inet_diag_msg is idiag_family, so the record keeps its full length but
             // claims AF_UNIX.
             r[0] = static_cast<char>(AF_UNIX);
             return mensaje(SOCK_DIAG_BY_FAMILY, n, r);
         }(),
         Ilegible{}},
        {"only another request's answer", mensaje(SOCK_DIAG_BY_FAMILY, n + 1, registro(false)), Ilegible{}},
    };
    // c.que names the failing case in the message.
    for (const auto& c : casos) EXPECT_EQ(DiagnosticoTCP::leerRespuesta(c.bytes, n), c.esperada) << c.que;
}

// The request names the socket by its own end first; two IPv4 addresses,
// an IPv4-mapped one among them, are asked as IPv4.
TEST(DiagnosticoTCP, LaPeticionNombraElSocketPorSusDosExtremos) {
    // Only the last of the 16 bytes is set. The address is not IPv4-mapped, so the case expects
    // the request to stay AF_INET6.
    DireccionIP uno6;
    uno6.bytes[15] = 1;
    const struct {
        DireccionIP propia, otra;
        int familia;
    } casos[] = {
        {DireccionIP::v4(0x7f000001), DireccionIP::v4(0x7f000002), AF_INET},
        {uno6, uno6, AF_INET6},
    };
    for (const auto& c : casos) {
        // The arguments are the own end, then the other end, then sequence 9, which the header
        // must carry back.
        const std::string bytes = DiagnosticoTCP::peticion(c.propia, 50000, c.otra, 5037, 9);
        // Stopping here on a wrong size keeps the memcpy calls below from reading past the string;
        // the expected size is the 16-byte header plus the 56-byte inet_diag_req_v2, 72 in all.
        ASSERT_EQ(bytes.size(), NLMSG_LENGTH(sizeof(inet_diag_req_v2)));
        nlmsghdr h;
        inet_diag_req_v2 r;
        std::memcpy(&h, bytes.data(), sizeof h);
        // The body begins at NLMSG_HDRLEN, the header size rounded up to 4, which is 16.
        std::memcpy(&r, bytes.data() + NLMSG_HDRLEN, sizeof r);
        EXPECT_EQ(h.nlmsg_len, bytes.size());
        EXPECT_EQ(h.nlmsg_type, SOCK_DIAG_BY_FAMILY);
        // Without NLM_F_DUMP the kernel looks up the single matching socket instead of listing
        // them.
        EXPECT_EQ(h.nlmsg_flags, NLM_F_REQUEST) << "one socket, not a listing";
        EXPECT_EQ(h.nlmsg_seq, 9u);
        EXPECT_EQ(r.sdiag_family, c.familia);
        EXPECT_EQ(r.sdiag_protocol, IPPROTO_TCP);
        EXPECT_EQ(ntohs(r.id.idiag_sport), 50000);
        EXPECT_EQ(ntohs(r.id.idiag_dport), 5037);
        // Only word 0 of each address array is compared for IPv4, turned back to host order to
        // match comoV4().
        if (c.familia == AF_INET) {
            EXPECT_EQ(ntohl(r.id.idiag_src[0]), c.propia.comoV4());
            EXPECT_EQ(ntohl(r.id.idiag_dst[0]), c.otra.comoV4());
        } else {
            // For IPv6 only the source bytes are compared against the own address.
            EXPECT_EQ(std::memcmp(r.id.idiag_src, c.propia.bytes.data(), 16), 0);
        }
    }
}

}  // namespace
}  // namespace sorvenia
