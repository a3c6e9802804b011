#include "fichero_registro.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <utility>

namespace sorvenia::cuenta_local {
namespace {

namespace fs = std::filesystem;

constexpr mode_t soloDelUsuario = 0600;

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int d) : d_(d) {}
    ~Descriptor() {
        if (d_ >= 0) ::close(d_);
    }
    Descriptor(Descriptor&& otro) noexcept : d_(std::exchange(otro.d_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int operator*() const { return d_; }

private:
    int d_;
};

struct Abierto {
    Descriptor d;
    off_t tamano;
};

// A log file opened with `flags`, made the user's alone, with its size;
// nothing when it is not a regular file of the user's. Never through a
// link (its target's mode would change) nor into a FIFO (the open or the
// write would wait for a reader).
std::optional<Abierto> abrirPrivado(const fs::path& ruta, int flags) {
    Descriptor d(::open(ruta.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, soloDelUsuario));
    struct stat datos {};
    if (*d < 0 || ::fstat(*d, &datos) != 0 || !S_ISREG(datos.st_mode)) return std::nullopt;
    if ((datos.st_mode & 07777) != soloDelUsuario && ::fchmod(*d, soloDelUsuario) != 0) return std::nullopt;
    return Abierto{std::move(d), datos.st_size};
}

// Where the file's last whole line ends (0 when it has none).
off_t finDeLaUltimaLinea(int d, off_t tamano) {
    std::array<char, 4096> bloque{};
    for (off_t fin = tamano; fin > 0;) {
        const off_t inicio = fin > static_cast<off_t>(bloque.size()) ? fin - static_cast<off_t>(bloque.size()) : 0;
        const ssize_t leidos = ::pread(d, bloque.data(), static_cast<std::size_t>(fin - inicio), inicio);
        if (leidos != fin - inicio) return tamano;  // unreadable: left as it is
        for (off_t i = fin - inicio; i > 0; --i)
            if (bloque[static_cast<std::size_t>(i - 1)] == '\n') return inicio + i;
        fin = inicio;
    }
    return 0;
}

}  // namespace

fs::path rutaRotada(const fs::path& ruta, int viejo) {
    return viejo == 0 ? ruta : fs::path(ruta.string() + "." + std::to_string(viejo));
}

FicheroRegistro::FicheroRegistro(fs::path ruta, std::uintmax_t maximo) : ruta_(std::move(ruta)), maximo_(maximo) {
    // Opening a file makes it private; the rotated ones need nothing else.
    for (int viejo = viejos; viejo >= 1; --viejo) (void)abrirPrivado(rutaRotada(ruta_, viejo), O_RDONLY);
    if (const auto actual = abrirPrivado(ruta_, O_RDWR)) {
        if (const off_t fin = finDeLaUltimaLinea(*actual->d, actual->tamano); fin < actual->tamano)
            (void)::ftruncate(*actual->d, fin);
    }
}

void FicheroRegistro::rotar() const {
    std::error_code error;
    for (int i = viejos; i > 1; --i) fs::rename(rutaRotada(ruta_, i - 1), rutaRotada(ruta_, i), error);
    fs::rename(ruta_, rutaRotada(ruta_, 1), error);
}

void FicheroRegistro::anadir(std::string_view linea) {
    std::error_code error;
    const auto tamano = fs::file_size(ruta_, error);
    if (!error && tamano > 0 && tamano + linea.size() > maximo_) rotar();
    const auto abierto = abrirPrivado(ruta_, O_WRONLY | O_APPEND | O_CREAT);
    if (!abierto) return;
    const auto& [d, antes] = *abierto;
    // One write: the line lands after the file's end as a whole, or the
    // disk took only part of it (full), or none.
    ssize_t escritos = 0;
    do {
        escritos = ::write(*d, linea.data(), linea.size());
    } while (escritos < 0 && errno == EINTR);
    // What went of a line cut short is cut off again, so that the next
    // entry starts a line.
    if (escritos > 0 && escritos < static_cast<ssize_t>(linea.size())) (void)::ftruncate(*d, antes);
}

}  // namespace sorvenia::cuenta_local
