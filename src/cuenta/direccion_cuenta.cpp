/*
 * Reads the parts of an account address with GLib's URI parser and builds the API endpoint from
 * the base address. Every function parses the text again. Parts stay percent-encoded both on the
 * way in and on the way out.
 */
#include "cuenta/direccion_cuenta.h"

#include "comun/texto.h"

#include <glib.h>

#include <memory>

namespace sorvenia::direccion {
namespace {

// Frees a parsed GUri when the URI pointer goes out of scope.
struct BorrarURI {
    void operator()(GUri* u) const { g_uri_unref(u); }
};
using URI = std::unique_ptr<GUri, BorrarURI>;

// Parsed without decoding: the parts keep their percent-encoding.
URI analizar(const std::string& texto) { return URI(g_uri_parse(texto.c_str(), G_URI_FLAGS_ENCODED, nullptr)); }

}  // namespace

// g_uri_parse accepts only absolute URIs, so relative text gives false.
bool esURL(const std::string& texto) { return analizar(texto) != nullptr; }

std::optional<std::string> host(const std::string& url) {
    const auto u = analizar(url);
    if (!u) return std::nullopt;
    const char* h = g_uri_get_host(u.get());
    // An empty host counts as no host.
    if (h == nullptr || *h == '\0') return std::nullopt;
    return std::string(h);
}

std::optional<int> puerto(const std::string& url) {
    const auto u = analizar(url);
    if (!u) return std::nullopt;
    if (const int p = g_uri_get_port(u.get()); p > 0) return p;
    const char* esquema = g_uri_get_scheme(u.get());
    if (g_ascii_strcasecmp(esquema, "http") == 0) return 80;
    if (g_ascii_strcasecmp(esquema, "https") == 0) return 443;
    return std::nullopt;
}

std::optional<std::string> endpoint(const std::string& base, const ConsultaCuenta& consulta) {
    const auto u = analizar(base);
    if (!u) return std::nullopt;
    std::string ruta = g_uri_get_path(u.get());
    if (ruta.empty() || ruta.back() != '/') ruta.push_back('/');
    ruta += "api/v1/tarvel";
    std::optional<std::string> query;
    // The base's own query survives only when consulta is empty; the fragment is always kept.
    if (const char* q = g_uri_get_query(u.get())) query = q;
    if (!consulta.empty()) {
        query.emplace();
        for (const auto& [nombre, valor] : consulta) {
            if (!query->empty()) query->push_back('&');
            *query += codificarURL(nombre, true) + "=" + codificarURL(valor, true);
        }
    }
    char* texto = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(u.get()), g_uri_get_userinfo(u.get()),
                             g_uri_get_host(u.get()), g_uri_get_port(u.get()), ruta.c_str(),
                             query ? query->c_str() : nullptr, g_uri_get_fragment(u.get()));
    // g_uri_join returns a newly allocated string, which is copied here and then released with
    // g_free.
    std::string resultado(texto);
    g_free(texto);
    return resultado;
}

}  // namespace sorvenia::direccion
