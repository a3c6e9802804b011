#include "plataforma/carpeta_privada.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace sorvenia {
namespace {

constexpr mode_t modoPrivado = 0700;

Fallo falloSistema(const std::filesystem::path& ruta, int error) {
    return Fallo{
        "No se ha podido preparar la carpeta «" + ruta.string() + "»: " + std::generic_category().message(error) + ".",
        "fichero"};
}

Fallo ajena(const std::filesystem::path& ruta, const std::string& porque) {
    return Fallo{"No se usa la carpeta «" + ruta.string() + "»: " + porque + ".", "carpeta_ajena"};
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The checks on what lstat or fstat saw; empty when it may be taken.
std::optional<Fallo> rechazo(const std::filesystem::path& ruta, const struct stat& st, uid_t uid) {
    if (S_ISLNK(st.st_mode)) return ajena(ruta, "es un enlace");
    if (!S_ISDIR(st.st_mode)) return ajena(ruta, "no es una carpeta");
    if (st.st_uid != uid) return ajena(ruta, "es de otro usuario");
    return std::nullopt;
}

}  // namespace

Hecho asegurarCarpetaPrivada(const std::filesystem::path& ruta, uid_t uid) {
    // mkdir never follows a link at the last component: a planted one makes
    // it fail with EEXIST, and the checks below refuse it.
    if (::mkdir(ruta.c_str(), modoPrivado) != 0 && errno != EEXIST) return falloSistema(ruta, errno);
    struct stat visto {};
    if (::lstat(ruta.c_str(), &visto) != 0) return falloSistema(ruta, errno);
    if (auto no = rechazo(ruta, visto, uid)) return *no;
    if ((visto.st_mode & 07777) == modoPrivado) return hecho();

    // The mode is fixed on the folder that was checked: opened without
    // following a link, and the same file as the one lstat saw.
    const Descriptor abierta(::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (abierta.fd() < 0) return errno == ELOOP ? ajena(ruta, "es un enlace") : falloSistema(ruta, errno);
    struct stat st {};
    if (::fstat(abierta.fd(), &st) != 0) return falloSistema(ruta, errno);
    if (st.st_dev != visto.st_dev || st.st_ino != visto.st_ino) return ajena(ruta, "ha cambiado mientras se revisaba");
    if (auto no = rechazo(ruta, st, uid)) return *no;
    if (::fchmod(abierta.fd(), modoPrivado) != 0) return falloSistema(ruta, errno);
    return hecho();
}

}  // namespace sorvenia
