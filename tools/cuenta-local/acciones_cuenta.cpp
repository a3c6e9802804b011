// The customer's own data: the bare GET, agency data, domain search, store,
// panel links and the revoke.
#include <algorithm>
#include <cctype>

#include "acciones.h"
#include "comun/json_acotado.h"
#include "miniaturas.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

// 8 MiB, measured on the raw body before any parsing.
constexpr std::size_t agenciaMaxima = 8u * 1024u * 1024u;
// Added to ahora() to give a panel session's expiry.
constexpr std::int64_t vidaSesionPanel = 300;

// Letters, digits and hyphens of the search text, lowercase: the name part
// of the domains offered.
std::string etiquetaDe(const std::string& q, std::string& tldPedido) {
    std::string texto;
    for (const char c : q) texto.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (const auto punto = texto.find('.'); punto != std::string::npos) {
        tldPedido = texto.substr(punto + 1);
        texto.resize(punto);
    }
    std::string etiqueta;
    for (const char c : texto)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') etiqueta.push_back(c);
    while (!etiqueta.empty() && etiqueta.front() == '-') etiqueta.erase(0, 1);
    while (!etiqueta.empty() && etiqueta.back() == '-') etiqueta.pop_back();
    // A DNS label holds at most 63 characters, so longer text is cut there.
    return etiqueta.substr(0, 63);
}

}  // namespace

// Listing form of a stored design: the same fields with defaults when missing, the doc left out,
// and miniatura copied only when it is a string.
json resumenDeDiseno(const json& d) {
    json r{{"id", d.value("id", "")},
           {"nombre", d.value("nombre", "")},
           {"version", d.value("version", std::int64_t{1})},
           {"creado", d.value("creado", "")},
           {"modificado", d.value("modificado", "")}};
    if (d.contains("miniatura") && d["miniatura"].is_string()) r["miniatura"] = d["miniatura"];
    return r;
}

Respuesta cuerpoNoValido() { return respuestaError(400, "cuerpo_invalido", "La petición no trae los datos esperados."); }

Respuesta disenoNoExiste() { return respuestaError(404, "no_existe", "Ese diseño ya no existe en tu cuenta."); }

// A body nested past a design's bounds is no request of the application's.
std::optional<json> objetoDelCuerpo(const Peticion& p) {
    // Besides the nesting bound, a parse failure or a top-level value that is not an object gives
    // nullopt, so callers can use contains and [] on the result directly.
    auto j = JsonAcotado::analizar(p.cuerpo, JsonAcotado::documentos);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

// All or nothing: a missing or non-object "archivos", any non-string value, or any path that
// rutaRelativaSegura rejects discards the whole map; an empty object gives an empty map.
std::optional<std::map<std::string, std::string>> archivosDe(const json& cuerpo) {
    const auto it = cuerpo.find("archivos");
    if (it == cuerpo.end() || !it->is_object()) return std::nullopt;
    std::map<std::string, std::string> archivos;
    for (const auto& [ruta, texto] : it->items()) {
        if (!texto.is_string() || !rutaRelativaSegura(ruta)) return std::nullopt;
        archivos.emplace(ruta, texto.get<std::string>());
    }
    return archivos;
}

// A customer without "id" reads as 0.
std::int64_t idDe(const json& cliente) { return cliente.value("id", std::int64_t{0}); }

// Summaries go newest first: descending by the "modificado" text, then by "id". Designs lacking
// either compare as an empty string and so sort after the others.
Respuesta cuentaEntera(Estado& e, const Peticion& p, const json& cliente) {
    auto disenos = e.almacen.disenos(idDe(cliente));
    std::sort(disenos.begin(), disenos.end(), [](const json& a, const json& b) {
        return std::pair(a.value("modificado", ""), a.value("id", "")) >
               std::pair(b.value("modificado", ""), b.value("id", ""));
    });
    json lista = json::array();
    // When prefiereEnlaces holds, each summary is handed to enlazarMiniatura, and the answer says
    // so in Preference-Applied plus Vary: Prefer, so a cache keeps the two forms apart.
    const bool enlaces = prefiereEnlaces(p);
    for (const auto& d : disenos) {
        lista.push_back(resumenDeDiseno(d));
        // lista.back() is the summary just pushed, edited in place.
        if (enlaces) enlazarMiniatura(e, p, idDe(cliente), lista.back());
    }
    auto r = respuestaJSON({{"yo", {{"id", idDe(cliente)}, {"nombre", cliente.value("nombre", "")}, {"email", cliente.value("email", "")}}},
                          {"disenos", lista},
                          {"vps", cliente.value("vps", json::array())}});
    // This assignment replaces whatever headers respuestaJSON set.
    if (enlaces) r.cabeceras = {{"Preference-Applied", "miniatura=enlace"}, {"Vary", "Prefer"}};
    return r;
}

Respuesta agenciaLeer(Estado& e, const Peticion&, const json& cliente) {
    return respuestaJSON(e.almacen.agencia(idDe(cliente)));
}

// Optimistic versioning: with version 3 stored, a body sending 3 is saved as version 4 and
// answered {"version":4}; a body sending 2 gets 409 with the server's datos and version 3 to merge
// against. With nothing stored the version reads 0, so the first save must send 0.
Respuesta agenciaGuardar(Estado& e, const Peticion& p, const json& cliente) {
    if (p.cuerpo.size() > agenciaMaxima)
        return respuestaError(413, "demasiado_grande", "Los datos de agencia no caben en tu cuenta.");
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo || !cuerpo->contains("version") || !(*cuerpo)["version"].is_number_integer()) return cuerpoNoValido();
    const json actual = e.almacen.agencia(idDe(cliente));
    const std::int64_t version = actual.value("version", std::int64_t{0});
    if ((*cuerpo)["version"].get<std::int64_t>() != version) {
        json conflicto = json::object();
        conflicto["error"] = {{"code", "conflicto"}, {"message", "Otro equipo ha guardado los datos de agencia a la vez."}};
        conflicto["servidor"] = {{"datos", actual.value("datos", json())}, {"version", version}};
        return respuestaJSON(conflicto, 409);
    }
    // Only datos and the new version are stored; any other body field is dropped, and a missing
    // datos becomes null.
    if (!e.almacen.guardarAgencia(idDe(cliente), {{"datos", cuerpo->value("datos", json())}, {"version", version + 1}}))
        return respuestaError(500, "almacen", "No se han podido guardar los datos.");
    return respuestaJSON({{"version", version + 1}});
}

