// What more an address an agent proposes must hold to, past the rule for
// every address (direccion_conexion.cpp). The user confirms it, but no
// confirmation can show what a client fills in for what the address leaves
// out, nor what a parameter few people know turns off:
//
// - Its own password, when its client would take a missing one from this
//   computer and send it to the address's server: libpq (psql, and
//   node-postgres alike) takes $PGPASSWORD, then ~/.pgpass or $PGPASSFILE
//   and $PGSERVICE's file, also when a "password=" left empty replaces the
//   user part's; MySQL's and MariaDB's clients $MYSQL_PWD and ~/.my.cnf;
//   redis-cli $REDISCLI_AUTH. Seen: DATABASE_URL=postgres://127.0.0.1:
//   <port>/app proposed beside a saved PGPASSWORD, and `psql
//   "$DATABASE_URL"` sent that password in clear to the agent's listener.
//   In every one of those clients an address's own password wins over the
//   environment's and the files'; libpq and node-postgres also read it from
//   a "password=" parameter. A PostgreSQL address's password is the one
//   libpq's own parser finds in it (direccion_postgres.h): one under a
//   name libpq does not know ("pass_word=", which node-postgres ignores
//   too) is none.
// - For MongoDB, only the address's own user and password (SCRAM, PLAIN):
//   MONGODB-AWS signs with the AWS keys of the environment (a saved
//   AWS_SECRET_ACCESS_KEY), MONGODB-OIDC asks a cloud or a tool for a
//   token, GSSAPI uses the Kerberos tickets, MONGODB-X509 a certificate.
// - Encryption and the server's certificate check stay on (no
//   "sslmode=disable", "ssl=false", "useSSL=false", "tls=false",
//   "tlsInsecure=true", "ssl_cert_reqs=none"...): the password would
//   travel unprotected, or to whoever answers in the server's place.
// - No proxy or tunnel ("proxyHost", "socksProxyHost"...): the connection
//   would go through a server the confirmation does not show.
// - The server is named once, after "://": libpq takes a "host=" or
//   "hostaddr=" parameter over it, and the user would read another.
//
// The user's own settings keep the general rule: a local database without
// a password or without encryption is theirs to choose.
#include <algorithm>

#include "comun/texto.h"
#include "integraciones/direccion_conexion.h"
#include "integraciones/direccion_partes.h"
#include "integraciones/direccion_postgres.h"
#include "integraciones/texto_integraciones.h"

