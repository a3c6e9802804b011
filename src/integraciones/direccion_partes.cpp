/*
 * Splits a connection address into its scheme, user part, servers, path and query, and reads a
 * query into decoded parameters with normalized names. partes only slices its input, so every view
 * in the result points into the caller's text, which must outlive it. credenciales then splits the
 * user part. parametros cuts the query with trozos, decodes values with decodificar and reads
 * names with nombreDeParametro. esCredencial and nombraElServidor match those normalized names
 * against the fixed lists above.
 */
#include "integraciones/direccion_partes.h"

#include <algorithm>

#include "comun/texto.h"

namespace sorvenia::Conexiones {
namespace {

// clang-format off
constexpr std::string_view deServidor[] = {"host", "hostaddr", "hosts", "server", "addr", "address"};
// Words anywhere in a credential's name, and names that are one whole.
constexpr std::string_view palabrasDeCredencial[] = {
    "pass", "pwd", "secret", "token", "key", "sig", "cred", "auth", "jwt", "cookie", "bearer", "ticket", "assertion",
    "hmac", "private", "sessid", "sessionid",
};
constexpr std::string_view nombresDeCredencial[] = {"session", "sess", "sid", "code", "otp", "pin"};
// Names with a credential's word that only choose how to sign in, or
// whether to check the server.
constexpr std::string_view deComoEntrar[] = {"authsource", "authmechanism", "rejectunauthorized"};
// clang-format on

template <class Lista>
bool esUna(const Lista& lista, std::string_view nombre) {
    return std::ranges::find(lista, nombre) != std::end(lista);
}

}  // namespace

std::optional<Partes> partes(std::string_view v) {
    const auto separador = v.find("://");
    if (separador == std::string_view::npos) return std::nullopt;
    Partes p;
    p.esquema = v.substr(0, separador);
    const std::string_view resto = v.substr(separador + 3);
    // find_first_of gives npos when neither "/" nor "?" follows, so min caps it at the end: for
    // "u@h/db?x=1", finAutoridad is 3 and the authority is "u@h".
    const auto finAutoridad = std::min(resto.find_first_of("/?"), resto.size());
    const std::string_view autoridad = resto.substr(0, finAutoridad);
    p.servidores = autoridad;
    // The last "@" splits it, so "a@b@host" gives user "a@b" and servers "host".
    if (const auto arroba = autoridad.rfind('@'); arroba != std::string_view::npos) {
        p.usuario = autoridad.substr(0, arroba);
        p.servidores = autoridad.substr(arroba + 1);
    }
    const std::string_view tras = resto.substr(finAutoridad);
    const auto interrogacion = tras.find('?');
    p.ruta = tras.substr(0, interrogacion);
    // tras begins at the "/" or "?" that ended the authority, or is empty, so the path runs only
    // up to the first "?".
    if (interrogacion != std::string_view::npos) p.consulta = tras.substr(interrogacion + 1);
    return p;
}

Credenciales credenciales(std::string_view usuario) {
    const auto dosPuntos = usuario.find(':');
    // "u" gives no password, while "u:" gives an empty one.
    if (dosPuntos == std::string_view::npos) return {usuario, std::nullopt};
    return {usuario.substr(0, dosPuntos), usuario.substr(dosPuntos + 1)};
}

std::vector<std::string_view> trozos(std::string_view t, std::string_view separadores) {
    std::vector<std::string_view> r;
    std::size_t desde = 0;
    for (auto corte = t.find_first_of(separadores); corte != std::string_view::npos;
         corte = t.find_first_of(separadores, desde)) {
        r.push_back(t.substr(desde, corte - desde));
        desde = corte + 1;
    }
    // The piece after the last separator is always added: an empty text gives one empty piece, and
    // "a&&b" gives "a", "", "b".
    r.push_back(t.substr(desde));
    return r;
}

std::string decodificar(std::string_view t) {
    std::string r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Both digits must lie inside the text: a trailing "%4" is copied as written, while "%2F"
        // becomes "/". A decoded byte may be any value, NUL included.
        if (t[i] == '%' && i + 2 < t.size() && valorHex(t[i + 1]) >= 0 && valorHex(t[i + 2]) >= 0) {
            r.push_back(static_cast<char>(valorHex(t[i + 1]) * 16 + valorHex(t[i + 2])));
            i += 2;
        } else {
            r.push_back(t[i]);
        }
    }
    return r;
}

std::string soloLetrasYDigitos(std::string_view t) {
    std::string r;
    for (const char c : enMinusculas(t))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r.push_back(c);
    return r;
}

std::string nombreDeParametro(std::string_view nombre) { return soloLetrasYDigitos(decodificar(nombre)); }

std::vector<Parametro> parametros(std::string_view consulta) {
    std::vector<Parametro> r;
    for (const std::string_view escrito : trozos(consulta, "&;")) {
        const auto igual = escrito.find('=');
        // Without "=", substr(0, npos) takes the whole text as the name, and valor stays empty.
        Parametro p{escrito, nombreDeParametro(escrito.substr(0, igual)), std::nullopt};
        if (igual != std::string_view::npos) p.valor = decodificar(escrito.substr(igual + 1));
        r.push_back(std::move(p));
    }
    return r;
}

bool nombraElServidor(std::string_view nombre) { return esUna(deServidor, nombre); }

bool esCredencial(std::string_view nombre) {
    // Checked first because "authsource" holds "auth" and would otherwise match.
    if (esUna(deComoEntrar, nombre)) return false;
    // The short names count only as the whole name, while the other words match anywhere in it.
    return esUna(nombresDeCredencial, nombre) || llevaPalabra(nombre, palabrasDeCredencial);
}

}  // namespace sorvenia::Conexiones
