#include "plataforma/guardia_hijos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <vector>

#include "plataforma/atributos_hijo.h"
#include "plataforma/procesos.h"

extern char** environ;

namespace sorvenia::GuardiaHijos {
namespace {

struct Estado {
    std::mutex mutex;
    std::optional<std::string> marca;
    int escritura = -1;  // the pipe's end the guardian reads; never given to a child
};

// Never destroyed: children are reaped on worker threads that may outlive
// main(), and the pipe must stay open until the process itself is gone.
Estado& estado() {
    static Estado& e = *new Estado;
    return e;
}

// One line to the guardian. The end is non-blocking: a guardian that stopped
// reading costs a line, never a blocked thread; one that is gone is dropped.
void enviar(const std::string& linea) {
    auto& e = estado();
    const std::lock_guard bloqueo(e.mutex);
    if (e.escritura < 0) return;
    ssize_t n = -1;
    while ((n = ::write(e.escritura, linea.data(), linea.size())) < 0 && errno == EINTR) {
    }
    if (n < 0 && errno != EAGAIN) {
        std::fprintf(stderr,
                     "sorvenia: el guardián de los procesos hijos ya no escucha; "
                     "si la aplicación se cierra de golpe, la próxima vez que se abra se acabarán sus restos.\n");
        ::close(e.escritura);
        e.escritura = -1;
    }
}

void anunciar(char tipo, pid_t pid) {
    const auto proceso = Procesos::identidad(pid);
    if (!proceso) return;
    enviar(std::string(1, tipo) + " " + std::to_string(pid) + " " + std::to_string(proceso->inicio) + "\n");
}

// The guardian with the pipe's reading end as its standard input, in a
// process group of its own (a Ctrl+C in the terminal goes to the
// application's group, not to it), with default signal dispositions and
// nothing else of ours open.
bool lanzarGuardia(const std::filesystem::path& programa, int lectura) {
    AtributosHijo atributos;
    AccionesHijo acciones;
    int error = grupoPropioSinSenales(atributos);
    if (error == 0) error = posix_spawn_file_actions_adddup2(acciones.get(), lectura, 0);
    // It writes nothing; holding the application's output open would keep
    // whoever reads it waiting after the application has gone.
    if (error == 0) error = posix_spawn_file_actions_addopen(acciones.get(), 1, "/dev/null", O_WRONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_adddup2(acciones.get(), 1, 2);
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(acciones.get(), 3);
    std::string nombre = programa.string();
    std::vector<char*> argv{nombre.data(), nullptr};
    pid_t pid = -1;
    if (error == 0) error = posix_spawn(&pid, nombre.c_str(), acciones.get(), atributos.get(), argv.data(), environ);
    if (error != 0)
        std::fprintf(stderr, "sorvenia: no se puede arrancar el guardián de los procesos hijos %s (error %d).\n",
                     nombre.c_str(), error);
    return error == 0;
}

}  // namespace

bool arrancar(const std::optional<std::filesystem::path>& programa) {
    auto& e = estado();
    {
        const std::lock_guard bloqueo(e.mutex);
        if (e.marca) return e.escritura >= 0;
        const auto yo = Procesos::identidad(::getpid());
        e.marca = std::string(variableInstancia) + "=" + std::to_string(::getpid()) + ":" +
                  std::to_string(yo ? yo->inicio : 0);
    }
    if (!programa) {
        std::fprintf(stderr,
                     "sorvenia: falta %s junto al programa: si la aplicación se cierra de golpe, sus "
                     "procesos hijos se acabarán la próxima vez que se abra.\n",
                     std::string(nombrePrograma).c_str());
        return false;
    }
    int extremos[2];
    if (::pipe2(extremos, O_CLOEXEC) != 0) return false;
    const bool lanzado = lanzarGuardia(*programa, extremos[0]);
    ::close(extremos[0]);
    if (!lanzado) {
        ::close(extremos[1]);
        return false;
    }
    ::fcntl(extremos[1], F_SETFL, ::fcntl(extremos[1], F_GETFL) | O_NONBLOCK);
    const std::lock_guard bloqueo(e.mutex);
    e.escritura = extremos[1];
    return true;
}

std::optional<std::string> marca() {
    auto& e = estado();
    const std::lock_guard bloqueo(e.mutex);
    return e.marca;
}

std::optional<Instancia> instanciaDe(std::string_view valor) {
    const auto dos = valor.find(':');
    if (dos == std::string_view::npos) return std::nullopt;
    Instancia i;
    const auto leerNumero = [](std::string_view texto, auto& destino) {
        const auto [ptr, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), destino);
        return !texto.empty() && ec == std::errc{} && ptr == texto.data() + texto.size();
    };
    if (!leerNumero(valor.substr(0, dos), i.pid) || !leerNumero(valor.substr(dos + 1), i.inicio) || i.pid <= 0)
        return std::nullopt;
    return i;
}

void vigilarGrupo(pid_t pid) { anunciar('g', pid); }

void vigilarProceso(pid_t pid) { anunciar('p', pid); }

void olvidar(pid_t pid) { enviar("- " + std::to_string(pid) + "\n"); }

}  // namespace sorvenia::GuardiaHijos
