#include "comun/sistema/diagnostico_tcp.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace sorvenia::DiagnosticoTCP {
namespace {

using SocketsTCP::Socket;

// The request as the kernel reads it: a netlink header, then the lookup.
struct Mensaje {
    nlmsghdr cabecera;
    inet_diag_req_v2 pedido;
};
static_assert(sizeof(Mensaje) == NLMSG_LENGTH(sizeof(inet_diag_req_v2)));

std::string comoBytes(const Mensaje& m) { return std::string(reinterpret_cast<const char*>(&m), sizeof m); }

Mensaje mensaje(std::uint16_t banderas, std::uint32_t secuencia) {
    Mensaje m{};
    m.cabecera.nlmsg_len = sizeof m;
    m.cabecera.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    m.cabecera.nlmsg_flags = banderas;
    m.cabecera.nlmsg_seq = secuencia;
    m.pedido.sdiag_family = AF_INET;
    m.pedido.sdiag_protocol = IPPROTO_TCP;
    m.pedido.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    m.pedido.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return m;
}

// An address into the kernel's four words: the IPv4 one in the first.
void ponerDireccion(const DireccionIP& ip, bool v4, __be32 (&palabras)[4]) {
    if (v4) {
        palabras[0] = htonl(ip.comoV4());
        return;
    }
    std::memcpy(palabras, ip.bytes.data(), ip.bytes.size());
}

DireccionIP leerDireccion(const __be32 (&palabras)[4], bool v4) {
    if (v4) return DireccionIP::v4(ntohl(palabras[0]));
    DireccionIP ip;
    std::memcpy(ip.bytes.data(), palabras, ip.bytes.size());
    return ip;
}

// A value of type T at `desde`, copied out: netlink's bytes keep no
// alignment a reference could rely on.
template <class T>
T leer(std::string_view bytes, std::size_t desde) {
    T valor;
    std::memcpy(&valor, bytes.data() + desde, sizeof valor);
    return valor;
}

std::optional<Respuesta> leerMensaje(std::string_view cuerpo, std::uint16_t tipo) {
    if (tipo == SOCK_DIAG_BY_FAMILY) {
        if (cuerpo.size() < sizeof(inet_diag_msg)) return Ilegible{};
        const auto m = leer<inet_diag_msg>(cuerpo, 0);
        if (m.idiag_family != AF_INET && m.idiag_family != AF_INET6) return Ilegible{};
        const bool v4 = m.idiag_family == AF_INET;
        Socket s;
        s.local = leerDireccion(m.id.idiag_src, v4);
        s.puertoLocal = ntohs(m.id.idiag_sport);
        s.remota = leerDireccion(m.id.idiag_dst, v4);
        s.puertoRemoto = ntohs(m.id.idiag_dport);
        s.estado = m.idiag_state;
        s.uid = m.idiag_uid;
        s.inodo = m.idiag_inode;
        return s;
    }
    // An error (or an acknowledgement, error 0) carries the negative errno
    // first; the end of a listing may carry one too.
    if (tipo != NLMSG_ERROR && tipo != NLMSG_DONE) return std::nullopt;
    if (cuerpo.size() < sizeof(int)) return tipo == NLMSG_DONE ? Respuesta{Fin{}} : Respuesta{Ilegible{}};
    const int negativo = leer<int>(cuerpo, 0);
    if (negativo > 0 || negativo == std::numeric_limits<int>::min()) return Ilegible{};
    return Fin{-negativo};
}

// What the kernel answers `pedido` on a netlink socket of its own, taken
// only from the kernel. The kernel answers while it takes the request, so
// the answer is there once sending returns: nothing waits.
Respuesta preguntar(const std::string& pedido, std::uint32_t secuencia, bool& sinNetlink) {
    sinNetlink = false;
    const int s = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (s < 0) {
        sinNetlink = errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT;
        return Ilegible{};
    }
    sockaddr_nl nucleo{};
    nucleo.nl_family = AF_NETLINK;
    Respuesta r = Ilegible{};
    if (::sendto(s, pedido.data(), pedido.size(), 0, reinterpret_cast<const sockaddr*>(&nucleo), sizeof nucleo) ==
        static_cast<ssize_t>(pedido.size())) {
        char bloque[8192];
        sockaddr_nl de{};
        socklen_t largo = sizeof de;
        const ssize_t n =
            ::recvfrom(s, bloque, sizeof bloque, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&de), &largo);
        if (n > 0 && static_cast<std::size_t>(n) <= sizeof bloque && de.nl_pid == 0)
            r = leerRespuesta(std::string_view(bloque, static_cast<std::size_t>(n)), secuencia);
    }
    ::close(s);
    return r;
}

