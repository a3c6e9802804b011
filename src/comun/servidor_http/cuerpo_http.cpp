#include "comun/servidor_http/cuerpo_http.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace sorvenia {
namespace {

class CuerpoDeFichero final : public FuenteCuerpo {
public:
    CuerpoDeFichero(int descriptor, std::size_t largo) : descriptor_(descriptor), largo_(largo) {}
    ~CuerpoDeFichero() override { ::close(descriptor_); }
    CuerpoDeFichero(const CuerpoDeFichero&) = delete;
    CuerpoDeFichero& operator=(const CuerpoDeFichero&) = delete;

    std::size_t largo() const override { return largo_; }

    // The kernel copies from the file to the socket: none of it passes
    // through this process's memory. A file cut short ends the body: the
    // client then sees fewer bytes than were stated.
    std::optional<std::size_t> enviar(int destino, std::size_t hasta) override {
        const std::size_t cuantos = std::min(hasta, largo_ - static_cast<std::size_t>(desde_));
        if (cuantos == 0) return 0;
        for (;;) {
            const ssize_t n = ::sendfile(destino, descriptor_, &desde_, cuantos);
            if (n > 0) return static_cast<std::size_t>(n);
            if (n == 0) return std::nullopt;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return std::nullopt;
        }
    }

private:
    const int descriptor_;
    const std::size_t largo_;
    off_t desde_ = 0;
};

}  // namespace

// Opened without waiting, so that a FIFO put in its place does not hold the
// worker that opens it.
std::shared_ptr<FuenteCuerpo> cuerpoDeFichero(const std::filesystem::path& ruta) {
    const int d = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (d < 0) return nullptr;
    struct stat datos {};
    if (::fstat(d, &datos) != 0 || !S_ISREG(datos.st_mode)) {
        ::close(d);
        return nullptr;
    }
    return std::make_shared<CuerpoDeFichero>(d, static_cast<std::size_t>(datos.st_size));
}

}  // namespace sorvenia
