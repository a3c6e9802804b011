// libpq's reading of an address, through its own parser
// (PQconninfoParse), which reads only the text it is given: no environment,
// no service or password file. Two things stand between the value and that
// parser:
//
// - The scheme is handed to it in lower case: libpq knows "postgres://"
//   and "postgresql://" only so written, while the other PostgreSQL
//   clients (node-postgres, whatever reads the address as a URL) take any
//   case. psql reads "POSTGRES://..." as a database's name on the server
//   the user's own settings name, which the agent does not choose.
// - libpq refuses a whole address for a query parameter it does not know,
//   such as Prisma's "schema=", meant for another client. When it refuses
//   one, it is read again without those parameters: what libpq would take
//   from the rest is what the check must see. None of the keywords read
//   here is such a parameter.
#include "integraciones/direccion_postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "comun/texto.h"

namespace sorvenia::Conexiones {
namespace {

struct LiberarOpciones {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
using Opciones = std::unique_ptr<PQconninfoOption, LiberarOpciones>;

// Every keyword libpq knows: it lists them all for an empty text.
const std::set<std::string, std::less<>>& palabrasDeLibpq() {
    static const auto palabras = [] {
        std::set<std::string, std::less<>> r;
        const Opciones todas(PQconninfoParse("", nullptr));
        for (const PQconninfoOption* o = todas.get(); o && o->keyword; ++o) r.emplace(o->keyword);
        return r;
    }();
    return palabras;
}

// The field of `l` that holds libpq's keyword `palabra`; none for another.
std::optional<std::string>* campo(LecturaPostgres& l, std::string_view palabra) {
    if (palabra == "host") return &l.host;
    if (palabra == "hostaddr") return &l.hostaddr;
    if (palabra == "port") return &l.port;
    if (palabra == "user") return &l.user;
    if (palabra == "password") return &l.password;
    return nullptr;
}

std::optional<LecturaPostgres> leer(const std::string& direccion) {
    const Opciones opciones(PQconninfoParse(direccion.c_str(), nullptr));
    if (!opciones) return std::nullopt;
    LecturaPostgres l;
    for (const PQconninfoOption* o = opciones.get(); o->keyword; ++o)
        if (auto* c = campo(l, o->keyword); c && o->val) *c = o->val;
    return l;
}

// `direccion` without the query parameters whose name libpq does not know,
// the query split as libpq splits it, at "&".
std::string sinParametrosAjenos(std::string_view direccion) {
    const auto interrogacion = direccion.find('?');
    if (interrogacion == std::string_view::npos) return std::string(direccion);
    std::string r(direccion.substr(0, interrogacion + 1));
    for (const std::string_view parametro : trozos(direccion.substr(interrogacion + 1), "&")) {
        if (!palabrasDeLibpq().contains(decodificar(parametro.substr(0, parametro.find('='))))) continue;
        if (!r.ends_with('?')) r.push_back('&');
        r += parametro;
    }
    return r;
}

// A server as the address writes it, "db.example.com:5432" or "[::1]:5432",
// split in its host (without brackets) and its port.
std::pair<std::string_view, std::string_view> hostYPuerto(std::string_view servidor) {
    std::string_view host = servidor;
    std::size_t finHost = servidor.size();
    if (servidor.starts_with('[')) {
        finHost = std::min(servidor.find(']'), servidor.size());
        host = servidor.substr(1, finHost - 1);
        if (finHost < servidor.size()) ++finHost;
    } else {
        finHost = std::min(servidor.find(':'), servidor.size());
        host = servidor.substr(0, finHost);
    }
    const std::string_view resto = servidor.substr(finHost);
    return {host, resto.starts_with(':') ? resto.substr(1) : std::string_view()};
}

}  // namespace

bool esDePostgres(std::string_view esquema) {
    const std::string e = enMinusculas(esquema);
    return e == "postgres" || e == "postgresql";
}

std::optional<LecturaPostgres> lecturaLibpq(std::string_view valor) {
    const auto separador = valor.find("://");
    // A NUL would end the text libpq reads before the address does.
    if (separador == std::string_view::npos || !esDePostgres(valor.substr(0, separador)) ||
        valor.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string direccion = "postgresql" + std::string(valor.substr(separador));
    if (auto l = leer(direccion)) return l;
    return leer(sinParametrosAjenos(direccion));
}

LecturaPostgres lecturaPropia(const Partes& p) {
    LecturaPostgres l;
    std::string hosts;
    std::string puertos;
    const auto servidores = trozos(p.servidores, ",");
    for (std::size_t i = 0; i < servidores.size(); ++i) {
        const auto [host, puerto] = hostYPuerto(servidores[i]);
        hosts += (i == 0 ? "" : ",") + std::string(host);
        puertos += (i == 0 ? "" : ",") + std::string(puerto);
    }
    if (!hosts.empty()) l.host = hosts;
    if (!puertos.empty()) l.port = puertos;
    if (p.usuario) {
        const auto c = credenciales(*p.usuario);
        if (!c.usuario.empty()) l.user = decodificar(c.usuario);
        if (!c.contrasena.value_or("").empty()) l.password = decodificar(*c.contrasena);
    }
    if (!p.consulta) return l;
    for (const std::string_view parametro : trozos(*p.consulta, "&;")) {
        const auto igual = parametro.find('=');
        if (igual == std::string_view::npos) continue;
        if (auto* c = campo(l, decodificar(parametro.substr(0, igual)))) *c = decodificar(parametro.substr(igual + 1));
    }
    return l;
}

std::vector<std::string> servidoresPostgres(const LecturaPostgres& l) {
    const auto lista = [](const std::optional<std::string>& t) {
        return t ? trozos(*t, ",") : std::vector<std::string_view>{};
    };
    const auto hosts = lista(l.host);
    const auto ips = lista(l.hostaddr);
    const auto puertos = lista(l.port);
    std::vector<std::string> r;
    for (std::size_t i = 0; i < std::max(hosts.size(), ips.size()); ++i) {
        std::string s(i < ips.size() && !ips[i].empty() ? ips[i] : i < hosts.size() ? hosts[i] : "");
        if (s.find(':') != std::string::npos) s = "[" + s + "]";
        const std::string_view puerto = puertos.size() == 1 ? puertos[0] : i < puertos.size() ? puertos[i] : "";
        if (!puerto.empty()) s += ":" + std::string(puerto);
        r.push_back(std::move(s));
    }
    return r;
}

}  // namespace sorvenia::Conexiones
