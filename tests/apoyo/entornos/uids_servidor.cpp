#include "uids_servidor.h"

#include <fcntl.h>
#include <sys/file.h>

#include <fstream>
#include <sstream>

namespace sorvenia::prueba {

namespace {

// Blocks of ten ids between 400 and 899: Debian gives its own system users
// ids from 100 up (adduser) and from 999 down (systemd), and an id of the
// block that the computer already uses is skipped by useradd.
constexpr int primeroDeTodos = 400;
constexpr int tamano = 10;
constexpr int bloques = 50;

// The lock of a block, shared by every test run on the computer: a lock
// held by a process goes with it, however it ends.
Descriptor candadoDe(int primero) {
    const std::string ruta = "/tmp/sorvenia-uids-" + std::to_string(primero) + ".lock";
    Descriptor d(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
    if (!d.abierto()) d = Descriptor(::open(ruta.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (d.abierto() && ::flock(d.fd(), LOCK_EX | LOCK_NB) != 0) d.cerrar();
    return d;
}

}  // namespace

std::optional<UidsServidor> UidsServidor::reservar() {
    for (int i = 0; i < bloques; ++i) {
        const int primero = primeroDeTodos + i * tamano;
        if (Descriptor d = candadoDe(primero); d.abierto()) return UidsServidor(primero, std::move(d));
    }
    return std::nullopt;
}

std::string UidsServidor::loginDefs() const {
    std::ifstream maquina("/etc/login.defs");
    std::ostringstream r;
    for (std::string linea; std::getline(maquina, linea);)
        if (!linea.starts_with("SYS_UID_") && !linea.starts_with("SYS_GID_")) r << linea << '\n';
    const std::string desde = std::to_string(primero_), hasta = std::to_string(primero_ + tamano - 1);
    r << "SYS_UID_MIN " << desde << "\nSYS_UID_MAX " << hasta << "\nSYS_GID_MIN " << desde << "\nSYS_GID_MAX " << hasta
      << '\n';
    return r.str();
}

}  // namespace sorvenia::prueba
