/*
 * Collects the output lines of a run's reader threads under one mutex and hands them to the one
 * coroutine waiting on the main thread. Each delivery, stream end and exit calls despertar, which
 * resumes that coroutine once there are lines or all three ends have come; tomar then empties the
 * batch and frees writers blocked on the byte limit.
 */
#include "plataforma/buzon.h"

#include <utility>

#include "plataforma/tarea.h"

namespace sorvenia::Hijos {

void Buzon::entregar(std::vector<std::string> lineas) {
    std::unique_lock bloqueo(mutex_);
    for (auto& l : lineas) {
        // Each line counts one byte more than its text, so even empty lines weigh toward the 1 <<
        // 20 limit.
        bytes_ += l.size() + 1;
        lineas_.push_back(std::move(l));
    }
    despertar(bloqueo);
    // The wait comes after the wake-up, so the coroutine's tomar can free the room this waits for.
    espacio_.wait(bloqueo, [this] { return bytes_ < maximoPendiente; });
}

void Buzon::terminar() {
    std::unique_lock bloqueo(mutex_);
    --pendientes_;
    despertar(bloqueo);
}

void Buzon::salio(std::int32_t estado) {
    std::unique_lock bloqueo(mutex_);
    estado_ = estado;
    --pendientes_;
    despertar(bloqueo);
}

std::int32_t Buzon::estado() const {
    std::lock_guard bloqueo(mutex_);
    return estado_;
}

bool Buzon::Siguiente::await_suspend(std::coroutine_handle<> h) {
    std::lock_guard bloqueo(buzon.mutex_);
    // Returning false continues the coroutine without suspending; checking under the lock means a
    // delivery cannot slip between this check and storing the handle.
    if (buzon.listo()) return false;
    buzon.esperando_ = h;
    return true;
}

Buzon::Lote Buzon::tomar() {
    Lote lote;
    {
        std::lock_guard bloqueo(mutex_);
        lote.lineas = std::exchange(lineas_, {});
        bytes_ = 0;
        lote.fin = pendientes_ == 0;
    }
    espacio_.notify_all();
    return lote;
}

void Buzon::despertar(std::unique_lock<std::mutex>& bloqueo) {
    if (!listo()) return;
    auto h = std::exchange(esperando_, nullptr);
    if (!h) return;
    // The lock is released because the resumed coroutine's tomar takes the same mutex.
    bloqueo.unlock();
    enPrincipal([h] { h.resume(); });
    bloqueo.lock();
}

}  // namespace sorvenia::Hijos
