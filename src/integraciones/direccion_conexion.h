#pragma once
// The value of an address a connection holds (DATABASE_URL, REDIS_URL...,
// see guardaDireccion): it must be a network address, and the confirmation
// shows it with its passwords masked. The value comes from an agent's
// proposal, the user's settings or a keychain an older version filled, and
// each program that reads it parses it its own way, so only one strict
// shape passes. direccion_conexion.cpp explains the rule.

#include <optional>
#include <string>
#include <string_view>

namespace sorvenia::Conexiones {

// Why `valor` may not be the address held in the variable `variable`, as a
// finished Spanish sentence that names the variable and says what would
// pass; nothing when it may. It passes as
// "scheme://[user[:password]@]host[:port][,host[:port]...][/path][?query]":
// printable ASCII (anything else percent-encoded), a network protocol's
// scheme (http, https, postgres, mysql, mongodb, redis, amqp and their
// variants; no "+" transport, no file or socket scheme), hosts that are DNS
// names or IP addresses, and no query parameter that opens a file or a
// socket, runs a program or names a host that is a path.
std::optional<std::string> direccionRechazada(std::string_view variable, std::string_view valor);

// `valor` as the confirmation shows it: the password of its user part and
// the values of its password-like query parameters (password, token,
// secret, key...) replaced by "•••", the rest as it is. A text of another
// shape is all masked.
std::string direccionVisible(std::string_view valor);

}  // namespace sorvenia::Conexiones
