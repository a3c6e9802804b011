// What the confirmation shows of an address: the servers it connects to,
// set apart from any user part ("https://proyecto.supabase.co@otro.example/"
// connects to otro.example, whatever its start reads like), and for
// PostgreSQL the servers and the user as libpq reads them (a "port=" or a
// "user=" in the query included, the user decoded), and the
// address itself with every credential in it masked: the user part's
// password and the value of every parameter whose name says it is a
// credential (esCredencial), in the query and in a path segment's ";"
// parameters (";jsessionid=").
#include <string>

#include "integraciones/direccion_conexion.h"
#include "integraciones/direccion_partes.h"
#include "integraciones/direccion_postgres.h"
#include "integraciones/texto_integraciones.h"

namespace sorvenia::Conexiones {
namespace {

constexpr std::string_view mascara = "•••";

// `lista`'s parameters between `separadores`, the separators kept, with
// the values of credentials masked.
std::string parametrosVisibles(std::string_view lista, std::string_view separadores) {
    std::string r;
    std::size_t desde = 0;
    for (const std::string_view parametro : trozos(lista, separadores)) {
        const auto igual = parametro.find('=');
        if (igual != std::string_view::npos && esCredencial(nombreDeParametro(parametro.substr(0, igual))))
            r += std::string(parametro.substr(0, igual + 1)) + std::string(mascara);
        else r += parametro;
        desde += parametro.size();
        if (desde < lista.size()) r.push_back(lista[desde++]);
    }
    return r;
}

// The path with each segment's ";" parameters masked ("/app;jsessionid=…").
std::string rutaVisible(std::string_view ruta) {
    std::string r;
    std::size_t desde = 0;
    for (const std::string_view segmento : trozos(ruta, "/")) {
        const auto puntoYComa = segmento.find(';');
        r += segmento.substr(0, puntoYComa);
        if (puntoYComa != std::string_view::npos) r += ";" + parametrosVisibles(segmento.substr(puntoYComa + 1), ";");
        desde += segmento.size();
        if (desde < ruta.size()) r.push_back(ruta[desde++]);
    }
    return r;
}

}  // namespace

std::string direccionVisible(std::string_view valor) {
    const auto p = partes(valor);
    if (!p) return std::string(mascara);
    std::string r = std::string(p->esquema) + "://";
    if (p->usuario) {
        const auto c = credenciales(*p->usuario);
        r += c.usuario;
        if (c.contrasena) r += ":" + std::string(mascara);
        r += "@";
    }
    r += std::string(p->servidores) + rutaVisible(p->ruta);
    if (p->consulta) r += "?" + parametrosVisibles(*p->consulta, "&;");
    return r;
}

VistaDireccion vistaDireccion(std::string_view valor) {
    VistaDireccion v;
    v.valor = direccionVisible(valor);
    if (const auto libpq = lecturaLibpq(valor)) {
        v.servidores = servidoresPostgres(*libpq);
        // Decoded, it may hold any byte: shown as UTF-8 all the same.
        if (!libpq->user.value_or("").empty())
            v.usuario = TextoIntegraciones::extractoUtf8(*libpq->user, libpq->user->size());
        return v;
    }
    const auto p = partes(valor);
    if (!p) return v;
    for (const std::string_view s : trozos(p->servidores, ",")) v.servidores.emplace_back(s);
    if (p->usuario && !credenciales(*p->usuario).usuario.empty())
        v.usuario = std::string(credenciales(*p->usuario).usuario);
    return v;
}

}  // namespace sorvenia::Conexiones
