#pragma once
// The end-to-end tests' polling waits. A wait asks again and again (each
// look may be an order to the application) until its condition holds or its
// deadline passes; while it runs, this thread knows that deadline, so that
// an order made inside it waits for its answer only a short while: an order
// whose call the engine dropped then costs one look, and the wait's own
// deadline decides, instead of one dropped answer using the whole wait up.

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "espera.h"

namespace sorvenia::prueba {

using Instante = std::chrono::steady_clock::time_point;

// The deadline of the polling wait this thread is inside, if any (of
// nested ones, the earliest).
std::optional<Instante> finDeLaEsperaEnCurso();

// While it lives, this thread is inside a polling wait that ends at `fin`.
class DentroDeUnaEspera {
public:
    explicit DentroDeUnaEspera(Instante fin);
    ~DentroDeUnaEspera();
    DentroDeUnaEspera(const DentroDeUnaEspera&) = delete;
    DentroDeUnaEspera& operator=(const DentroDeUnaEspera&) = delete;

private:
    std::optional<Instante> anterior_;
};

// Looks at `condicion` until it holds (true) or `fin` passes (false). The
// pause between two looks starts at 5 ms and doubles up to 200 ms: what
// comes at once (the channel's answer to an order) is seen at once, and a
// long wait asks about five times a second.
template <class F>
bool sondearHasta(Instante fin, F condicion) {
    auto pausa = std::chrono::milliseconds(5);
    while (!condicion()) {
        if (std::chrono::steady_clock::now() >= fin) return false;
        std::this_thread::sleep_for(pausa);
        pausa = std::min(pausa * 2, std::chrono::milliseconds(200));
    }
    return true;
}

// Polls `condicion` until it holds or `limite` (times the wait factor,
// espera.h) passes; a wait that runs out says where it was called.
template <class F>
bool esperarQue(F condicion, std::chrono::milliseconds limite = std::chrono::seconds(20),
                const char* archivo = __builtin_FILE(), unsigned linea = __builtin_LINE()) {
    const Instante fin = std::chrono::steady_clock::now() + holgura(limite);
    const DentroDeUnaEspera dentro(fin);
    if (sondearHasta(fin, condicion)) return true;
    avisarEsperaAgotada(limite, archivo, linea);
    return false;
}

}  // namespace sorvenia::prueba