Respuesta dominios(Estado& e, const Peticion& p, const json&) {
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo || !cuerpo->contains("q") || !(*cuerpo)["q"].is_string()) return cuerpoNoValido();
    std::string tldPedido;
    const std::string etiqueta = etiquetaDe((*cuerpo)["q"], tldPedido);
    std::vector<std::string> tlds{"es", "com", "net", "org", "eu"};
    // A requested TLD outside the defaults goes first: "tienda.io" offers io, es, com, net, org,
    // eu, while "tienda.com" keeps the default order.
    if (!tldPedido.empty() && std::find(tlds.begin(), tlds.end(), tldPedido) == tlds.end()) tlds.insert(tlds.begin(), tldPedido);
    const auto ocupados = e.almacen.dominiosOcupados();
    json lista = json::array();
    // An empty label, e.g. from a query of only punctuation, offers no domains, but the pack is
    // still sent.
    for (const auto& tld : etiqueta.empty() ? std::vector<std::string>{} : tlds) {
        const std::string dominio = etiqueta + "." + tld;
        // Availability is an exact string match against the taken list, searched once per TLD.
        const bool libre = std::find(ocupados.begin(), ocupados.end(), dominio) == ocupados.end();
        lista.push_back({{"dominio", dominio}, {"tld", tld}, {"libre", libre}});
    }
    return respuestaJSON({{"dominios", lista},
                          {"pack", {{"mes", 5}, {"meses", 12}, {"base", 60}, {"plan", "Hosting Web"},
                                    {"checkout", "/panel/comprar.php?producto=web"}}}});
}

// The catalogue with the customer's own domains beside its sections: one
// per hosting, with the hosting's plan.
Respuesta tienda(Estado& e, const Peticion&, const json& cliente) {
    json catalogo = e.almacen.tienda();
    // A catalogue that is not an object is passed back unchanged, without the customer's domains.
    if (!catalogo.is_object()) return respuestaJSON({{"tienda", catalogo}});
    json dominios = json::array();
    // Hostings that are not objects or lack a string "dominio" are skipped; a missing plan becomes
    // "".
    for (const auto& h : cliente.value("hostings", json::array()))
        if (h.is_object() && h.contains("dominio") && h["dominio"].is_string())
            dominios.push_back({{"dominio", h["dominio"]}, {"plan", h.value("plan", "")}});
    catalogo["dominios"] = std::move(dominios);
    return respuestaJSON({{"tienda", std::move(catalogo)}});
}

Respuesta sesion(Estado& e, const Peticion& p, const json& cliente) {
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo || !cuerpo->contains("ir") || !(*cuerpo)["ir"].is_string()) return cuerpoNoValido();
    const std::string ir = (*cuerpo)["ir"];
    // rfind at position 0 tests only the prefix, so "/panel/x" passes and "/otra/panel/" does not.
    if (ir.rfind("/panel/", 0) != 0) return respuestaError(400, "ir_invalido", "Esa página no es del panel.");
    const std::string token = azarUrl(24);
    // The token maps to the customer, the target page and the expiry; the returned URL carries the
    // same ir, URL-encoded.
    e.sesiones[token] = {idDe(cliente), ir, ahora() + vidaSesionPanel};
    return respuestaJSON({{"url", p.base + "/panel/entrar.php?token=" + token + "&ir=" + codificarURL(ir, true)}});
}

Respuesta desconectar(Estado& e, const Peticion& p, const json&) {
    // Without a key in the request, && skips quitarClave and the answer is ok:false; otherwise ok
    // is quitarClave's result.
    return respuestaJSON({{"ok", p.clave && e.almacen.quitarClave(*p.clave)}});
}

}  // namespace sorvenia::cuenta_local
