/*
 * Keeps the outstanding secrets in a vector, oldest first. Each call drops the expired ones before
 * doing anything else. emitir appends a new secret, vale checks one without using it up, and
 * gastar removes any secret it finds.
 */
#include "invitaciones.h"

#include <algorithm>

#include "utiles.h"

namespace sorvenia::cuenta_local {

std::string Invitaciones::emitir(const std::string& reto, std::int64_t ahora) {
    olvidarCaducadas(ahora);
    // When 8 are outstanding, a ninth evicts the front one, which is the oldest.
    if (pendientes_.size() >= maximo) pendientes_.erase(pendientes_.begin());
    pendientes_.push_back({azarUrl(32), reto, ahora + vida});
    return pendientes_.back().secreto;
}

void Invitaciones::olvidarCaducadas(std::int64_t ahora) {
    // A secret issued at 1000 expires at 1600. It still counts at 1600 and is gone at 1601.
    std::erase_if(pendientes_, [ahora](const Invitacion& i) { return i.caduca < ahora; });
}

std::vector<Invitaciones::Invitacion>::iterator Invitaciones::buscar(const std::string& secreto, std::int64_t ahora) {
    olvidarCaducadas(ahora);
    // An empty secret never matches.
    if (secreto.empty()) return pendientes_.end();
    return std::find_if(pendientes_.begin(), pendientes_.end(),
                        [&](const Invitacion& i) { return igualesSinFugas(i.secreto, secreto); });
}

bool Invitaciones::vale(const std::string& secreto, const std::string& reto, std::int64_t ahora) {
    const auto it = buscar(secreto, ahora);
    return it != pendientes_.end() && it->reto == reto;
}

bool Invitaciones::gastar(const std::string& secreto, const std::string& reto, std::int64_t ahora) {
    const auto it = buscar(secreto, ahora);
    if (it == pendientes_.end()) return false;
    const bool suyo = it->reto == reto;
    // Removed even when the challenge differs, so a post with the wrong challenge still uses the
    // secret up.
    pendientes_.erase(it);
    return suyo;
}

}  // namespace sorvenia::cuenta_local
