// The value of a connection's address. What reads it (a database driver, a
// cache client, an error reporter, whatever program the agent starts) each
// parses it its own way, and some of them do more than connect: libvirt
// runs the program a "qemu+ext://...?command=" address names, libpq reads a
// host that is a folder (or "%2F..." decoded) as a local socket, MySQL's
// clients take "socket=", libpq "passfile=" and "sslrootcert=" open files.
// So a value passes only in one strict shape that every such parser reads
// the same way, with nothing in it that is not a network connection:
//
// - printable ASCII, each other byte percent-encoded, no "#", no "\" and no
//   encoded control byte (a NUL cuts the address short in C);
// - a scheme from a short list of network protocols, matched whole, so
//   "postgres+ssh" or "qemu+ext" do not pass on their first word;
// - at most one "@" before the host (parsers split "a@b@c" at different
//   ones), then hosts that are DNS names, IPv4 or bracketed IPv6 addresses
//   with an optional port, nothing percent-encoded;
// - no query parameter whose name opens a file or a socket or runs a
//   program (command, socket, file, path, service, cert...), that holds a
//   path, or that names the host again with a value that is no host.
#include "integraciones/direccion_conexion.h"

#include <algorithm>
#include <vector>

#include "comun/texto.h"
#include "integraciones/texto_integraciones.h"

namespace sorvenia::Conexiones {
namespace {

constexpr std::size_t largoMaximo = 2048;
constexpr std::string_view mascara = "•••";

// clang-format off
constexpr std::string_view esquemas[] = {
    "http", "https", "postgres", "postgresql", "mysql", "mariadb", "mongodb", "mongodb+srv", "redis", "rediss",
    "amqp", "amqps",
};
// Words of a query parameter's name (lower case, letters and digits only)
// that make the client open a file or a local socket, or run a program.
constexpr std::string_view parametrosLocales[] = {
    "command", "cmd", "exec", "program", "script", "plugin", "socket", "file", "path", "dir", "service", "cert",
    "crl", "sslkey", "tlskey",
};
// Parameter names that name the server again: their value must be a host.
constexpr std::string_view parametrosDeServidor[] = {"host", "hostaddr", "hosts", "server", "addr", "address"};
// Words of a parameter's name whose value is a secret.
constexpr std::string_view parametrosSecretos[] = {"pass", "pwd", "secret", "token", "key", "sig", "credential"};
// clang-format on

// The bytes a value may hold as they are: RFC 3986's unreserved and
// reserved characters but "#", and "%" for an encoded byte.
bool caracterAdmitido(char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || std::string_view("-._~:/?[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Whether every byte is admitted and every "%" starts an encoded byte that
// is not a control character.
bool caracteresAdmitidos(std::string_view v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!caracterAdmitido(v[i])) return false;
        if (v[i] != '%') continue;
        if (i + 2 >= v.size()) return false;
        const int alto = valorHex(v[i + 1]);
        const int bajo = valorHex(v[i + 2]);
        if (alto < 0 || bajo < 0) return false;
        const int byte = alto * 16 + bajo;
        if (byte < 0x20 || byte == 0x7F) return false;
        i += 2;
    }
    return true;
}

// `t` with each "%XX" decoded; a "%" without two hex digits stays.
std::string decodificar(std::string_view t) {
    std::string r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 2 < t.size() && valorHex(t[i + 1]) >= 0 && valorHex(t[i + 2]) >= 0) {
            r.push_back(static_cast<char>(valorHex(t[i + 1]) * 16 + valorHex(t[i + 2])));
            i += 2;
        } else {
            r.push_back(t[i]);
        }
    }
    return r;
}

// A parameter's name decoded, lowered and left with letters and digits
// only: "unix_socket", "tlsCAFile" and "ssl-key" read as "unixsocket",
// "tlscafile" and "sslkey".
std::string nombreDeParametro(std::string_view nombre) {
    std::string r;
    for (const char c : enMinusculas(decodificar(nombre)))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r.push_back(c);
    return r;
}

template <class Lista>
bool llevaPalabra(std::string_view nombre, const Lista& lista) {
    return std::ranges::any_of(lista, [nombre](std::string_view p) { return contiene(nombre, p); });
}

