#include "aplicaciones/adb_propio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "ias/proceso.h"

namespace sorvenia::AdbPropio {
namespace {

struct Registro {
    std::mutex mutex;
    int usos = 0;
    // adb path to whether this application started its server.
    std::map<std::filesystem::path, bool> nuestros;
};

Registro& registro() {
    static Registro r;
    return r;
}

bool escuchando(int puerto) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_port = htons(static_cast<std::uint16_t>(puerto));
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool conectado = ::connect(fd, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) == 0;
    ::close(fd);
    return conectado;
}

}  // namespace

int puerto() {
    if (const char* valor = std::getenv("ANDROID_ADB_SERVER_PORT")) {
        char* fin = nullptr;
        const long n = std::strtol(valor, &fin, 10);
        if (fin != valor && *fin == '\0' && n > 0 && n < 65536) return static_cast<int>(n);
    }
    return 5037;
}

Uso::Uso() {
    const std::lock_guard bloqueo(registro().mutex);
    ++registro().usos;
}

Uso::~Uso() {
    bool ultimo = false;
    {
        const std::lock_guard bloqueo(registro().mutex);
        ultimo = --registro().usos == 0;
    }
    if (ultimo) pararLosNuestros();
}

void antesDeUsar(const std::filesystem::path& adb) {
    auto& r = registro();
    {
        const std::lock_guard bloqueo(r.mutex);
        if (r.nuestros.contains(adb)) return;
    }
    const bool antes = escuchando(puerto());
    const std::lock_guard bloqueo(r.mutex);
    r.nuestros.try_emplace(adb, !antes);
}

void pararLosNuestros() {
    std::map<std::filesystem::path, bool> nuestros;
    {
        const std::lock_guard bloqueo(registro().mutex);
        nuestros.swap(registro().nuestros);
    }
    // A server that was not listening before our first command and is
    // listening now is the one we started.
    const bool listo = escuchando(puerto());
    for (const auto& [adb, propio] : nuestros) {
        if (!propio || !listo) continue;
        // Not awaited: the command asks the server to end and exits.
        (void)Proceso::lanzar(Lanzamiento{adb.string(), {"kill-server"}, std::nullopt, std::nullopt, -1, -1, -1, false});
    }
}

}  // namespace sorvenia::AdbPropio
