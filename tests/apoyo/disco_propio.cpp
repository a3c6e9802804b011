#include "disco_propio.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

namespace sorvenia::prueba {
namespace {

// What a user other than root writes into its new user namespace to keep
// its own ids there: without a mapping, the tmpfs it mounts would refuse
// every file the test makes (EOVERFLOW). Made before the fork, since the
// child may only make system calls.
struct MapasPropios {
    std::string uid = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    std::string gid = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
};

bool escribirEnHijo(const char* ruta, const std::string& texto) {
    const int d = ::open(ruta, O_WRONLY | O_CLOEXEC);
    if (d < 0) return false;
    const bool escrito = ::write(d, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    return ::close(d) == 0 && escrito;
}

// In the child: a namespace of its own, then the disk on `destino`.
bool montarEnHijo(const std::string& destino, const std::string& opciones, bool soloLectura,
                  const MapasPropios& mapas) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !escribirEnHijo("/proc/self/setgroups", "deny") ||
               !escribirEnHijo("/proc/self/uid_map", mapas.uid) || !escribirEnHijo("/proc/self/gid_map", mapas.gid)) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", destino.c_str(), "tmpfs", soloLectura ? MS_RDONLY : 0, opciones.c_str()) == 0;
}

}  // namespace

DiscoPropio::DiscoPropio(const std::filesystem::path& carpeta, MontajeDisco montaje) {
    std::array<int, 2> aviso{};
    std::array<int, 2> espera{};
    if (::pipe(aviso.data()) != 0) return;
    if (::pipe(espera.data()) != 0) {
        ::close(aviso[0]);
        ::close(aviso[1]);
        return;
    }
    const std::string destino = carpeta.string();
    const std::string opciones = "size=" + std::to_string(montaje.bytes);
    const MapasPropios mapas;
    hijo_ = ::fork();
    if (hijo_ == 0) {
        // Only system calls here: the test process has other threads.
        ::close(aviso[0]);
        ::close(espera[1]);
        const char senal = montarEnHijo(destino, opciones, montaje.soloLectura, mapas) ? 's' : 'n';
        (void)!::write(aviso[1], &senal, 1);
        char c;
        while (::read(espera[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(aviso[1]);
    ::close(espera[0]);
    seguir_ = espera[1];
    char senal = 'n';
    if (hijo_ > 0 && ::read(aviso[0], &senal, 1) == 1 && senal == 's') {
        listo_ = true;
        ruta_ = std::filesystem::path("/proc") / std::to_string(hijo_) / "root" / carpeta.relative_path();
    }
    ::close(aviso[0]);
}

DiscoPropio::~DiscoPropio() {
    if (seguir_ >= 0) ::close(seguir_);
    if (hijo_ > 0) ::waitpid(hijo_, nullptr, 0);
}

}  // namespace sorvenia::prueba
