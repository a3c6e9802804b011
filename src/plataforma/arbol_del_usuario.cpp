#include "plataforma/arbol_del_usuario.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "plataforma/cripto.h"
#include "plataforma/descriptor.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/motivo_sistema.h"
#include "plataforma/solo_del_usuario.h"

namespace sorvenia::SoloDelUsuario {
namespace {

namespace fs = std::filesystem;
using Veredicto = Arbol::Veredicto;

// The longest record ever written: anything longer is not one.
constexpr std::size_t registroMaximo = 4096;

struct Entrada {
    std::string nombre;
    struct stat datos {};
};

struct CerrarCarpeta {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// The entries of the folder open at `fd` (the descriptor is not taken), by
// name, each with its own status (a link's, not its target's); nothing on
// an error, whose number goes to `error`.
std::optional<std::vector<Entrada>> listar(int fd, int& error) {
    const int propio = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (propio < 0) {
        error = errno;
        return std::nullopt;
    }
    const std::unique_ptr<DIR, CerrarCarpeta> carpeta(::fdopendir(propio));
    if (!carpeta) {
        error = errno;
        ::close(propio);
        return std::nullopt;
    }
    std::vector<Entrada> entradas;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(carpeta.get());
        if (!e) break;
        const std::string_view nombre = e->d_name;
        if (nombre == "." || nombre == "..") continue;
        Entrada entrada{std::string(nombre), {}};
        if (::fstatat(fd, entrada.nombre.c_str(), &entrada.datos, AT_SYMLINK_NOFOLLOW) != 0) break;
        entradas.push_back(std::move(entrada));
    }
    if (errno != 0) {
        error = errno;
        return std::nullopt;
    }
    std::ranges::sort(entradas, {}, &Entrada::nombre);
    return entradas;
}

Descriptor abrirCarpeta(int fd, const char* nombre) {
    return Descriptor(::openat(fd, nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool contiene(const fs::path& raiz, const fs::path& ruta) {
    const std::string& r = raiz.native();
    const std::string& p = ruta.native();
    return p == r || (p.size() > r.size() && p.starts_with(r) && (r.ends_with('/') || p[r.size()] == '/'));
}

// Whether the link `nombre` in the folder `carpeta` (a real path inside
// `raiz`, open at `fd`) stays inside `raiz`: its target is followed one
// step at a time as the system would (a link met on the way, or a "..",
// taken where it really leads), and every step must be inside. An absolute
// target must name the folder itself first.
bool enlaceDentro(const fs::path& raiz, const fs::path& carpeta, int fd, const std::string& nombre) {
    std::array<char, 4096> texto{};
    const ssize_t n = ::readlinkat(fd, nombre.c_str(), texto.data(), texto.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= texto.size()) return false;
    const fs::path destino(std::string(texto.data(), static_cast<std::size_t>(n)));
    fs::path actual = carpeta;
    auto paso = destino.begin();
    if (destino.is_absolute()) {
        const auto [enRaiz, enDestino] = std::mismatch(raiz.begin(), raiz.end(), destino.begin(), destino.end());
        if (enRaiz != raiz.end()) return false;
        actual = raiz;
        paso = enDestino;
    }
    for (; paso != destino.end(); ++paso) {
        if (paso->empty() || *paso == ".") continue;
        std::error_code ec;
        actual = fs::weakly_canonical(actual / *paso, ec);
        if (ec || !contiene(raiz, actual)) return false;
    }
    return true;
}

class Recorrido {
public:
    // The folder itself is the first entry looked at.
    explicit Recorrido(fs::path raiz) : raiz_(std::move(raiz)) {
        arbol_.veredicto = Veredicto::seguro;
        arbol_.recorridas = 1;
    }

    // Walks the folder open at `fd`, `relativa` below the root; false once
    // an entry fails.
    bool carpeta(int fd, const fs::path& relativa) {
        int error = 0;
        const auto entradas = listar(fd, error);
        if (!entradas) return ilegible(relativa, error);
        for (const auto& e : *entradas) {
            ++arbol_.recorridas;
            const fs::path ruta = relativa / e.nombre;
            // A link's own mode is always 0777 and means nothing; it cannot
            // be rewritten, only replaced through its folder.
            if (S_ISLNK(e.datos.st_mode)) {
                if (!esDe(e.datos, Dueno::usuarioORoot)) return parar(Veredicto::ajeno, ruta);
                if (!enlaceDentro(raiz_, raiz_ / relativa, fd, e.nombre)) return parar(Veredicto::enlaceFuera, ruta);
                continue;
            }
            if (!seguro(e.datos, Dueno::usuarioORoot)) return parar(Veredicto::ajeno, ruta);
            if (!S_ISDIR(e.datos.st_mode)) continue;
            const Descriptor sub = abrirCarpeta(fd, e.nombre.c_str());
            if (!sub.abierto()) return ilegible(ruta, errno);
            if (!carpeta(sub.fd(), ruta)) return false;
        }
        return true;
    }

    bool parar(Veredicto veredicto, fs::path donde) {
        arbol_.veredicto = veredicto;
        arbol_.donde = donde.empty() ? fs::path(".") : std::move(donde);
        return false;
    }
    bool ilegible(const fs::path& donde, int error) {
        arbol_.motivo = motivoDelSistema(error);
        return parar(Veredicto::ilegible, donde);
    }

    Arbol arbol() && { return std::move(arbol_); }

private:
    fs::path raiz_;
    Arbol arbol_;
};

// The walk of the whole tree at `raiz` (a real path).
Arbol recorrer(const fs::path& raiz) {
    Recorrido r(raiz);
    const Descriptor fd(::open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat datos {};
    if (!fd.abierto() || ::fstat(fd.fd(), &datos) != 0) r.ilegible({}, errno);
    else if (!seguro(datos, Dueno::usuarioORoot)) r.parar(Veredicto::ajeno, {});
    else r.carpeta(fd.fd(), {});
    return std::move(r).arbol();
}

// The generation the file system gave the folder open at `fd` when it was
// made (0 where it keeps none): a folder removed and made again within one
// tick of the files' clock may get the same inode number and times, never
// the same generation.
unsigned long generacion(int fd) {
    long numero = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &numero) != 0) return 0;
    return static_cast<unsigned long>(numero);
}

void anadir(std::string& texto, const std::string& nombre, const struct stat& d) {
    texto += nombre;
    for (const auto numero :
         {static_cast<unsigned long long>(d.st_dev), static_cast<unsigned long long>(d.st_ino),
          static_cast<unsigned long long>(d.st_mode), static_cast<unsigned long long>(d.st_uid),
          static_cast<unsigned long long>(d.st_gid), static_cast<unsigned long long>(d.st_size),
          static_cast<unsigned long long>(d.st_mtim.tv_sec), static_cast<unsigned long long>(d.st_mtim.tv_nsec),
          static_cast<unsigned long long>(d.st_ctim.tv_sec), static_cast<unsigned long long>(d.st_ctim.tv_nsec)})
        texto += ' ' + std::to_string(numero);
    texto += '\n';
}

// The record's text for the tree at `raiz` (a real path) as it is now: the
// folder, this user, and a digest of the status of the folder, of each
// entry in it and of each entry in its subfolders, and of the generation of
// those folders. A package added, removed or replaced, a reinstall, or the
// folder swapped for another changes it. Nothing when the folder cannot be
// read.
std::optional<std::string> huella(const fs::path& raiz) {
    const Descriptor fd(::open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat datos {};
    if (!fd.abierto() || ::fstat(fd.fd(), &datos) != 0) return std::nullopt;
    std::string estado;
    anadir(estado, ". " + std::to_string(generacion(fd.fd())), datos);
    int error = 0;
    const auto entradas = listar(fd.fd(), error);
    if (!entradas) return std::nullopt;
    for (const auto& e : *entradas) {
        anadir(estado, e.nombre, e.datos);
        if (!S_ISDIR(e.datos.st_mode)) continue;
        const Descriptor sub = abrirCarpeta(fd.fd(), e.nombre.c_str());
        const auto dentro = sub.abierto() ? listar(sub.fd(), error) : std::nullopt;
        if (!dentro) return std::nullopt;
        estado += e.nombre + "/ " + std::to_string(generacion(sub.fd())) + "\n";
        for (const auto& d : *dentro) anadir(estado, e.nombre + "/" + d.nombre, d.datos);
    }
    return "sorvenia: árbol revisado\n" + raiz.string() + "\n" + std::to_string(::geteuid()) + "\n" +
           hex(sha256(estado)) + "\n";
}

// The record at `registro` when it is a file of this user's that no one
// else may write (a link is not followed); nothing otherwise.
std::optional<std::string> leerRegistro(const fs::path& registro) {
    const Descriptor fd(::open(registro.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat datos {};
    if (!fd.abierto() || ::fstat(fd.fd(), &datos) != 0 || !S_ISREG(datos.st_mode) || datos.st_uid != ::geteuid() ||
        (datos.st_mode & (S_IWGRP | S_IWOTH)) != 0 || datos.st_size > static_cast<off_t>(registroMaximo))
        return std::nullopt;
    std::string texto;
    while (leerAlgo(fd.fd(), texto) && texto.size() <= registroMaximo) {
    }
    return texto;
}

// Whether no other account can reach anything below the real path `real`:
// a folder on the way to it, itself included, belongs to this user and lets
// neither its group nor others pass (no search bit). Whatever the modes
// inside such a folder, no other account can open, change or add an entry
// there, so a tree found clean stays clean but for this user's (or root's)
// own doing.
bool encerrada(const fs::path& real) {
    for (fs::path carpeta = real;; carpeta = carpeta.parent_path()) {
        struct stat datos {};
        if (::lstat(carpeta.c_str(), &datos) == 0 && S_ISDIR(datos.st_mode) && datos.st_uid == ::geteuid() &&
            (datos.st_mode & (S_IXGRP | S_IXOTH)) == 0)
            return true;
        if (carpeta == carpeta.root_path() || carpeta.empty()) return false;
    }
}

}  // namespace

fs::path registroJunto(const fs::path& raiz) {
    fs::path normal = raiz.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal.parent_path() / (normal.filename().string() + ".revisado");
}

Arbol revisarArbol(const fs::path& raiz, const fs::path& registro, Registro uso) {
    std::error_code ec;
    const fs::path real = fs::canonical(raiz, ec);
    if (ec) {
        Arbol falta;
        falta.donde = ".";
        falta.motivo = motivoDelSistema(ec);
        return falta;
    }
    // The fingerprint sees the top two levels only: it may stand for the
    // whole tree only while no other account can reach into it. A tree
    // others can reach is walked every time, and keeps no record.
    const bool cerrada = encerrada(real);
    // Taken before the walk: a change while it runs makes the next start
    // walk again.
    const auto antes = cerrada ? huella(real) : std::nullopt;
    if (uso == Registro::usar && antes && leerRegistro(registro) == antes) {
        Arbol igual;
        igual.veredicto = Arbol::Veredicto::seguro;
        return igual;
    }
    Arbol arbol = recorrer(real);
    if (arbol.veredicto != Arbol::Veredicto::seguro || !antes) fs::remove(registro, ec);
    else (void)escribirPrivado(registro, *antes);
    return arbol;
}

Arbol revisarPrograma(const fs::path& raiz, const fs::path& programa) {
    const bool camino = programaSeguro(raiz, programa).has_value();
    Arbol arbol = revisarArbol(raiz, registroJunto(raiz), camino ? Registro::usar : Registro::ignorar);
    if (!camino && arbol.veredicto == Veredicto::seguro) {
        arbol.veredicto = Veredicto::ajeno;
        arbol.donde = programa.lexically_relative(raiz);
    }
    return arbol;
}

std::string porQueRechazada(const Arbol& arbol, bool femenino) {
    switch (arbol.veredicto) {
        case Veredicto::enlaceFuera:
            return "tiene un enlace que lleva fuera de su carpeta (" + arbol.donde.string() + ")";
        case Veredicto::ilegible:
            return std::string("no se ha podido comprobar ") + (femenino ? "entera" : "entero") + " (" +
                   arbol.donde.string() + ": " + arbol.motivo + ")";
        case Veredicto::ajeno:
        case Veredicto::seguro: break;
    }
    return std::string(femenino ? "la" : "lo") + " pueden cambiar otras cuentas de este ordenador";
}

}  // namespace sorvenia::SoloDelUsuario
