#include "miniaturas.h"

#include <openssl/evp.h>

#include <optional>

#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

struct Imagen {
    std::string tipo;
    std::string bytes;
};

// "data:image/<tipo>[;…];base64,<datos>": the MIME type and the bytes.
std::optional<Imagen> decodificarDataURL(const std::string& url) {
    constexpr std::string_view inicio = "data:image/";
    constexpr std::string_view marca = ";base64,";
    if (url.rfind(inicio, 0) != 0) return std::nullopt;
    const auto coma = url.find(',');
    const auto base64 = url.find(marca);
    if (coma == std::string::npos || base64 == std::string::npos || base64 + marca.size() - 1 != coma)
        return std::nullopt;
    const auto fin = std::min(url.find(';'), coma);
    Imagen imagen{url.substr(5, fin - 5), {}};
    const std::string_view datos = std::string_view(url).substr(coma + 1);
    if (datos.empty() || datos.size() % 4 != 0) return std::nullopt;
    imagen.bytes.resize(datos.size() / 4 * 3);
    const int largo = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(imagen.bytes.data()),
                                      reinterpret_cast<const unsigned char*>(datos.data()), static_cast<int>(datos.size()));
    if (largo < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    const std::size_t relleno = (datos.back() == '=') + (datos.size() > 1 && datos[datos.size() - 2] == '=');
    imagen.bytes.resize(static_cast<std::size_t>(largo) - relleno);
    return imagen;
}

bool esDataURLDeImagen(const json& miniatura) {
    return miniatura.is_string() && miniatura.get_ref<const std::string&>().rfind("data:image/", 0) == 0;
}

// Every thumbnail the data folder holds, indexed again: the service started
// again since the list was given, or the design changed since.
void indexarTodas(Estado& e) {
    e.miniaturas.clear();
    for (const auto& cliente : e.almacen.clientes()) {
        const auto id = cliente.value("id", std::int64_t{0});
        for (const auto& d : e.almacen.disenos(id))
            if (d.contains("miniatura") && esDataURLDeImagen(d["miniatura"]))
                e.miniaturas[sha256Hex(d["miniatura"].get<std::string>())] = {id, d.value("id", "")};
    }
}

std::optional<Imagen> buscar(Estado& e, const std::string& token) {
    const auto it = e.miniaturas.find(token);
    if (it == e.miniaturas.end()) return std::nullopt;
    const auto d = e.almacen.diseno(it->second.first, it->second.second);
    if (!d || !d->contains("miniatura") || !esDataURLDeImagen((*d)["miniatura"])) return std::nullopt;
    const auto& url = (*d)["miniatura"].get_ref<const std::string&>();
    if (sha256Hex(url) != token) return std::nullopt;
    return decodificarDataURL(url);
}

}  // namespace

bool prefiereEnlaces(const Peticion& p) { return p.prefiere.find("miniatura=enlace") != std::string::npos; }

void enlazarMiniatura(Estado& e, const Peticion& p, std::int64_t cliente, json& resumen) {
    if (!resumen.contains("miniatura") || !esDataURLDeImagen(resumen["miniatura"])) return;
    const std::string token = sha256Hex(resumen["miniatura"].get<std::string>());
    e.miniaturas[token] = {cliente, resumen.value("id", "")};
    resumen["miniatura"] = p.base + prefijoMiniaturas + token;
}

Respuesta miniatura(Estado& e, const std::string& token) {
    std::lock_guard bloqueo(e.datos);
    auto imagen = buscar(e, token);
    if (!imagen) {
        indexarTodas(e);
        imagen = buscar(e, token);
    }
    if (!imagen) return {404, "", "text/plain", {}};
    return {200, std::move(imagen->bytes), imagen->tipo, {{"Cache-Control", "private, max-age=31536000, immutable"}}};
}

}  // namespace sorvenia::cuenta_local