// A value split in its parts, as both the check and the mask read it. The
// user part ends at the last "@" of the authority: the mask then covers
// whatever any parser could take for the password.
struct Partes {
    std::string_view esquema;
    std::optional<std::string_view> usuario;
    std::string_view servidores;
    std::string_view ruta;
    std::optional<std::string_view> consulta;
};

std::optional<Partes> partes(std::string_view v) {
    const auto separador = v.find("://");
    if (separador == std::string_view::npos) return std::nullopt;
    Partes p;
    p.esquema = v.substr(0, separador);
    const std::string_view resto = v.substr(separador + 3);
    const auto finAutoridad = std::min(resto.find_first_of("/?"), resto.size());
    const std::string_view autoridad = resto.substr(0, finAutoridad);
    p.servidores = autoridad;
    if (const auto arroba = autoridad.rfind('@'); arroba != std::string_view::npos) {
        p.usuario = autoridad.substr(0, arroba);
        p.servidores = autoridad.substr(arroba + 1);
    }
    const std::string_view tras = resto.substr(finAutoridad);
    const auto interrogacion = tras.find('?');
    p.ruta = tras.substr(0, interrogacion);
    if (interrogacion != std::string_view::npos) p.consulta = tras.substr(interrogacion + 1);
    return p;
}

// The pieces of `t` between any of the bytes of `separadores`, empty ones
// included.
std::vector<std::string_view> trozos(std::string_view t, std::string_view separadores) {
    std::vector<std::string_view> r;
    std::size_t desde = 0;
    for (auto corte = t.find_first_of(separadores); corte != std::string_view::npos;
         corte = t.find_first_of(separadores, desde)) {
        r.push_back(t.substr(desde, corte - desde));
        desde = corte + 1;
    }
    r.push_back(t.substr(desde));
    return r;
}

