#pragma once
// A PostgreSQL address as its clients read it. psql and every program built
// on libpq connect where libpq's own parser says, and that parser does not
// split an address as a URL parser does: it looks for the user part's "@"
// past a "?", and takes "host=", "port=", "user=" and "password=" from the
// query over what the address names before it. So the check of a postgres
// address (direccion_conexion.cpp, direccion_propuesta.cpp) and its
// confirmation (direccion_visible.cpp) ask libpq itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integraciones/direccion_partes.h"

namespace sorvenia::Conexiones {

// The connection keywords that say where a PostgreSQL client connects and
// as whom, decoded, as libpq names them; nothing for one the address leaves
// unset (the client then takes it from this computer: $PGHOST, $PGUSER,
// $PGPASSWORD...).
struct LecturaPostgres {
    std::optional<std::string> host;      // "a,b": one per server
    std::optional<std::string> hostaddr;  // the IP connected to, over host's
    std::optional<std::string> port;      // one for all, or one per server
    std::optional<std::string> user;
    std::optional<std::string> password;
    bool operator==(const LecturaPostgres&) const = default;
};

// Whether `esquema` is PostgreSQL's ("postgres", "postgresql", any case).
bool esDePostgres(std::string_view esquema);

// `valor` as libpq reads it; nothing when it is not a PostgreSQL address or
// libpq cannot read it.
std::optional<LecturaPostgres> lecturaLibpq(std::string_view valor);

// The same keywords as this program's own reading finds them: the servers
// and the user part as `p` splits them, then the query's "host=",
// "hostaddr=", "port=", "user=" and "password=" over them, split at "&" and
// ";" as the other checks split it.
LecturaPostgres lecturaPropia(const Partes& p);

// The servers a client connects to, in order: each host, or the IP given
// for it in hostaddr, an IPv6 address in brackets, with its port when the
// address sets one.
std::vector<std::string> servidoresPostgres(const LecturaPostgres& l);

}  // namespace sorvenia::Conexiones
