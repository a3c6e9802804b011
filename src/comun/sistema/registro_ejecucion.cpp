#include "comun/sistema/registro_ejecucion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>

#include "comun/sistema/leer_fichero.h"

namespace sorvenia::RegistroEjecucion {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prefijoCabecera = "sorvenia-ejecucion 1 ";

// A decimal number as written here: digits only, no sign, no leading zero
// but in "0" itself, and it fits.
template <class T>
std::optional<T> numero(std::string_view texto) {
    if (texto.empty() || texto.size() > 20 || (texto.size() > 1 && texto[0] == '0')) return std::nullopt;
    if (!std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    T valor{};
    const auto* fin = texto.data() + texto.size();
    const auto [ptr, ec] = std::from_chars(texto.data(), fin, valor);
    if (ec != std::errc{} || ptr != fin) return std::nullopt;
    return valor;
}

std::optional<pid_t> idEntre(std::string_view texto, pid_t minimo) {
    const auto n = numero<std::int64_t>(texto);
    if (!n || *n < minimo || *n > pidMaximo) return std::nullopt;
    return static_cast<pid_t>(*n);
}

// A boot's id as the kernel writes it: a UUID, lowercase.
bool arranqueValido(std::string_view a) {
    return !a.empty() && a.size() <= 64 && std::all_of(a.begin(), a.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    });
}

// The bytes of a record file, read without following a link and only from a
// regular file of this user's; empty when the file is there but is not one
// to read (it then ends nothing), nothing when it cannot be opened now.
std::optional<std::string> contenido(const fs::path& fichero) {
    const int fd = ::open(fichero.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? std::optional<std::string>("") : std::nullopt;
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
        char trozo[16384];
        while (bytes.size() <= tamanoMaximo) {
            const ssize_t n = ::read(fd, trozo, sizeof trozo);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(trozo, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

// A process that may be signalled on a record's word: this user's, never
// the caller, never the first process.
bool admisible(pid_t pid) { return pid > 1 && pid != ::getpid() && Procesos::propio(pid); }

// What of a record still runs as announced: each process with its start
// time, and with a group's head so identified, the members of its group.
// The identity is taken before the owner is checked, so that an id reused
// between the two is not signalled (every signal checks the identity again).
void vigentes(const Registro& registro, std::vector<Procesos::Identidad>& objetivos) {
    for (const auto& a : registro.anunciados) {
        const auto s = Procesos::statDe(a.proceso.pid);
        if (!s || s->inicio != a.proceso.inicio || !admisible(a.proceso.pid)) continue;
        objetivos.push_back(a.proceso);
        if (!a.grupo) continue;
        // While its head holds the id, no other group can take it.
        for (const pid_t miembro : Procesos::delGrupo(a.proceso.pid)) {
            const auto id = Procesos::identidad(miembro);
            if (miembro != a.proceso.pid && id && admisible(miembro)) objetivos.push_back(*id);
        }
    }
}

}  // namespace

std::string cabecera(std::string_view arranque) { return std::string(prefijoCabecera) + std::string(arranque) + "\n"; }

std::string lineaAnuncio(const Anunciado& a) {
    return std::string(a.grupo ? "g " : "p ") + std::to_string(a.proceso.pid) + " " + std::to_string(a.proceso.inicio) +
           "\n";
}

std::string lineaOlvido(pid_t pid) { return "- " + std::to_string(pid) + "\n"; }

std::optional<Linea> leerLinea(std::string_view linea) {
    if (linea.size() < 3 || linea[1] != ' ') return std::nullopt;
    const char tipo = linea[0];
    const auto resto = linea.substr(2);
    if (tipo == '-') {
        const auto pid = idEntre(resto, 2);
        if (!pid) return std::nullopt;
        return Linea{std::nullopt, *pid};
    }
    const auto espacio = resto.find(' ');
    if ((tipo != 'g' && tipo != 'p') || espacio == std::string_view::npos) return std::nullopt;
    const auto pid = idEntre(resto.substr(0, espacio), 2);
    const auto inicio = numero<std::uint64_t>(resto.substr(espacio + 1));
    if (!pid || !inicio) return std::nullopt;
    return Linea{Anunciado{{*pid, *inicio}, tipo == 'g'}, 0};
}

std::string texto(const Registro& registro) {
    std::string t = cabecera(registro.arranque);
    for (const auto& a : registro.anunciados) t += lineaAnuncio(a);
    return t;
}

std::optional<Registro> leer(std::string_view bytes) {
    if (bytes.size() > tamanoMaximo) return std::nullopt;
    const auto ultima = bytes.rfind('\n');
    if (ultima == std::string_view::npos) return std::nullopt;
    bytes = bytes.substr(0, ultima + 1);
    const auto primera = bytes.find('\n');
    const auto encabezado = bytes.substr(0, primera);
    if (!encabezado.starts_with(prefijoCabecera)) return std::nullopt;
    Registro registro{std::string(encabezado.substr(prefijoCabecera.size())), {}};
    if (!arranqueValido(registro.arranque)) return std::nullopt;
    std::map<pid_t, Anunciado> vivos;
    for (bytes.remove_prefix(primera + 1); !bytes.empty();) {
        const auto fin = bytes.find('\n');
        const auto linea = leerLinea(bytes.substr(0, fin));
        if (!linea) return std::nullopt;
        if (linea->anuncio) vivos[linea->anuncio->proceso.pid] = *linea->anuncio;
        else vivos.erase(linea->olvido);
        bytes.remove_prefix(fin + 1);
    }
    for (const auto& [pid, a] : vivos) registro.anunciados.push_back(a);
    return registro;
}

std::string nombreDe(const Procesos::Identidad& ejecucion) {
    return std::to_string(ejecucion.pid) + "-" + std::to_string(ejecucion.inicio);
}

std::optional<Procesos::Identidad> ejecucionDe(std::string_view nombre) {
    const auto guion = nombre.find('-');
    if (guion == std::string_view::npos) return std::nullopt;
    const auto pid = idEntre(nombre.substr(0, guion), 1);
    const auto inicio = numero<std::uint64_t>(nombre.substr(guion + 1));
    if (!pid || !inicio) return std::nullopt;
    return Procesos::Identidad{*pid, *inicio};
}

std::string arranqueActual() {
    std::string id = leerFichero("/proc/sys/kernel/random/boot_id").value_or("");
    if (id.ends_with('\n')) id.pop_back();
    return arranqueValido(id) ? id : "";
}

int barrer(const std::vector<fs::path>& ficheros, double segundos) {
    const std::string arranque = arranqueActual();
    std::vector<Procesos::Identidad> objetivos;
    std::vector<const fs::path*> leidos;
    for (const auto& fichero : ficheros) {
        const auto bytes = contenido(fichero);
        if (!bytes) continue;
        leidos.push_back(&fichero);
        const auto registro = leer(*bytes);
        if (registro && !arranque.empty() && registro->arranque == arranque) vigentes(*registro, objetivos);
    }
    std::sort(objetivos.begin(), objetivos.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    objetivos.erase(std::unique(objetivos.begin(), objetivos.end()), objetivos.end());
    if (!objetivos.empty()) Procesos::terminar(objetivos, segundos);
    for (const auto* fichero : leidos) ::unlink(fichero->c_str());
    return static_cast<int>(objetivos.size());
}

}  // namespace sorvenia::RegistroEjecucion
