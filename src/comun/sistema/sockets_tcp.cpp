#include "comun/sistema/sockets_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "comun/sistema/diagnostico_tcp.h"
#include "comun/sistema/leer_fichero.h"
#include "comun/sistema/procesos.h"

namespace sorvenia::SocketsTCP {
namespace {

namespace fs = std::filesystem;

// The next blank-separated word of `resto`, which moves past it.
std::string_view palabra(std::string_view& resto) {
    // When only blanks are left, resto is emptied and an empty word comes back, so every field
    // after the end of a short line reads as empty and fails to parse.
    const auto inicio = resto.find_first_not_of(" \t");
    if (inicio == std::string_view::npos) {
        resto = {};
        return {};
    }
    resto.remove_prefix(inicio);
    const auto fin = std::min(resto.find_first_of(" \t"), resto.size());
    const auto p = resto.substr(0, fin);
    resto.remove_prefix(fin);
    return p;
}

// Whether the whole of a non-empty text is one number in base `base`. Trailing characters fail,
// and so does a value too large for N. from_chars takes no "+" and no "0x", so the table's hex
// must be bare digits.
template <typename N>
bool numero(std::string_view texto, N& valor, int base) {
    if (texto.empty()) return false;
    const auto [p, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor, base);
    return ec == std::errc() && p == texto.data() + texto.size();
}

// The kernel prints each 32-bit word of an address as the hex of the value
// in the machine's own byte order, so the word's bytes in memory are the
// address's bytes in network order.
bool direccion(std::string_view texto, bool v6, DireccionIP& ip) {
    const std::size_t palabras = v6 ? 4 : 1;
    // The length must be exact: 8 hex digits for IPv4 and 32 for IPv6.
    if (texto.size() != palabras * 8) return false;
    std::uint8_t bytes[16] = {};
    for (std::size_t i = 0; i < palabras; ++i) {
        std::uint32_t w = 0;
        if (!numero(texto.substr(i * 8, 8), w, 16)) return false;
        std::memcpy(bytes + i * 4, &w, 4);
    }
    // Example: "0100007F" is the word 0x0100007F, whose bytes in memory on a little-endian machine
    // are 7F 00 00 01, that is 127.0.0.1. ntohl turns those network-order bytes into the
    // host-order value that v4 takes, 0x7F000001.
    if (!v6) {
        std::uint32_t red = 0;
        std::memcpy(&red, bytes, 4);
        ip = DireccionIP::v4(ntohl(red));
        return true;
    }
    std::copy(std::begin(bytes), std::end(bytes), ip.bytes.begin());
    return true;
}

bool extremo(std::string_view texto, bool v6, DireccionIP& ip, int& puerto) {
    const auto dos = texto.find(':');
    if (dos == std::string_view::npos || !direccion(texto.substr(0, dos), v6, ip)) return false;
    // A signed int accepts a leading "-" from from_chars, so the range check is what turns away a
    // negative port. For example, "1F90" gives 8080.
    return numero(texto.substr(dos + 1), puerto, 16) && puerto >= 0 && puerto <= 65535;
}

std::optional<Socket> fila(std::string_view linea, bool v6) {
    std::string_view resto = linea;
    const auto numeroFila = palabra(resto);
    // A row starts with its number and a colon, as "0:". The table's column header starts with
    // "sl" and is dropped here.
    if (numeroFila.size() < 2 || numeroFila.back() != ':') return std::nullopt;
    Socket s;
    const auto local = palabra(resto);
    const auto remota = palabra(resto);
    const auto estado = palabra(resto);
    if (!extremo(local, v6, s.local, s.puertoLocal) || !extremo(remota, v6, s.remota, s.puertoRemoto) ||
        !numero(estado, s.estado, 16))
        return std::nullopt;
    palabra(resto);  // tx_queue:rx_queue
    palabra(resto);  // tr:tm->when
    palabra(resto);  // retrnsmt
    // The uid is the eighth word and the inode the tenth, both decimal, while the addresses, ports
    // and state before them are hex.
    const auto uid = palabra(resto);
    palabra(resto);  // timeout
    const auto inodo = palabra(resto);
    if (!numero(uid, s.uid, 10) || !numero(inodo, s.inodo, 10)) return std::nullopt;
    return s;
}

// An unreadable table reads as empty text, and so as no rows rather than an error.
std::string leerTodo(const char* ruta) { return leerFichero(ruta).value_or(""); }

// Whether the socket found at the other end of a connection is held by a
// process of this process's effective user.
bool delUsuario(const Socket& s) { return s.inodo != 0 && s.uid == ::geteuid(); }

// The default address, on which direccionBucle builds ::1 by setting its last byte, is the IPv6
// wildcard; v4(0) is 0.0.0.0.
bool esComodin(const DireccionIP& ip) {
    static const DireccionIP cero{};
    return ip == cero || ip == DireccionIP::v4(0);
}

// Whether a socket can bind the port on the loopback address of one family
// now. A computer without IPv6 counts as free for it.
bool seLibreEn(int puerto, bool seis) {
    const int s = ::socket(seis ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only an IPv6 socket refused because the family is unsupported counts as free; any other
    // failure to create the socket counts as taken.
    if (s < 0) return seis && errno == EAFNOSUPPORT;
    bool libre = false;
    if (seis) {
        int si = 1;
        ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &si, sizeof si);
        sockaddr_in6 d{};
        d.sin6_family = AF_INET6;
        d.sin6_port = htons(static_cast<std::uint16_t>(puerto));
        d.sin6_addr = in6addr_loopback;
        // EADDRNOTAVAIL means ::1 is not configured here, which counts as free, like a missing
        // IPv6 family.
        libre = ::bind(s, reinterpret_cast<const sockaddr*>(&d), sizeof d) == 0 || errno == EADDRNOTAVAIL;
    } else {
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_port = htons(static_cast<std::uint16_t>(puerto));
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        libre = ::bind(s, reinterpret_cast<const sockaddr*>(&d), sizeof d) == 0;
    }
    ::close(s);
    // The socket is closed before returning, so the port is only probed, never held.
    return libre;
}

}  // namespace

std::vector<Socket> leerTabla(std::string_view texto, bool v6) {
    std::vector<Socket> filas;
    while (!texto.empty()) {
        // A last line without '\n' is still read as a row, and the min keeps the removal within
        // the text.
        const auto fin = std::min(texto.find('\n'), texto.size());
        if (auto s = fila(texto.substr(0, fin), v6)) filas.push_back(*s);
        texto.remove_prefix(std::min(fin + 1, texto.size()));
    }
    return filas;
}

std::vector<Socket> todos() {
    // IPv4 rows come first and IPv6 rows after them, so a caller that takes the first match gets
    // an IPv4 one when both exist.
    auto filas = leerTabla(leerTodo("/proc/net/tcp"), false);
    auto seis = leerTabla(leerTodo("/proc/net/tcp6"), true);
    filas.insert(filas.end(), seis.begin(), seis.end());
    return filas;
}

bool escuchaCubre(const DireccionIP& local, const DireccionIP& destino) {
    if (local == destino) return true;
    if (!esComodin(local)) return false;
    // 0.0.0.0 takes IPv4 only; :: takes IPv6 and, dual-stack, IPv4 too.
    return local.esV4() ? destino.esV4() : true;
}

std::vector<uid_t> duenosDeEscucha(int puerto, bool v6) {
    const DireccionIP destino = direccionBucle(v6);
    std::vector<uid_t> duenos;
    // One uid is pushed per listener, so two listeners of one user give that uid twice.
    for (const auto& s : todos())
        if (s.estado == estadoEscucha && s.puertoLocal == puerto && escuchaCubre(s.local, destino))
            duenos.push_back(s.uid);
    return duenos;
}

bool escuchaPropia(int puerto) {
    const auto duenos = duenosDeEscucha(puerto);
    const uid_t yo = ::getuid();
    // No listener gives false, and a single listener of another user makes the port not ours.
    // Listeners are compared with the real user id, not the effective one.
    return !duenos.empty() && std::all_of(duenos.begin(), duenos.end(), [yo](uid_t u) { return u == yo; });
}

std::optional<Extremos> extremosDe(int descriptor) {
    sockaddr_storage propia{};
    sockaddr_storage otra{};
    socklen_t largoPropia = sizeof propia;
    socklen_t largoOtra = sizeof otra;
    // A socket that is not connected fails getpeername, and either failure gives nothing.
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&propia), &largoPropia) != 0 ||
        ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&otra), &largoOtra) != 0)
        return std::nullopt;
    const auto local = direccionDeSocket(reinterpret_cast<const sockaddr*>(&propia), largoPropia);
    const auto remota = direccionDeSocket(reinterpret_cast<const sockaddr*>(&otra), largoOtra);
    if (!local || !remota) return std::nullopt;
    return Extremos{local->first, local->second, remota->first, remota->second};
}

