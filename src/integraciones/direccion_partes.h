#pragma once
// An address value split in its parts, the one reading shared by the check
// of every address (direccion_conexion.cpp), the stricter check of an
// address an agent proposes (direccion_propuesta.cpp) and what the
// confirmation shows of it (direccion_visible.cpp): what is checked is what
// is shown.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/texto.h"

namespace sorvenia::Conexiones {

// "scheme://[user@]servers[path][?query]". The authority runs to the first
// "/" or "?", and its user part to its last "@": whatever any parser could
// take for a user or a password lies in `usuario`.
struct Partes {
    std::string_view esquema;
    std::optional<std::string_view> usuario;
    std::string_view servidores;
    std::string_view ruta;
    std::optional<std::string_view> consulta;
};
// Nothing when there is no "://".
std::optional<Partes> partes(std::string_view valor);

// The user part's name and password: the password follows the first ":"
// (none without one, empty after a last ":").
struct Credenciales {
    std::string_view usuario;
    std::optional<std::string_view> contrasena;
};
Credenciales credenciales(std::string_view usuario);

// The pieces of `t` between any of the bytes of `separadores`, empty ones
// included.
std::vector<std::string_view> trozos(std::string_view t, std::string_view separadores);

// `t` with each "%XX" decoded; a "%" without two hex digits stays.
std::string decodificar(std::string_view t);

// `t` lowered and left with letters and digits only: "SCRAM-SHA-256"
// reads "scramsha256", "no-verify" "noverify".
std::string soloLetrasYDigitos(std::string_view t);

// A parameter's name decoded and read by soloLetrasYDigitos: "unix_socket",
// "tlsCAFile" and "ssl-key" read as "unixsocket", "tlscafile" and "sslkey",
// as the clients' own spellings vary.
std::string nombreDeParametro(std::string_view nombre);

// One "name[=value]" of a query (split at "&" and ";").
struct Parametro {
    std::string_view escrito;          // as written
    std::string nombre;                // read by nombreDeParametro
    std::optional<std::string> valor;  // decoded; nothing without "="
};
std::vector<Parametro> parametros(std::string_view consulta);

// Whether `t` holds one of the words of `lista` ("sslrootcert" holds "cert").
template <class Lista>
bool llevaPalabra(std::string_view t, const Lista& lista) {
    return std::ranges::any_of(lista, [t](std::string_view p) { return contiene(t, p); });
}

// Whether a parameter's name (as nombreDeParametro reads it) names the
// server again (host, hostaddr, server...): clients connect where it says.
bool nombraElServidor(std::string_view nombre);

// Whether a parameter's name says that its value is a credential: a
// password, a token, a key, a signature, a session, an authorization
// ("password", "api_key", "X-Amz-Signature", "auth", "jwt", "PHPSESSID"),
// but not the name of a way to sign in ("authSource", "authMechanism").
bool esCredencial(std::string_view nombre);

}  // namespace sorvenia::Conexiones
