#include "comun/sistema/direccion_ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comun/texto.h"

namespace sorvenia {
namespace {

struct Bloque {
    std::uint32_t red;
    int prefijo;
};

constexpr std::uint32_t v4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// The IPv4 blocks no outsider's address may reach: this computer, the
// private and shared networks, link-local, multicast, broadcast, and the
// blocks set aside for protocols, benchmarks, documentation and the future.
constexpr Bloque bloquesV4[] = {
    {v4(0, 0, 0, 0), 8},      {v4(10, 0, 0, 0), 8},     {v4(100, 64, 0, 0), 10}, {v4(127, 0, 0, 0), 8},
    {v4(169, 254, 0, 0), 16}, {v4(172, 16, 0, 0), 12},  {v4(192, 0, 0, 0), 24},  {v4(192, 0, 2, 0), 24},
    {v4(192, 88, 99, 0), 24}, {v4(192, 168, 0, 0), 16}, {v4(198, 18, 0, 0), 15}, {v4(198, 51, 100, 0), 24},
    {v4(203, 0, 113, 0), 24}, {v4(224, 0, 0, 0), 4},    {v4(240, 0, 0, 0), 4},
};

bool enBloque(std::uint32_t ip, const Bloque& b) {
    const std::uint32_t mascara = b.prefijo == 0 ? 0 : ~std::uint32_t{0} << (32 - b.prefijo);
    return (ip & mascara) == b.red;
}

bool v4Publica(std::uint32_t ip) {
    return std::none_of(std::begin(bloquesV4), std::end(bloquesV4), [ip](const Bloque& b) { return enBloque(ip, b); });
}

std::uint32_t v4De(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::vector<std::string_view> partes(std::string_view t) {
    std::vector<std::string_view> lista;
    std::size_t desde = 0;
    for (;;) {
        const std::size_t punto = t.find('.', desde);
        if (punto == std::string_view::npos) {
            lista.push_back(t.substr(desde));
            return lista;
        }
        lista.push_back(t.substr(desde, punto - desde));
        desde = punto + 1;
    }
}

// One number of an IPv4 host: decimal, octal after a leading 0, hex after
// 0x ("0x" alone is zero). Values past 2^32 are kept just above it, which
// is out of range for any part.
std::optional<std::uint64_t> numeroV4(std::string_view t) {
    if (t.empty()) return std::nullopt;
    unsigned base = 10;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (t.size() >= 2 && t[0] == '0') {
        base = 8;
        t.remove_prefix(1);
    }
    std::uint64_t valor = 0;
    for (const char c : t) {
        const int hex = valorHex(c);
        if (hex < 0 || unsigned(hex) >= base) return std::nullopt;
        const auto cifra = unsigned(hex);
        valor = std::min<std::uint64_t>(valor * base + cifra, std::uint64_t{1} << 33);
    }
    return valor;
}

// The parts of a dotted host, one trailing empty part dropped.
std::vector<std::string_view> partesSinPuntoFinal(std::string_view host) {
    auto lista = partes(host);
    if (lista.size() > 1 && lista.back().empty()) lista.pop_back();
    return lista;
}

// Whether the host's last part is a number, which makes the readers take
// the whole host as an IPv4 address or refuse it.
bool acabaEnNumero(std::string_view host) {
    const auto lista = partesSinPuntoFinal(host);
    const std::string_view ultima = lista.back();
    if (!ultima.empty() && std::all_of(ultima.begin(), ultima.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return numeroV4(ultima).has_value();
}

std::optional<std::uint32_t> leerV4(std::string_view host) {
    const auto lista = partesSinPuntoFinal(host);
    if (lista.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numeros;
    for (const auto parte : lista) {
        const auto n = numeroV4(parte);
        if (!n) return std::nullopt;
        numeros.push_back(*n);
    }
    std::uint64_t ip = 0;
    for (std::size_t i = 0; i + 1 < numeros.size(); ++i) {
        if (numeros[i] > 255) return std::nullopt;
        ip |= numeros[i] << (8 * (3 - i));
    }
    const std::uint64_t ultimo = numeros.back();
    if (ultimo >= (std::uint64_t{1} << (8 * (5 - numeros.size())))) return std::nullopt;
    return static_cast<std::uint32_t>(ip + ultimo);
}

std::optional<DireccionIP> leerV6(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // A zone ("%25eth0", or "%eth0" once decoded) only picks the interface.
    host = host.substr(0, host.find('%'));
    if (host.empty() || host.size() > 45) return std::nullopt;
    const std::string texto(host);
    DireccionIP ip;
    if (inet_pton(AF_INET6, texto.c_str(), ip.bytes.data()) != 1) return std::nullopt;
    return ip;
}

bool caracterDeNombre(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes past ASCII are an international name's letters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || u >= 0x80;
}

// "localhost" and every name under it mean this computer, whatever a
// resolver answers for them.
bool esLocalhost(std::string_view host) {
    std::string nombre = enMinusculas(host);
    if (!nombre.empty() && nombre.back() == '.') nombre.pop_back();
    return nombre == "localhost" || nombre.ends_with(".localhost");
}

}  // namespace

DireccionIP DireccionIP::v4(std::uint32_t valor) {
    DireccionIP ip;
    ip.bytes[10] = 0xff;
    ip.bytes[11] = 0xff;
    ip.bytes[12] = static_cast<std::uint8_t>(valor >> 24);
    ip.bytes[13] = static_cast<std::uint8_t>(valor >> 16);
    ip.bytes[14] = static_cast<std::uint8_t>(valor >> 8);
    ip.bytes[15] = static_cast<std::uint8_t>(valor);
    return ip;
}

bool DireccionIP::esV4() const {
    return std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) && bytes[10] == 0xff &&
           bytes[11] == 0xff;
}

std::uint32_t DireccionIP::comoV4() const { return v4De(bytes.data() + 12); }

HostLeido leerHost(std::string_view host) {
    if (host.empty()) return {};
    if (host.front() == '[' || host.find(':') != std::string_view::npos) {
        if (const auto ip = leerV6(host)) return {TipoHost::direccion, *ip};
        return {};
    }
    if (!std::all_of(host.begin(), host.end(), caracterDeNombre)) return {};
    if (acabaEnNumero(host)) {
        if (const auto ip = leerV4(host)) return {TipoHost::direccion, DireccionIP::v4(*ip)};
        return {};
    }
    if (esLocalhost(host)) return {TipoHost::direccion, DireccionIP::v4(v4(127, 0, 0, 1))};
    return {TipoHost::nombre, {}};
}

bool esDireccionPublica(const DireccionIP& ip) {
    if (ip.esV4()) return v4Publica(ip.comoV4());
    const auto& b = ip.bytes;
    // NAT64 (64:ff9b::/96) reaches the IPv4 address in its last bytes.
    constexpr std::uint8_t nat64[12] = {0x00, 0x64, 0xff, 0x9b};
    if (std::equal(b.begin(), b.begin() + 12, std::begin(nat64))) return v4Publica(v4De(b.data() + 12));
    // 6to4 (2002::/16) carries an IPv4 address right after its prefix.
    if (b[0] == 0x20 && b[1] == 0x02) return v4Publica(v4De(b.data() + 2));
    // Outside global unicast (2000::/3) lie the unspecified and loopback
    // addresses, the compatible and translated forms, unique-local,
    // link-local, site-local and multicast.
    if ((b[0] & 0xe0) != 0x20) return false;
    // 2001::/23: special-purpose (Teredo among them); 2001:db8::/32 and
    // 3fff::/20: documentation.
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] < 0x02) return false;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;
    if (b[0] == 0x3f && b[1] == 0xff && (b[2] & 0xf0) == 0) return false;
    return true;
}

bool hostPublico(std::string_view host) {
    const HostLeido leido = leerHost(host);
    if (leido.tipo == TipoHost::direccion) return esDireccionPublica(leido.direccion);
    return leido.tipo == TipoHost::nombre;
}

std::optional<std::pair<DireccionIP, std::uint16_t>> direccionDeSocket(const sockaddr* direccion, std::size_t largo) {
    if (!direccion) return std::nullopt;
    sockaddr_storage copia{};
    std::memcpy(&copia, direccion, std::min(largo, sizeof copia));
    if (copia.ss_family == AF_INET && largo >= sizeof(sockaddr_in)) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&copia);
        return std::pair{DireccionIP::v4(ntohl(a->sin_addr.s_addr)), ntohs(a->sin_port)};
    }
    if (copia.ss_family == AF_INET6 && largo >= sizeof(sockaddr_in6)) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&copia);
        DireccionIP ip;
        std::memcpy(ip.bytes.data(), &a->sin6_addr, ip.bytes.size());
        return std::pair{ip, ntohs(a->sin6_port)};
    }
    return std::nullopt;
}

}  // namespace sorvenia