bool puertoValido(std::string_view p) {
    if (p.empty() || p.size() > 5 || !std::ranges::all_of(p, [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int n = std::stoi(std::string(p));
    return n >= 1 && n <= 65535;
}

// A DNS name or an IPv4 address: letters, digits, "." and "-", starting
// with a letter or digit. No "%": libpq decodes "%2Ftmp" to a socket folder.
bool nombreDeRed(std::string_view h) {
    if (h.empty() || h.size() > 253) return false;
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return alnum(h.front()) && std::ranges::all_of(h, [&](char c) { return alnum(c) || c == '.' || c == '-'; });
}

// A host with an optional port: "db.example.com", "10.0.0.2:5432",
// "[::1]:6379". A bracketed IPv6 address holds hex digits, ":" and "."
// only (no zone: "%25eth0").
bool servidorDeRed(std::string_view s) {
    if (s.starts_with('[')) {
        const auto cierre = s.find(']');
        if (cierre == std::string_view::npos || cierre < 3) return false;
        const std::string_view ip = s.substr(1, cierre - 1);
        const bool bien = std::ranges::all_of(ip, [](char c) { return valorHex(c) >= 0 || c == ':' || c == '.'; });
        const std::string_view tras = s.substr(cierre + 1);
        return bien && ip.find(':') != std::string_view::npos &&
               (tras.empty() || (tras.front() == ':' && puertoValido(tras.substr(1))));
    }
    const auto dosPuntos = s.find(':');
    if (dosPuntos == std::string_view::npos) return nombreDeRed(s);
    return nombreDeRed(s.substr(0, dosPuntos)) && puertoValido(s.substr(dosPuntos + 1));
}

// One host, or several separated by "," (a replica set, libpq's
// fallbacks), each of them a network host.
bool servidoresDeRed(std::string_view lista) { return std::ranges::all_of(trozos(lista, ","), servidorDeRed); }

// A query parameter that keeps to the network: its name opens no file, no
// socket and runs nothing; it holds no path; a host named again is a host.
bool parametroDeRed(std::string_view parametro) {
    const auto igual = parametro.find('=');
    const std::string nombre = nombreDeParametro(parametro.substr(0, igual));
    const std::string valor = igual == std::string_view::npos ? "" : decodificar(parametro.substr(igual + 1));
    if (llevaPalabra(nombre, parametrosLocales)) return false;
    if (decodificar(parametro).find_first_of("/\\") != std::string::npos) return false;
    const bool nombraServidor =
        std::ranges::find(parametrosDeServidor, std::string_view(nombre)) != std::end(parametrosDeServidor);
    return !nombraServidor || servidoresDeRed(valor);
}

bool esquemaDeRed(std::string_view esquema) {
    const std::string minusculas = enMinusculas(esquema);
    return std::ranges::find(esquemas, std::string_view(minusculas)) != std::end(esquemas);
}

// The scheme list as the refusal names it: "a, b … o z".
std::string listaDeEsquemas() {
    std::string t;
    const std::size_t n = std::size(esquemas);
    for (std::size_t i = 0; i < n; ++i) t += (i == 0 ? "" : i + 1 == n ? " o " : ", ") + std::string(esquemas[i]);
    return t;
}

// The query with the values of password-like parameters masked.
std::string consultaVisible(std::string_view consulta) {
    std::string r;
    std::size_t desde = 0;
    while (desde <= consulta.size()) {
        const auto corte = std::min(consulta.find_first_of("&;", desde), consulta.size());
        const std::string_view parametro = consulta.substr(desde, corte - desde);
        const auto igual = parametro.find('=');
        if (igual != std::string_view::npos &&
            llevaPalabra(nombreDeParametro(parametro.substr(0, igual)), parametrosSecretos))
            r += std::string(parametro.substr(0, igual + 1)) + std::string(mascara);
        else r += parametro;
        if (corte < consulta.size()) r.push_back(consulta[corte]);
        desde = corte + 1;
    }
    return r;
}

}  // namespace

std::optional<std::string> direccionRechazada(std::string_view variable, std::string_view valor) {
    const std::string de = "La dirección de «" +
                           TextoIntegraciones::extractoUtf8(variable, std::min<std::size_t>(variable.size(), 60)) + "»";
    if (valor.size() > largoMaximo) return de + " es demasiado larga: como mucho, 2.048 caracteres.";
    if (!caracteresAdmitidos(valor))
        return de +
               " lleva caracteres que una dirección no admite tal cual (espacios, «#», «\\», letras fuera de "
               "ASCII o caracteres de control): escríbelos codificados con «%», como «%20».";
    const auto p = partes(valor);
    if (!p || !esquemaDeRed(p->esquema))
        return de + " tiene que ser de red: empieza por " + listaDeEsquemas() +
               ", seguido de «://» y el servidor. No valen archivos, sockets locales ni transportes que lancen un "
               "programa (como «file:», «unix:» o «qemu+ext://»).";
    if (p->usuario && p->usuario->find('@') != std::string_view::npos)
        return de + " lleva más de una «@» antes del servidor: escribe la de la contraseña como «%40».";
    if (!servidoresDeRed(p->servidores))
        return de +
               " no nombra un servidor de red: tras «://» (y el usuario, si lo lleva) va su nombre o su IP, con el "
               "puerto si hace falta, no la ruta de un archivo o de un socket.";
    if (p->consulta && !std::ranges::all_of(trozos(*p->consulta, "&;"), parametroDeRed))
        return de +
               " lleva un parámetro que abre un archivo o un socket local o lanza un programa (como «host=/ruta», "
               "«socket=» o «command=»): quítalo.";
    return std::nullopt;
}

std::string direccionVisible(std::string_view valor) {
    const auto p = partes(valor);
    if (!p) return std::string(mascara);
    std::string r = std::string(p->esquema) + "://";
    if (p->usuario) {
        const auto dosPuntos = p->usuario->find(':');
        r += p->usuario->substr(0, dosPuntos);
        if (dosPuntos != std::string_view::npos) r += ":" + std::string(mascara);
        r += "@";
    }
    r += std::string(p->servidores) + std::string(p->ruta);
    if (p->consulta) r += "?" + consultaVisible(*p->consulta);
    return r;
}

}  // namespace sorvenia::Conexiones