std::uint32_t siguienteSecuencia() {
    static std::atomic<std::uint32_t> numero{0};
    return ++numero;
}

// Whether this kernel answers TCP diagnostics, asked once it matters (a
// lookup found nothing) and kept once known: a kernel module that was
// there stays there.
enum class Hay : int { sinSaber, si, no };
std::atomic<Hay> hay{Hay::sinSaber};

Hay hayDiagnostico() {
    const Hay sabido = hay.load();
    if (sabido != Hay::sinSaber) return sabido;
    const std::uint32_t secuencia = siguienteSecuencia();
    bool sinNetlink = false;
    const Respuesta r = preguntar(sondeo(secuencia), secuencia, sinNetlink);
    Hay visto = sinNetlink ? Hay::no : Hay::sinSaber;
    if (const auto* fin = std::get_if<Fin>(&r)) {
        if (fin->error == 0) visto = Hay::si;
        if (fin->error == ENOENT) visto = Hay::no;
    }
    if (std::holds_alternative<Socket>(r)) visto = Hay::si;
    if (visto != Hay::sinSaber) hay.store(visto);
    return visto;
}

}  // namespace

std::string peticion(const DireccionIP& propia, int puertoPropio, const DireccionIP& otra, int puertoOtro,
                     std::uint32_t secuencia) {
    Mensaje m = mensaje(NLM_F_REQUEST, secuencia);
    const bool v4 = propia.esV4() && otra.esV4();
    m.pedido.sdiag_family = v4 ? AF_INET : AF_INET6;
    m.pedido.idiag_states = ~0u;
    m.pedido.id.idiag_sport = htons(static_cast<std::uint16_t>(puertoPropio));
    m.pedido.id.idiag_dport = htons(static_cast<std::uint16_t>(puertoOtro));
    ponerDireccion(propia, v4, m.pedido.id.idiag_src);
    ponerDireccion(otra, v4, m.pedido.id.idiag_dst);
    return comoBytes(m);
}

std::string sondeo(std::uint32_t secuencia) { return comoBytes(mensaje(NLM_F_REQUEST | NLM_F_DUMP, secuencia)); }

Respuesta leerRespuesta(std::string_view bytes, std::uint32_t secuencia) {
    while (bytes.size() >= sizeof(nlmsghdr)) {
        const auto cabecera = leer<nlmsghdr>(bytes, 0);
        if (cabecera.nlmsg_len < sizeof(nlmsghdr) || cabecera.nlmsg_len > bytes.size()) return Ilegible{};
        if (cabecera.nlmsg_seq == secuencia) {
            const std::string_view cuerpo = bytes.substr(NLMSG_HDRLEN, cabecera.nlmsg_len - NLMSG_HDRLEN);
            if (auto r = leerMensaje(cuerpo, cabecera.nlmsg_type)) return *r;
        }
        bytes.remove_prefix(std::min<std::size_t>(NLMSG_ALIGN(cabecera.nlmsg_len), bytes.size()));
    }
    return Ilegible{};
}

Busqueda buscar(const DireccionIP& propia, int puertoPropio, const DireccionIP& otra, int puertoOtro) {
    using Estado = Busqueda::Estado;
    const std::uint32_t secuencia = siguienteSecuencia();
    bool sinNetlink = false;
    const Respuesta r = preguntar(peticion(propia, puertoPropio, otra, puertoOtro, secuencia), secuencia, sinNetlink);
    if (sinNetlink) return {Estado::sinDiagnostico, {}};
    if (const auto* s = std::get_if<Socket>(&r)) {
        hay.store(Hay::si);
        // Where no connected socket has these ends, the kernel's lookup
        // falls back to a listener on the first one: that is not the
        // socket asked for.
        if (s->estado == SocketsTCP::estadoEscucha || s->local != propia || s->puertoLocal != puertoPropio ||
            s->remota != otra || s->puertoRemoto != puertoOtro)
            return {Estado::noEsta, {}};
        return {Estado::encontrado, *s};
    }
    const auto* fin = std::get_if<Fin>(&r);
    if (!fin || fin->error != ENOENT) return {Estado::fallida, {}};
    switch (hayDiagnostico()) {
        case Hay::si: return {Estado::noEsta, {}};
        case Hay::no: return {Estado::sinDiagnostico, {}};
        case Hay::sinSaber: break;
    }
    return {Estado::fallida, {}};
}

}  // namespace sorvenia::DiagnosticoTCP
