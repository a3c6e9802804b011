/*
 * Keeps, per server, the last listing's folder and entries keyed by their UTF-8-repaired spelling,
 * and turns a spelling sent back by the page into the original bytes. Unknown servers, unlisted
 * spellings and colliding spellings give nothing.
 */
#include "servidores/rutas_listadas.h"

#include "comun/utf8.h"

namespace sorvenia {

void RutasListadas::recordar(std::int64_t servidor, const ArchivosRemotos::Listado& listado) {
    Ultimo u{repararUtf8(listado.carpeta), listado.carpeta, {}};
    for (const auto& e : listado.entradas) {
        // A second entry with the same repaired spelling empties the stored bytes, so any further
        // duplicate also finds nothing and both are refused.
        const auto [donde, nueva] = u.entradas.try_emplace(repararUtf8(e.ruta), e.ruta);
        if (!nueva) donde->second.reset();
    }
    ultimos_[servidor] = std::move(u);
}

std::optional<std::string> RutasListadas::entrada(std::int64_t servidor, std::string_view pedida) const {
    const auto u = ultimos_.find(servidor);
    if (u == ultimos_.end()) return std::nullopt;
    const auto e = u->second.entradas.find(pedida);
    return e == u->second.entradas.end() ? std::nullopt : e->second;
}

std::optional<std::string> RutasListadas::carpeta(std::int64_t servidor, std::string_view pedida) const {
    const auto u = ultimos_.find(servidor);
    // The folder is answered only for an exact match of its repaired spelling.
    if (u == ultimos_.end() || u->second.carpetaPagina != pedida) return std::nullopt;
    return u->second.carpeta;
}

}  // namespace sorvenia
