#pragma once
// The value of an address a connection holds (DATABASE_URL, REDIS_URL...,
// see guardaDireccion): it must be a network address, one an agent proposes
// must also carry its own password and keep encryption on, and the
// confirmation shows where it connects and masks its credentials. The value
// comes from an agent's proposal, the user's settings or a keychain an
// older version filled, and each program that reads it parses it its own
// way, so only one strict shape passes. direccion_conexion.cpp,
// direccion_propuesta.cpp and direccion_visible.cpp explain the rules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenia::Conexiones {

// Why `valor` may not be the address held in the variable `variable`, as a
// finished Spanish sentence that names the variable and says what would
// pass; nothing when it may. It passes as
// "scheme://[user[:password]@]host[:port][,host[:port]...][/path][?query]":
// printable ASCII (anything else percent-encoded), a network protocol's
// scheme (http, https, postgres, mysql, mongodb, redis, amqp and their
// variants; no "+" transport, no file or socket scheme), no "@" but the one
// before the hosts and no bracket but around an IPv6 host, hosts that are
// DNS names or IP addresses, no query parameter that opens a file or a
// socket (also by a relative name, "ssl-ca=ca.pem"), runs a program or
// names a host that is a path, and for PostgreSQL the servers, user and
// password libpq reads in it the same as this check reads.
std::optional<std::string> direccionRechazada(std::string_view variable, std::string_view valor);

// Why an agent may not propose `valor`, which direccionRechazada accepts,
// for `variable`, as a finished Spanish sentence that says what to change;
// nothing when it may. A database's or a cache's address whose clients
// would take a missing password from this computer ($PGPASSWORD, ~/.pgpass,
// $MYSQL_PWD, $REDISCLI_AUTH...) carries its own; MongoDB signs in with
// the address's own user and password; no parameter turns encryption or
// the certificate check off, adds a proxy, or names the server again.
std::optional<std::string> direccionPropuestaRechazada(std::string_view variable, std::string_view valor);

// `valor` as the confirmation shows it: the password of its user part and
// the values of its credentials' parameters (password, token, key,
// signature, session, auth...) replaced by "•••", the rest as it is. A
// text of another shape is all masked.
std::string direccionVisible(std::string_view valor);

// What the confirmation shows of an address: the servers it connects to
// (host and port as written; for PostgreSQL as libpq reads them, a "port="
// in the query included), the user part's name apart from them (for
// PostgreSQL libpq's user, decoded, also from a "user="), and the address
// masked (direccionVisible).
struct VistaDireccion {
    std::vector<std::string> servidores;
    std::optional<std::string> usuario;
    std::string valor;
};
VistaDireccion vistaDireccion(std::string_view valor);

}  // namespace sorvenia::Conexiones
