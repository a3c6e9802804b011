#include "plataforma/preferencias.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "comun/json_acotado.h"
#include "comun/utf8.h"
#include "plataforma/carpetas.h"
#include "plataforma/cripto.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/ficheros_ilegibles.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/tarea.h"

namespace sorvenia {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What tells one version of the file from another without reading it.
struct Firma {
    bool existe = false;
    dev_t dispositivo = 0;
    ino_t inodo = 0;
    off_t tamano = 0;
    timespec modificado{};
    timespec cambiado{};

    static Firma de(const struct stat& datos) {
        return {true, datos.st_dev, datos.st_ino, datos.st_size, datos.st_mtim, datos.st_ctim};
    }
    bool operator==(const Firma& otra) const {
        auto igual = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return existe == otra.existe && dispositivo == otra.dispositivo && inodo == otra.inodo &&
               tamano == otra.tamano && igual(modificado, otra.modificado) && igual(cambiado, otra.cambiado);
    }
};

std::string razon(int error) { return std::generic_category().message(error); }

// The settings file's bounds (see JsonAcotado::registros), and those of a
// value stored under a key, one level inside the file's object (which is a
// value of its own).
constexpr const JsonAcotado::Limites& limites = JsonAcotado::registros;
constexpr JsonAcotado::Limites limitesValor{
    .bytes = limites.bytes, .profundidad = limites.profundidad - 1, .valores = limites.valores - 1};

// Makes each missing folder of the path with mode 0700.
bool crearCarpetas(const fs::path& carpeta) {
    if (carpeta.empty()) return true;
    struct stat datos{};
    if (stat(carpeta.c_str(), &datos) == 0) {
        if (S_ISDIR(datos.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (carpeta.has_relative_path() && carpeta.parent_path() != carpeta && !crearCarpetas(carpeta.parent_path()))
        return false;
    return mkdir(carpeta.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

}  // namespace

struct Preferencias::Estado {
    const fs::path fichero;
    std::mutex cerrojo;
    json contenido = json::object();
    Firma firma;         // of the version in `contenido`
    bool leido = false;  // false until the first access
    std::optional<fs::path> apartado;  // where an unreadable file went, until taken

    // The observers of each key. The pointer never changes; what it points
    // at is the main thread's alone.
    struct Oyentes {
        std::map<std::string, Observadores<>> porClave;
    };
    const std::shared_ptr<Oyentes> oyentes = std::make_shared<Oyentes>();
    std::atomic<bool> observada = false;  // until someone observes, changes post nothing

    explicit Estado(fs::path f) : fichero(std::move(f)) {}

    // Tells the key's observers, on the main thread, that it changed.
    void anunciar(std::string llave) const {
        if (!observada.load(std::memory_order_acquire)) return;
        enPrincipal([debil = std::weak_ptr<Oyentes>(oyentes), llave = std::move(llave)] {
            const auto lista = debil.lock();
            if (!lista) return;
            if (const auto it = lista->porClave.find(llave); it != lista->porClave.end()) it->second.avisar();
        });
    }

    // Brings `contenido` up to date with the file. Holds the lock.
    void refrescar() {
        struct stat datos{};
        Firma actual = stat(fichero.c_str(), &datos) == 0 ? Firma::de(datos) : Firma{};
        if (leido && actual == firma) return;
        leido = true;
        firma = actual;
        contenido = json::object();
        if (!actual.existe) return;

        // Never waits: a FIFO put here is refused, not waited on.
        const int fd = open(fichero.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            apartar();
            return;
        }
        // The descriptor's own version: the path may have been replaced since stat.
        if (fstat(fd, &datos) == 0) firma = Firma::de(datos);
        JsonAcotado::Lectura lectura = JsonAcotado::leerAbierto(fd, limites);
        close(fd);
        if (lectura.estado != JsonAcotado::Estado::leido || !lectura.valor.is_object()) {
            apartar();
            return;
        }
        contenido = std::move(lectura.valor);
    }

    // Moves the unreadable file aside, so that the next change (which
    // rewrites the whole file) does not replace the settings it may still
    // hold, and notes where it went.
    void apartar() {
        auto destino = apartarIlegible(fichero);
        if (!destino) return;
        apartado = std::move(destino);
        firma = Firma{};
    }

    // The JSON value under the key, or null.
    const json* buscar(std::string_view clave) {
        refrescar();
        auto it = contenido.find(repararUtf8(clave));
        return it == contenido.end() ? nullptr : &*it;
    }

    // Stores the value (or removes the key when it is absent) and writes the file.
    bool cambiar(std::string_view clave, std::optional<json> valor) {
        refrescar();
        std::string llave = repararUtf8(clave);
        if (valor)
            contenido[llave] = std::move(*valor);
        else if (contenido.erase(llave) == 0)
            return true;
        // Told even when the file could not be written: this run sees the
        // new value all the same.
        const bool escrito = escribir();
        anunciar(std::move(llave));
        return escrito;
    }

    bool escribir() {
        // A link (a dotfiles checkout, say) is followed: its target is replaced.
        fs::path destino = fichero;
        std::error_code ec;
        if (fs::is_symlink(fichero, ec)) {
            fs::path real = fs::weakly_canonical(fichero, ec);
            if (!ec) destino = real;
        }
        if (!crearCarpetas(destino.parent_path())) {
            std::fprintf(stderr, "sorvenia: no se pudieron guardar las preferencias en %s (carpeta: %s)\n",
                         destino.c_str(), razon(errno).c_str());
            return false;
        }
        // Compact: indenting would walk and pad every value again at each
        // write, keys of other builds included.
        std::string texto = contenido.dump(-1, ' ', false, json::error_handler_t::replace);
        texto += '\n';
        // Durable, since a crash must not leave the preferences empty.
        const auto escrito = escribirPrivadoDuradero(destino, texto);
        if (!escrito) {
            std::fprintf(stderr, "sorvenia: %s\n", escrito.fallo().mensaje.c_str());
            return false;
        }
        // The status as of the rename is our own version even if someone
        // has replaced the path again meanwhile (then the next access sees
        // another inode and reads theirs).
        if (escrito->st_ino != 0)
            firma = Firma::de(*escrito);
        else
            leido = false;  // the next access reads it back
        return true;
    }
};

Preferencias& Preferencias::estandar() {
    // Never destroyed: threads may still use it while the process exits.
    static Preferencias* instancia = new Preferencias(rutaEstandar());
    return *instancia;
}

fs::path Preferencias::rutaEstandar() {
    return Carpetas::configuracion() / ModoPrueba::ficheroDatos("preferencias");
}

Preferencias::Preferencias(fs::path fichero) : estado_(std::make_unique<Estado>(std::move(fichero))) {}
Preferencias::~Preferencias() = default;

const fs::path& Preferencias::fichero() const noexcept { return estado_->fichero; }

std::optional<std::string> Preferencias::texto(std::string_view clave) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(clave);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool Preferencias::fijarTexto(std::string_view clave, std::string_view valor) {
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->cambiar(clave, json(repararUtf8(valor)));
}

bool Preferencias::booleano(std::string_view clave) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(clave);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

bool Preferencias::fijarBooleano(std::string_view clave, bool valor) {
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->cambiar(clave, json(valor));
}

std::optional<double> Preferencias::numero(std::string_view clave) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(clave);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

bool Preferencias::fijarNumero(std::string_view clave, double valor) {
    if (!std::isfinite(valor)) return false;
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->cambiar(clave, json(valor));
}

std::optional<std::vector<std::uint8_t>> Preferencias::datos(std::string_view clave) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(clave);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return desdeBase64(v->get_ref<const std::string&>());
}

bool Preferencias::fijarDatos(std::string_view clave, std::span<const std::uint8_t> valor) {
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->cambiar(clave, json(base64(valor)));
}

std::map<std::string, std::string> Preferencias::mapaTextos(std::string_view clave) const {
    return leer(Ajuste<MapaTextos>{std::string(clave)});
}

bool Preferencias::fijarMapaTextos(std::string_view clave, const std::map<std::string, std::string>& valor) {
    json objeto = json::object();
    for (const auto& [k, x] : valor) objeto[repararUtf8(k)] = repararUtf8(x);
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->cambiar(clave, std::move(objeto));
}

std::optional<json> Preferencias::valor(std::string_view clave) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(clave);
    if (v == nullptr) return std::nullopt;
    return *v;
}

bool Preferencias::fijarValor(std::string_view clave, const json& valor) {
    // Through text and back, so that what stays in memory is what the file
    // holds (ill-formed UTF-8 repaired, NaN as null). A value the file's
    // reader would refuse is not stored: it would cost every other setting.
    auto limpio = JsonAcotado::analizar(valor.dump(-1, ' ', false, json::error_handler_t::replace), limitesValor);
    if (!limpio) return false;
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->cambiar(clave, std::move(*limpio));
}

bool Preferencias::quitar(std::string_view clave) {
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->cambiar(clave, std::nullopt);
}

bool Preferencias::existe(std::string_view clave) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->buscar(clave) != nullptr;
}

std::optional<bool> Preferencias::leerSiHay(const Ajuste<bool>& ajuste) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(ajuste.clave);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::string> Preferencias::leerSiHay(const Ajuste<std::string>& ajuste) const {
    return texto(ajuste.clave);
}

std::optional<MapaTextos> Preferencias::leerSiHay(const Ajuste<MapaTextos>& ajuste) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(ajuste.clave);
    if (v == nullptr || !v->is_object()) return std::nullopt;
    MapaTextos mapa;
    for (const auto& [k, x] : v->items()) {
        if (!x.is_string()) return std::nullopt;
        mapa.emplace(k, x.get<std::string>());
    }
    return mapa;
}

std::optional<Datos> Preferencias::leerSiHay(const Ajuste<Datos>& ajuste) const { return datos(ajuste.clave); }

std::optional<json> Preferencias::leerSiHay(const Ajuste<json>& ajuste) const {
    std::lock_guard bloqueo(estado_->cerrojo);
    const json* v = estado_->buscar(ajuste.clave);
    if (v == nullptr || v->type() != ajuste.porDefecto.type()) return std::nullopt;
    return *v;
}

bool Preferencias::fijar(const Ajuste<bool>& ajuste, bool valor) { return fijarBooleano(ajuste.clave, valor); }

bool Preferencias::fijar(const Ajuste<std::string>& ajuste, std::string_view valor) {
    return fijarTexto(ajuste.clave, valor);
}

bool Preferencias::fijar(const Ajuste<MapaTextos>& ajuste, const MapaTextos& valor) {
    return fijarMapaTextos(ajuste.clave, valor);
}

bool Preferencias::fijar(const Ajuste<Datos>& ajuste, std::span<const std::uint8_t> valor) {
    return fijarDatos(ajuste.clave, valor);
}

bool Preferencias::fijar(const Ajuste<json>& ajuste, const json& valor) {
    if (valor.type() != ajuste.porDefecto.type()) return false;
    return fijarValor(ajuste.clave, valor);
}

Preferencias::Suscripcion Preferencias::observarClave(const std::string& clave, std::function<void()> observador) {
    estado_->observada.store(true, std::memory_order_release);
    return estado_->oyentes->porClave[repararUtf8(clave)].observar(std::move(observador));
}

std::optional<fs::path> Preferencias::tomarApartado() {
    std::lock_guard bloqueo(estado_->cerrojo);
    estado_->refrescar();
    return std::exchange(estado_->apartado, std::nullopt);
}

}  // namespace sorvenia
