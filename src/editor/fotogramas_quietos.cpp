#include "editor/fotogramas_quietos.h"

namespace sorvenia {
namespace {

enum class Fase { antes, activa, despues };

// The interval is half-open: at its start the animation already moves, at
// its end it has reached its last state for good.
Fase faseEn(const TramoAnimado& t, double ms) {
    if (ms < t.inicio) return Fase::antes;
    if (!t.fin || ms < *t.fin) return Fase::activa;
    return Fase::despues;
}

bool quieto(const std::vector<TramoAnimado>& tramos, double antes, double ahora) {
    for (const TramoAnimado& t : tramos) {
        const Fase f = faseEn(t, ahora);
        if (f == Fase::activa || f != faseEn(t, antes)) return false;
    }
    return true;
}

}  // namespace

std::vector<bool> fotogramasQuietos(const std::vector<TramoAnimado>& tramos, int fotogramas, int fps) {
    std::vector<bool> quietos(static_cast<std::size_t>(fotogramas > 0 ? fotogramas : 0), false);
    if (fps < 1) return quietos;
    for (int i = 1; i < fotogramas; ++i)
        quietos[static_cast<std::size_t>(i)] = quieto(tramos, 1000.0 * (i - 1) / fps, 1000.0 * i / fps);
    return quietos;
}

}  // namespace sorvenia
