/*
 * Serves stored thumbnails through links whose token is the SHA-256 hex of the data URL.
 * enlazarMiniatura replaces a summary's data URL with such a link and records, in
 * Estado::miniaturas, the token against the customer and design id. miniatura looks the token up
 * and re-reads that design, serving the picture only if the hash still matches. On a miss it
 * rebuilds the whole index once before answering 404.
 */
#include "miniaturas.h"

#include <optional>

#include "imagen_miniatura.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

bool esDataURLDeImagen(const json& miniatura) {
    // Only a prefix check; imagenServible does the full check.
    return miniatura.is_string() && miniatura.get_ref<const std::string&>().rfind("data:image/", 0) == 0;
}

// Every thumbnail the data folder holds, indexed again: the service started
// again since the list was given, or the design changed since.
void indexarTodas(Estado& e) {
    // Rebuilt from scratch, so tokens of thumbnails that have changed disappear.
    e.miniaturas.clear();
    for (const auto& cliente : e.almacen.clientes()) {
        const auto id = cliente.value("id", std::int64_t{0});
        for (const auto& d : e.almacen.disenos(id))
            if (d.contains("miniatura") && esDataURLDeImagen(d["miniatura"]))
                e.miniaturas[sha256Hex(d["miniatura"].get<std::string>())] = {id, d.value("id", "")};
    }
}

std::optional<ImagenMiniatura> buscar(Estado& e, const std::string& token) {
    const auto it = e.miniaturas.find(token);
    if (it == e.miniaturas.end()) return std::nullopt;
    const auto d = e.almacen.diseno(it->second.first, it->second.second);
    if (!d || !d->contains("miniatura") || !esDataURLDeImagen((*d)["miniatura"])) return std::nullopt;
    const auto& url = (*d)["miniatura"].get_ref<const std::string&>();
    // A design whose thumbnail has changed since the link was given is not served under the old
    // token.
    if (sha256Hex(url) != token) return std::nullopt;
    return imagenServible(url);
}

}  // namespace

// A substring match: "miniatura=enlace" anywhere in Prefer counts.
bool prefiereEnlaces(const Peticion& p) { return p.prefiere.find("miniatura=enlace") != std::string::npos; }

void enlazarMiniatura(Estado& e, const Peticion& p, std::int64_t cliente, json& resumen) {
    if (!resumen.contains("miniatura") || !esDataURLDeImagen(resumen["miniatura"])) return;
    // A data URL that is not a PNG, JPEG or WebP picture is removed from the summary rather than
    // linked.
    if (!imagenServible(resumen["miniatura"].get_ref<const std::string&>())) {
        resumen.erase("miniatura");
        return;
    }
    const std::string token = sha256Hex(resumen["miniatura"].get<std::string>());
    e.miniaturas[token] = {cliente, resumen.value("id", "")};
    // The link is the request's base, then the prefix, then the 64-hex-digit token.
    resumen["miniatura"] = p.base + std::string(prefijoMiniaturas) + token;
}

Respuesta miniatura(Estado& e, const Peticion& p) {
    // The token is whatever follows the prefix in the path.
    const std::string token = p.ruta.substr(prefijoMiniaturas.size());
    auto imagen = buscar(e, token);
    if (!imagen) {
        indexarTodas(e);
        imagen = buscar(e, token);
    }
    if (!imagen) return {404, "", "text/plain", {}};
    // A year's immutable caching: the token is the content's hash, so a changed thumbnail gets a
    // new address.
    return {200, std::move(imagen->bytes), imagen->tipo, {{"Cache-Control", "private, max-age=31536000, immutable"}}};
}

}  // namespace sorvenia::cuenta_local