std::optional<Socket> socketDelPar(const DireccionIP& local, int puertoLocal, const DireccionIP& remota,
                                   int puertoRemoto) {
    using Estado = DiagnosticoTCP::Busqueda::Estado;
    // The peer's socket has our remote end as its local one, so the two ends are passed swapped.
    const auto busqueda = DiagnosticoTCP::buscar(remota, puertoRemoto, local, puertoLocal);
    if (busqueda.estado == Estado::encontrado) return busqueda.socket;
    // Any other answer from the diagnostics, such as a peer looked for and not found, is final.
    // The tables are read only when the kernel has no diagnostics at all.
    if (busqueda.estado != Estado::sinDiagnostico) return std::nullopt;
    // Only a kernel without TCP socket diagnostics at all gets here, and
    // then for every lookup: its tables are the one place left that tells,
    // so that the local servers and their clients still work there, at the
    // cost of reading every socket of the computer each time (milliseconds,
    // tens of them while another account holds thousands).
    for (const auto& s : todos())
        if (s.estado != estadoEscucha && s.local == remota && s.puertoLocal == puertoRemoto && s.remota == local &&
            s.puertoRemoto == puertoLocal)
            return s;
    return std::nullopt;
}

std::optional<uid_t> duenoDelPar(const DireccionIP& local, int puertoLocal, const DireccionIP& remota,
                                 int puertoRemoto) {
    const auto s = socketDelPar(local, puertoLocal, remota, puertoRemoto);
    if (!s) return std::nullopt;
    return s->uid;
}