namespace sorvenia::Conexiones {
namespace {

// A scheme whose clients take a missing password from this computer, and
// where they take it from, as the refusal names it.
struct SinContrasenaAjena {
    std::string_view esquema;
    std::string_view deDonde;
};

// clang-format off
constexpr std::string_view dePostgres = "$PGPASSWORD, ~/.pgpass o el archivo de $PGSERVICE";
constexpr std::string_view deMysql = "$MYSQL_PWD o ~/.my.cnf";
constexpr std::string_view deRedis = "$REDISCLI_AUTH";
constexpr SinContrasenaAjena conContrasenaPropia[] = {
    {"postgres", dePostgres}, {"postgresql", dePostgres}, {"mysql", deMysql}, {"mariadb", deMysql},
    {"redis", deRedis}, {"rediss", deRedis},
};

// MongoDB's ways of signing in with the address's own user and password.
constexpr std::string_view mecanismosPropios[] = {"scramsha1", "scramsha256", "plain"};

// Words of a parameter's name that make it a switch of encryption or of the
// server's certificate check; words that make such a switch loosen them
// when it is on (and "disable" beside one of the first: "tlsDisableOCSP
// EndpointCheck"); and the values that say "no".
constexpr std::string_view deCifrado[] = {
    "ssl", "tls", "encrypt", "verify", "validat", "rejectunauthorized", "certreqs", "checkhostname",
};
constexpr std::string_view relajan[] = {
    "insecure", "allowinvalid", "skipverify", "noverify", "trustservercertificate", "nonvalidating", "allowunsafe",
};
constexpr std::string_view noes[] = {"false", "0", "no", "off", "n", "f"};
// Values of a switch that turn encryption or the check off, whole, and
// words that do wherever they stand in it (a JSON object of options, a
// class's name: "{"rejectUnauthorized":false}", "NonValidatingFactory").
constexpr std::string_view apagados[] = {
    "false", "0", "no", "off", "n", "f", "disable", "disabled", "allow", "none", "certnone", "optional",
    "certoptional",
};
constexpr std::string_view apaganDentro[] = {
    "false", "disable", "noverify", "skipverify", "nonvalidating", "insecure", "invalid", "certnone",
};

// Words of a secret's name ("sslpassword", a key's passphrase): its value
// is no switch, whatever it reads like.
constexpr std::string_view deSecreto[] = {"pass", "pwd", "secret", "token", "key"};

constexpr std::string_view desvios[] = {"proxy", "socks", "tunnel"};
// clang-format on

template <class Lista>
bool esUna(const Lista& lista, std::string_view t) {
    return std::ranges::find(lista, t) != std::end(lista);
}

// Whether the parameter turns encryption or the certificate check off.
bool quitaElCifrado(const Parametro& p) {
    if (!p.valor || llevaPalabra(p.nombre, deSecreto) || contiene(p.nombre, "compress")) return false;
    const std::string valor = soloLetrasYDigitos(*p.valor);
    const bool deSuCifrado = llevaPalabra(p.nombre, deCifrado);
    if (llevaPalabra(p.nombre, relajan) || (deSuCifrado && contiene(p.nombre, "disable"))) return !esUna(noes, valor);
    return deSuCifrado && (esUna(apagados, valor) || llevaPalabra(valor, apaganDentro));
}

bool pideOtroMecanismo(const Parametro& p) {
    return p.nombre == "authmechanism" && !esUna(mecanismosPropios, soloLetrasYDigitos(p.valor.value_or("")));
}

// Whether the address `valor`, split in `p`, carries its own non-empty
// password: PostgreSQL's as libpq reads it, the user part's for the others.
bool llevaContrasena(std::string_view valor, const Partes& p) {
    if (esDePostgres(p.esquema)) {
        const auto libpq = lecturaLibpq(valor);
        return libpq && !libpq->password.value_or("").empty();
    }
    return p.usuario && !credenciales(*p.usuario).contrasena.value_or("").empty();
}

bool contrasenaVacia(const Parametro& p) { return p.nombre == "password" && p.valor.value_or("").empty(); }

// A parameter as the refusal quotes it: as written, not all of a long one.
std::string citado(std::string_view escrito) {
    constexpr std::size_t largo = 60;
    if (escrito.size() <= largo) return TextoIntegraciones::extractoUtf8(escrito, escrito.size());
    return TextoIntegraciones::extractoUtf8(escrito, largo) + "…";
}

// Why one parameter may not be in a proposed address, after `de` («La
// dirección de «X»»); nothing when it may.
std::optional<std::string> parametroRechazado(const std::string& de, const Parametro& p,
                                              const std::optional<SinContrasenaAjena>& familia) {
    const std::string_view nombre = p.escrito.substr(0, p.escrito.find('='));
    if (nombraElServidor(p.nombre))
        return de + " nombra el servidor otra vez, en «" + citado(nombre) +
               "=»: escríbelo una sola vez, tras «://» (y el usuario, si lo lleva), para que se vea adónde se "
               "conecta.";
    if (llevaPalabra(p.nombre, desvios))
        return de + " lleva «" + citado(nombre) +
               "=», que hace pasar la conexión por otro servidor (un proxy o un túnel) que no se ve en la "
               "dirección: quítalo.";
    if (quitaElCifrado(p))
        return de + " lleva «" + citado(p.escrito) +
               "», que quita el cifrado o la comprobación del certificado del servidor: la contraseña y los datos "
               "viajarían sin proteger. Quítalo.";
    if (pideOtroMecanismo(p))
        return de + " pide «" + citado(p.escrito) +
               "», que no entra con el usuario y la contraseña de la dirección sino con credenciales de este "
               "ordenador (claves de la nube del entorno, tickets de Kerberos o un certificado), y las enviaría a "
               "ese servidor. Pon el usuario y la contraseña en la dirección y quita ese parámetro.";
    if (familia && contrasenaVacia(p))
        return de + " lleva «" + citado(nombre) +
               "=» vacío: deja la dirección sin contraseña, y el programa que la use enviaría a ese servidor la que "
               "encuentre en este ordenador (" +
               std::string(familia->deDonde) + "). Quítalo o escribe en él la contraseña.";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> direccionPropuestaRechazada(std::string_view variable, std::string_view valor) {
    const auto p = partes(valor);
    if (!p) return std::nullopt;
    const std::string de = "La dirección de «" + citado(variable) + "»";
    const std::string esquema = enMinusculas(p->esquema);
    const auto f = std::ranges::find(conContrasenaPropia, std::string_view(esquema), &SinContrasenaAjena::esquema);
    const auto familia = f == std::end(conContrasenaPropia) ? std::nullopt : std::optional(*f);
    if (p->consulta)
        for (const auto& parametro : parametros(*p->consulta))
            if (auto error = parametroRechazado(de, parametro, familia)) return error;
    if (familia && !llevaContrasena(valor, *p))
        return de +
               " no lleva contraseña propia, y el programa que la use enviaría a ese servidor la que encuentre "
               "en este ordenador (" +
               std::string(familia->deDonde) + "). Escríbela en la dirección, como «" + esquema +
               "://usuario:contraseña@servidor/…», o pide al usuario que guarde él la dirección en Ajustes → "
               "Conexiones.";
    return std::nullopt;
}

}  // namespace sorvenia::Conexiones
