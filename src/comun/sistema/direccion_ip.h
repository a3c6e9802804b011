#pragma once
// Which network addresses an address chosen by an outsider (a page an agent
// names, an image that page points at) may reach: the public internet only,
// never this computer nor the user's private networks, where local services
// and routers answer without asking who is calling.
//
// Pure and free of shared state, so that the fuzz build can drive the host
// reader with any bytes; nothing here resolves a name.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

struct sockaddr;

namespace sorvenia {

// An IP address. An IPv4 address is held in its IPv4-mapped IPv6 form
// (::ffff:a.b.c.d), so that both families go through one check and a mapped
// IPv6 address is judged as the IPv4 address it is.
struct DireccionIP {
    std::array<std::uint8_t, 16> bytes{};

    static DireccionIP v4(std::uint32_t valor);
    bool esV4() const;
    std::uint32_t comoV4() const;  // only when esV4()
    bool operator==(const DireccionIP&) const = default;
};

// A URL's host as the URL readers and the system resolver take it.
enum class TipoHost {
    direccion,  // it names an address (`direccion`)
    nombre,     // a name: its addresses are only known when connecting
    invalido,   // neither: a number out of range, escapes, blanks, controls
};
struct HostLeido {
    TipoHost tipo = TipoHost::invalido;
    DireccionIP direccion;
};

// Reads a host as it stands in a URL (percent-escapes not decoded):
// - an IPv6 address between brackets (a zone after "%25" or "%" ignored);
// - an IPv4 address in any of the forms the readers accept: one to four
//   dot-separated numbers, each decimal, octal with a leading 0 or hex with
//   0x, the last filling the bytes left ("2130706433", "0x7f.1",
//   "017700000001" and "127.1" are all 127.0.0.1), one trailing dot allowed;
//   a host whose last part is a number but that is no valid address is
//   invalid (the readers refuse it rather than resolve it);
// - "localhost" and any name under it, which always mean this computer
//   (127.0.0.1), whatever the letter case and a trailing dot;
// - any other name of letters, digits, '-', '_' and dots is a name.
HostLeido leerHost(std::string_view host);

// Whether an address is on the public internet. Refused: unspecified and
// "this network" (0.0.0.0/8, ::), loopback (127.0.0.0/8, ::1), private
// (10/8, 172.16/12, 192.168/16, fc00::/7), shared (100.64/10), link-local
// (169.254/16, fe80::/10), multicast (224/4, ff00::/8), broadcast and
// reserved (240/4), and the special-purpose, benchmarking and documentation
// blocks. An IPv6 address is public only within global unicast (2000::/3);
// the NAT64 (64:ff9b::/96) and 6to4 (2002::/16) forms are judged by the IPv4
// address they carry.
bool esDireccionPublica(const DireccionIP& ip);

// A host judged before any connection: an address must be public, a name is
// left to the check of each address it resolves to, an invalid host fails.
bool hostPublico(std::string_view host);

// The address and port of a socket address of family AF_INET or AF_INET6;
// nothing for any other.
std::optional<std::pair<DireccionIP, std::uint16_t>> direccionDeSocket(const sockaddr* direccion, std::size_t largo);

}  // namespace sorvenia
