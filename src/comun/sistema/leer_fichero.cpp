#include "comun/sistema/leer_fichero.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sorvenia {

// Plain reads rather than a file stream: a stream's buffer throws when a
// read fails (a /proc file whose process ended between open and read gives
// ESRCH), and a reader of such files must give up quietly instead.
std::optional<std::string> leerFichero(const std::filesystem::path& ruta) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char trozo[16384];
    for (;;) {
        const ssize_t n = ::read(fd, trozo, sizeof trozo);
        if (n > 0) {
            bytes.append(trozo, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ::close(fd);
        if (n < 0) return std::nullopt;
        return bytes;
    }
}

}  // namespace sorvenia
