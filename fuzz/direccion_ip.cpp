// A URL's host, as an agent or a page writes it, through the address check.
// Whatever the system's own readers take as an address must be read as that
// same address (a numeric form read as a name would be resolved and reach
// the address unchecked); an address read back from its plain text is the
// same address; localhost names are this computer; and the public verdict
// on a host is the verdict on the address it names.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comun/sistema/direccion_ip.h"

namespace {

using sorvenia::DireccionIP;
using sorvenia::TipoHost;

void comprobar(bool condicion) {
    if (!condicion) __builtin_trap();
}

bool soloDeNombre(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

std::string texto(const DireccionIP& ip) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (ip.esV4()) {
        const std::uint32_t red = htonl(ip.comoV4());
        inet_ntop(AF_INET, &red, buffer, sizeof buffer);
        return buffer;
    }
    inet_ntop(AF_INET6, ip.bytes.data(), buffer, sizeof buffer);
    return "[" + std::string(buffer) + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string host(reinterpret_cast<const char*>(datos), tamano);
    const auto leido = sorvenia::leerHost(host);

    if (host.find('\0') == std::string::npos && soloDeNombre(host)) {
        in_addr v4{};
        if (inet_aton(host.c_str(), &v4) == 1) {
            comprobar(leido.tipo == TipoHost::direccion);
            comprobar(leido.direccion == DireccionIP::v4(ntohl(v4.s_addr)));
        }
    }
    if (host.find('\0') == std::string::npos) {
        DireccionIP v6;
        if (inet_pton(AF_INET6, host.c_str(), v6.bytes.data()) == 1) {
            comprobar(leido.tipo == TipoHost::direccion);
            comprobar(leido.direccion == v6);
        }
    }

    if (leido.tipo == TipoHost::direccion) {
        const auto otra = sorvenia::leerHost(texto(leido.direccion));
        comprobar(otra.tipo == TipoHost::direccion && otra.direccion == leido.direccion);
        comprobar(sorvenia::hostPublico(host) == sorvenia::esDireccionPublica(leido.direccion));
        std::string bajo = host;
        std::transform(bajo.begin(), bajo.end(), bajo.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        if (bajo.find("localhost") != std::string::npos && bajo.find_first_of("[:") == std::string::npos)
            comprobar(leido.direccion == DireccionIP::v4(0x7f000001));
        if (leido.direccion.esV4() && (leido.direccion.comoV4() >> 24) == 127)
            comprobar(!sorvenia::esDireccionPublica(leido.direccion));
    } else {
        comprobar(sorvenia::hostPublico(host) == (leido.tipo == TipoHost::nombre));
    }
    return 0;
}