// A one-element span runs the same two steps, so a single check also reads the tables when the
// kernel has no diagnostics.
bool otroExtremoDelUsuario(int descriptor) { return otrosExtremosDelUsuario({&descriptor, 1}).front(); }

std::optional<bool> otroExtremoDelUsuarioAlPunto(int descriptor) {
    const auto e = extremosDe(descriptor);
    // A descriptor without two ends is answered false at once, not left for the tables.
    if (!e) return false;
    using Estado = DiagnosticoTCP::Busqueda::Estado;
    const auto busqueda = DiagnosticoTCP::buscar(e->remota, e->puertoRemoto, e->local, e->puertoLocal);
    // Nothing here means the kernel has no diagnostics, which is what sends a descriptor on to the
    // table pass of otrosExtremosDelUsuario.
    if (busqueda.estado == Estado::sinDiagnostico) return std::nullopt;
    return busqueda.estado == Estado::encontrado && delUsuario(busqueda.socket);
}

// Each connection's peer is looked for in one pass over the rows, by the
// ports of its two ends first.
std::vector<bool> otrosExtremosDelUsuario(std::span<const int> descriptores) {
    std::vector<bool> veredictos(descriptores.size(), false);
    // The key is the (remote port, local port) of our end, which is the (local port, remote port)
    // of the peer's row. A multimap is used because several connections can share a port pair with
    // different addresses.
    std::multimap<std::pair<int, int>, std::pair<std::size_t, Extremos>> pendientes;
    for (std::size_t i = 0; i < descriptores.size(); ++i) {
        // Descriptors answered here, and those without two ends, never enter pendientes; the
        // latter keep false.
        if (const auto alPunto = otroExtremoDelUsuarioAlPunto(descriptores[i])) {
            veredictos[i] = *alPunto;
        } else if (const auto e = extremosDe(descriptores[i])) {
            pendientes.emplace(std::pair(e->puertoRemoto, e->puertoLocal), std::pair(i, *e));
        }
    }
    // When the diagnostics answered every descriptor, the tables are not read.
    if (pendientes.empty()) return veredictos;
    for (const auto& s : todos()) {
        if (s.estado == estadoEscucha) continue;
        const auto [desde, hasta] = pendientes.equal_range({s.puertoLocal, s.puertoRemoto});
        for (auto p = desde; p != hasta; ++p) {
            const auto& [indice, e] = p->second;
            // A connection whose peer is in no row stays false.
            if (s.local == e.remota && s.remota == e.local) veredictos[indice] = delUsuario(s);
        }
    }
    return veredictos;
}

