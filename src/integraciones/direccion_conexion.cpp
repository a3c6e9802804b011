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
// - no "@" but the one that ends the user part, and brackets only around
//   an IPv6 host: parsers split "a@b@c" at different "@", and libpq looks
//   for the user part's "@" past a "?" where a URL's query starts
//   ("postgres://a?x=@b" connects to b as the user "a?x=");
// - hosts that are DNS names, IPv4 or bracketed IPv6 addresses with an
//   optional port, nothing percent-encoded;
// - no query parameter whose name opens a file or a socket or runs a
//   program (command, socket, file, path, service, cert, ssl-ca...), whose
//   value is a certificate's, a key's or a socket's file name ("ca.pem": a
//   relative name is read from the folder the program runs in, which the
//   agent writes), that holds a path, or that names the host again with a
//   value that is no host;
// - for PostgreSQL, libpq's own reading of the servers, the ports, the user
//   and the password (direccion_postgres.h) the same as this one's, so that
//   what is checked and shown is where psql connects.
//
// An address an agent proposes is held to more (direccion_propuesta.cpp),
// and the confirmation shows it as direccion_visible.cpp reads it.
#include "integraciones/direccion_conexion.h"

#include <algorithm>
#include <vector>

#include "comun/texto.h"
#include "integraciones/direccion_partes.h"
#include "integraciones/direccion_postgres.h"
#include "integraciones/texto_integraciones.h"

namespace sorvenia::Conexiones {
namespace {

constexpr std::size_t largoMaximo = 2048;

// clang-format off
constexpr std::string_view esquemas[] = {
    "http", "https", "postgres", "postgresql", "mysql", "mariadb", "mongodb", "mongodb+srv", "redis", "rediss",
    "amqp", "amqps",
};
// Words of a query parameter's name (lower case, letters and digits only)
// that make the client open a file or a local socket, or run a program.
constexpr std::string_view parametrosLocales[] = {
    "command", "cmd", "exec", "program", "script", "plugin", "socket", "file", "path", "dir", "service", "cert",
    "crl", "sslkey", "tlskey", "sslca", "tlsca", "identity", "keystore", "truststore", "pfx", "pkcs12",
};
// Words that make a name with "cert" a switch of the certificate check
// rather than a file ("ssl_cert_reqs", "tlsAllowInvalidCertificates",
// "verify_certs"): an agent's proposal may not turn it off
// (direccion_propuesta.cpp), the user may.
constexpr std::string_view deLaComprobacion[] = {
    "reqs", "allowinvalid", "trustservercertificate", "verify", "validat", "revocation",
};
// Endings of a value (lower case) that name a certificate's, a key's, a
// key store's, an options file's or a socket's file, whatever the
// parameter is called.
constexpr std::string_view ficheros[] = {
    ".pem", ".crt", ".cer", ".der", ".key", ".p12", ".pfx", ".jks", ".keystore", ".truststore", ".pgpass", ".cnf",
    ".conf", ".ini", ".sock",
};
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

// Whether a parameter's name opens a file or a socket or runs a program.
bool abreAlgo(std::string_view nombre) {
    const bool interruptor = llevaPalabra(nombre, deLaComprobacion);
    return std::ranges::any_of(parametrosLocales, [&](std::string_view palabra) {
        return contiene(nombre, palabra) && !(palabra == "cert" && interruptor);
    });
}

// A query parameter that keeps to the network: its name opens no file, no
// socket and runs nothing; its value names no such file and holds no path;
// a host named again is a host.
bool parametroDeRed(const Parametro& p) {
    const std::string valor = enMinusculas(p.valor.value_or(""));
    if (abreAlgo(p.nombre)) return false;
    if (std::ranges::any_of(ficheros, [&](std::string_view f) { return valor.ends_with(f); })) return false;
    if (decodificar(p.escrito).find_first_of("/\\") != std::string::npos) return false;
    return !nombraElServidor(p.nombre) || servidoresDeRed(valor);
}

// Whether "@", "[" and "]" stand only where every parser reads them alike:
// one "@" ending the user part, brackets around an IPv6 host (which
// servidorDeRed checks).
bool delimitadoresEnSuSitio(std::string_view valor, const Partes& p) {
    if (std::ranges::count(valor, '@') > (p.usuario ? 1 : 0)) return false;
    const std::string_view fuera[] = {p.usuario.value_or(""), p.ruta, p.consulta.value_or("")};
    return std::ranges::none_of(fuera, [](std::string_view t) { return t.find_first_of("[]") != t.npos; });
}

// Why libpq would read a PostgreSQL address otherwise than this check,
// after `de`; nothing when it reads it alike.
std::optional<std::string> leidaDeOtraManera(const std::string& de, std::string_view valor, const Partes& p) {
    const auto libpq = lecturaLibpq(valor);
    if (!libpq)
        return de +
               " no la entiende el cliente de PostgreSQL (psql y los programas hechos con libpq): cada parámetro va "
               "como «nombre=valor», separado del siguiente por «&», y cualquier otro «=» se escribe «%3D».";
    if (*libpq != lecturaPropia(p))
        return de +
               " se lee de dos maneras: el cliente de PostgreSQL (libpq) entiende en ella otro servidor, otro "
               "usuario u otra contraseña que los demás programas (por ejemplo, tras un «;», que libpq no toma por "
               "separador). Separa los parámetros con «&» y escribe cada uno una sola vez.";
    return std::nullopt;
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
    if (!delimitadoresEnSuSitio(valor, *p))
        return de +
               " lleva una «@», una «[» o una «]» fuera de su sitio, que cada programa leería a su manera: la «@» "
               "sólo separa el usuario del servidor, y los corchetes sólo rodean una IPv6. Escribe las demás "
               "codificadas: «%40», «%5B», «%5D».";
    if (!servidoresDeRed(p->servidores))
        return de +
               " no nombra un servidor de red: tras «://» (y el usuario, si lo lleva) va su nombre o su IP, con el "
               "puerto si hace falta, no la ruta de un archivo o de un socket.";
    if (p->consulta && !std::ranges::all_of(parametros(*p->consulta), parametroDeRed))
        return de +
               " lleva un parámetro que abre un archivo (también por su nombre solo, como «ca.pem») o un socket "
               "local o lanza un programa (como «host=/ruta», «sslrootcert=ca.pem», «socket=» o «command=»): "
               "quítalo.";
    if (esDePostgres(p->esquema)) return leidaDeOtraManera(de, valor, *p);
    return std::nullopt;
}

}  // namespace sorvenia::Conexiones
