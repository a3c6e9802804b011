/*
 * Reads the test's time limit from the environment and arms a watchdog thread; the thread waits on
 * `aviso_` until the destructor sets `desarmado_` or the limit passes. When the limit passes, it
 * kills the started process groups, saves the logs, removes the test folder and ends the process.
 */
#include "limite_prueba.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "proceso.h"
#include "restos_e2e.h"

namespace sorvenia::prueba {

std::optional<std::chrono::seconds> limiteDePrueba() {
    const char* texto = std::getenv("SORVENIA_LIMITE_PRUEBA");
    if (texto == nullptr || *texto == '\0') return std::nullopt;
    char* fin = nullptr;
    const long segundos = std::strtol(texto, &fin, 10);
    // strtol stops at the first non-digit: "30s" leaves `fin` on 's' and is refused, as are "0"
    // and negatives.
    if (*fin != '\0' || segundos <= 0) return std::nullopt;
    return std::chrono::seconds(segundos);
}

LimitePrueba::LimitePrueba(std::chrono::seconds limite, std::string nombre, std::filesystem::path carpeta) {
    vigia_ = std::thread([this, limite, nombre = std::move(nombre), carpeta = std::move(carpeta)] {
        std::unique_lock cerrojo(mutex_);
        // The predicate covers spurious wakeups and a disarm that came before the wait began; true
        // means disarmed.
        if (aviso_.wait_for(cerrojo, limite, [this] { return desarmado_; })) return;
        std::fprintf(stderr,
                     "\n%s no ha terminado en su límite de %lld s: se paran los procesos que arrancó y termina el "
                     "programa.\n",
                     nombre.c_str(), static_cast<long long>(limite.count()));
        std::fflush(stderr);
        matarGruposVivos();
        const auto restos = carpetaRestos(nombre);
        guardarRegistros(carpeta, restos / "registros");
        avisarRestos(restos);
        std::error_code ec;
        // Errors go to `ec`, so a folder that cannot be removed does not stop the exit.
        std::filesystem::remove_all(carpeta, ec);
        // The main thread is stuck in the test: no destructor may run.
        ::_exit(1);
    });
}

LimitePrueba::~LimitePrueba() {
    {
        const std::lock_guard cerrojo(mutex_);
        desarmado_ = true;
    }
    aviso_.notify_one();
    // After the join, the thread no longer touches this object's members.
    vigia_.join();
}

}  // namespace sorvenia::prueba
