/*
 * Forks a child that takes a mount namespace of its own and mounts an empty read-only 64k tmpfs on
 * the folder. The child reports 's' or 'n' through one pipe, then blocks on a second pipe until
 * the object closes it. The test reaches the disk through /proc/<pid>/root.
 */
#include "disco_solo_lectura.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace sorvenia::prueba {

DiscoSoloLectura::DiscoSoloLectura(const std::filesystem::path& carpeta) {
    int aviso[2];
    int espera[2];
    if (::pipe(aviso) != 0) return;
    if (::pipe(espera) != 0) {
        ::close(aviso[0]);
        ::close(aviso[1]);
        return;
    }
    const std::string destino = carpeta.string();
    hijo_ = ::fork();
    if (hijo_ == 0) {
        // Only system calls here: the test process has other threads.
        ::close(aviso[0]);
        ::close(espera[1]);
        // Making "/" recursively private keeps the tmpfs from propagating to the machine's mounts.
        const bool montado = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount("tmpfs", destino.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        const char senal = montado ? 's' : 'n';
        (void)!::write(aviso[1], &senal, 1);
        char c;
        // read returns 0 only once the parent's end, seguir_, is closed.
        while (::read(espera[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(aviso[1]);
    ::close(espera[0]);
    seguir_ = espera[1];
    char senal = 'n';
    // A failed fork, or a child that ends without writing, leaves listo_ false.
    if (hijo_ > 0 && ::read(aviso[0], &senal, 1) == 1 && senal == 's') {
        listo_ = true;
        ruta_ = std::filesystem::path("/proc") / std::to_string(hijo_) / "root" / carpeta.relative_path();
    }
    ::close(aviso[0]);
}

DiscoSoloLectura::~DiscoSoloLectura() {
    // Closing comes first; otherwise waitpid would block on a child that never leaves its loop.
    if (seguir_ >= 0) ::close(seguir_);
    if (hijo_ > 0) ::waitpid(hijo_, nullptr, 0);
}

}  // namespace sorvenia::prueba
