#include "medios/puerto_libre.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sorvenia {
namespace {

// Whether a socket can bind the port on the loopback address of one family
// now. A computer without IPv6 counts as free for it.
bool seLibreEn(int puerto, bool seis) {
    const int s = ::socket(seis ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return seis && errno == EAFNOSUPPORT;
    bool libre = false;
    if (seis) {
        int si = 1;
        ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &si, sizeof si);
        sockaddr_in6 d{};
        d.sin6_family = AF_INET6;
        d.sin6_port = htons(static_cast<std::uint16_t>(puerto));
        d.sin6_addr = in6addr_loopback;
        libre = ::bind(s, reinterpret_cast<const sockaddr*>(&d), sizeof d) == 0 || errno == EADDRNOTAVAIL;
    } else {
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_port = htons(static_cast<std::uint16_t>(puerto));
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        libre = ::bind(s, reinterpret_cast<const sockaddr*>(&d), sizeof d) == 0;
    }
    ::close(s);
    return libre;
}

}  // namespace

int VideoEnDirecto::puertoLibre(int desde) {
    for (int puerto = desde; puerto < desde + 200 && puerto <= 65535; ++puerto)
        if (puerto > 0 && seLibreEn(puerto, false) && seLibreEn(puerto, true)) return puerto;
    return desde;
}

}  // namespace sorvenia
