/*
 * Replaces a file's contents in one step. The bytes go to a hidden temporary file beside it, which
 * is then renamed over the target, so the path shows either the old file or the whole new one. On
 * any failure the temporary is removed and a Fallo names the file and the system's reason.
 */
#include "aplicaciones/escritura_proyecto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "plataforma/motivo_sistema.h"

namespace sorvenia {

Hecho escribirArchivo(const std::filesystem::path& fichero, std::string_view bytes, mode_t modo) {
    const auto fallo = [&](int numero) {
        return Fallo{"No se ha podido escribir " + fichero.filename().string() + ": " + motivoDelSistema(numero) + ".",
                     ""};
    };
    struct stat previo {};
    // An existing file keeps its own permission bits (07777 keeps rwx plus setuid, setgid and
    // sticky, not the file type); `modo` applies only to a new file.
    if (::stat(fichero.c_str(), &previo) == 0) modo = previo.st_mode & 07777;
    // The temporary sits in the same folder so the rename stays within one file system; for
    // "app.js" the template is ".app.js.XXXXXX".
    std::string plantilla = (fichero.parent_path() / ("." + fichero.filename().string() + ".XXXXXX")).string();
    std::vector<char> nombre(plantilla.begin(), plantilla.end());
    nombre.push_back('\0');
    const int fd = ::mkostemp(nombre.data(), O_CLOEXEC);
    if (fd < 0) return fallo(errno);
    const std::string temporal(nombre.data());
    const auto abandonar = [&](int numero) {
        ::close(fd);
        ::unlink(temporal.c_str());
        return fallo(numero);
    };
    // write may accept fewer bytes than asked, so the loop resumes from `escrito`; EINTR retries
    // without counting anything.
    for (std::size_t escrito = 0; escrito < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + escrito, bytes.size() - escrito);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandonar(errno);
        escrito += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, modo) != 0) return abandonar(errno);
    // A failing close can report a write that never reached the file, so it aborts too; the
    // descriptor is not closed a second time.
    if (::close(fd) != 0) {
        const int numero = errno;
        ::unlink(temporal.c_str());
        return fallo(numero);
    }
    if (::rename(temporal.c_str(), fichero.c_str()) != 0) {
        const int numero = errno;
        ::unlink(temporal.c_str());
        return fallo(numero);
    }
    return hecho();
}

}  // namespace sorvenia