bool esBucle(const DireccionIP& ip) {
    // Any 127.x.y.z counts as loopback in IPv4, and in IPv6 only an address equal to ::1 does.
    if (ip.esV4()) return (ip.comoV4() >> 24) == 127;
    return ip == direccionBucle(true);
}

Extremo extremoRemoto(const DireccionIP& local, int puertoLocal, const DireccionIP& remota, int puertoRemoto) {
    const auto dueno = duenoDelPar(local, puertoLocal, remota, puertoRemoto);
    // When no owner can be found, a loopback end is still on this computer, so it counts as
    // another account's; any other end counts as off this computer.
    if (!dueno) return esBucle(remota) ? Extremo::ajeno : Extremo::fuera;
    // The owner is compared with the real user id.
    return *dueno == ::getuid() ? Extremo::propio : Extremo::ajeno;
}

Extremo extremoRemoto(int descriptor) {
    const auto e = extremosDe(descriptor);
    // A descriptor without two ends counts as another account's.
    if (!e) return Extremo::ajeno;
    return extremoRemoto(e->local, e->puertoLocal, e->remota, e->puertoRemoto);
}

std::vector<std::uint64_t> inodosDeProceso(pid_t pid) {
    std::vector<std::uint64_t> inodos;
    std::error_code ec;
    const fs::path carpeta = fs::path("/proc") / std::to_string(pid) / "fd";
    // A folder that cannot be opened, or a failed step, ends the walk with what was gathered so
    // far; a link that cannot be read is skipped.
    for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
        std::error_code ec2;
        const std::string destino = fs::read_symlink(it->path(), ec2).string();
        constexpr std::string_view prefijo = "socket:[";
        // The prefix test runs before back(), so an empty target never reaches it. For example,
        // "socket:[4026]" gives 4026, and "socket:[]" fails to parse.
        if (ec2 || !destino.starts_with(prefijo) || destino.back() != ']') continue;
        std::uint64_t n = 0;
        if (numero(std::string_view(destino).substr(prefijo.size(), destino.size() - prefijo.size() - 1), n, 10))
            inodos.push_back(n);
    }
    return inodos;
}

std::vector<Socket> escuchasDe(const std::vector<pid_t>& pids) {
    // A set merges the inodes of all the processes, so a socket shared by several of them is
    // matched once.
    std::set<std::uint64_t> inodos;
    for (const pid_t pid : pids)
        for (const auto inodo : inodosDeProceso(pid)) inodos.insert(inodo);
    std::vector<Socket> escuchas;
    for (auto& s : todos())
        if (s.estado == estadoEscucha && inodos.contains(s.inodo)) escuchas.push_back(std::move(s));
    return escuchas;
}

std::optional<DireccionIP> escuchaDelGrupo(pid_t grupo, int puerto) {
    // The first listener on the port wins, with IPv4 rows before IPv6 ones.
    for (const auto& s : escuchasDe(Procesos::delGrupo(grupo)))
        if (s.puertoLocal == puerto) return s.local;
    return std::nullopt;
}

int puertoLibre(int desde) {
    for (int puerto = desde; puerto < desde + 200 && puerto <= 65535; ++puerto)
        if (puerto > 0 && seLibreEn(puerto, false) && seLibreEn(puerto, true)) return puerto;
    // When no port in the range binds, desde is returned unchecked.
    return desde;
}

DireccionIP direccionBucle(bool v6) {
    if (!v6) return DireccionIP::v4(0x7f000001);
    DireccionIP ip;
    // Setting the last of the sixteen bytes to 1 on the default address gives ::1.
    ip.bytes[15] = 1;
    return ip;
}

std::string urlBucle(int puerto, std::string_view ruta) {
    // The path is appended exactly as given, without encoding.
    return "http://" + std::string(hostBucle) + ":" + std::to_string(puerto) + std::string(ruta);
}

}  // namespace sorvenia::SocketsTCP
