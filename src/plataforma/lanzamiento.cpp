// The spawn itself, and the Spanish sentences for a child that cannot start.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "plataforma/atributos_hijo.h"
#include "plataforma/descriptor.h"
#include "plataforma/guardia_hijos.h"
#include "plataforma/proceso.h"
#include "plataforma/tarea.h"

// POSIX's null-terminated environment array, read by variables() and entornoPropio() when no
// environment is given.
extern char** environ;

namespace sorvenia {
namespace {

// The three standard descriptors, the working folder, and nothing else
// open: descriptors of other threads' pipes and sockets may lack
// close-on-exec for an instant or for good (a library's), and must never
// reach a child.
int prepararAcciones(AccionesHijo& acciones, const Lanzamiento& l, int nulo, const std::filesystem::path* terminal) {
    // With a terminal, its path is opened onto descriptor 0 inside the child and then duplicated
    // onto 1 and 2, so all three standard streams share it and the launch's entrada, salida and
    // errores are ignored.
    if (terminal) {
        // Opened without O_NOCTTY by the new session's leader: it becomes
        // the session's controlling terminal.
        if (int e = posix_spawn_file_actions_addopen(acciones.get(), 0, terminal->c_str(), O_RDWR, 0)) return e;
        for (int i = 1; i < 3; ++i)
            if (int e = posix_spawn_file_actions_adddup2(acciones.get(), 0, i)) return e;
    } else {
        // A negative descriptor falls back to the null device, which lanzarCon opens exactly when
        // one of these three is negative.
        const int propios[3] = {l.entrada, l.salida, l.errores};
        for (int i = 0; i < 3; ++i)
            if (int e = posix_spawn_file_actions_adddup2(acciones.get(), propios[i] >= 0 ? propios[i] : nulo, i))
                return e;
    }
    // File actions run in the order added, so a relative terminal path is opened before this
    // change of folder and resolves against the application's own folder.
    if (l.carpeta)
        if (int e = posix_spawn_file_actions_addchdir_np(acciones.get(), l.carpeta->c_str())) return e;
    // This runs last, after every dup2 has placed what the child needs on 0 to 2, so those three
    // survive the close.
    return posix_spawn_file_actions_addclosefrom_np(acciones.get(), 3);
}

// The child's environment: the one given, else the application's own.
std::vector<std::string> variables(const Lanzamiento& l) {
    std::vector<std::string> v;
    if (!l.entorno) {
        for (char** e = environ; *e != nullptr; ++e) v.emplace_back(*e);
    } else {
        // Each pair becomes one NAME=value string.
        for (const auto& [nombre, valor] : *l.entorno) v.push_back(nombre + "=" + valor);
    }
    return v;
}

// The pointers point into the buffers of textos, so textos must not change or die until
// posix_spawn returns. The trailing null ends the array as exec requires.
std::vector<char*> punteros(std::vector<std::string>& textos) {
    std::vector<char*> p;
    p.reserve(textos.size() + 1);
    for (auto& t : textos) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

std::string causa(const Lanzamiento& l, int error) {
    // A missing or unenterable working folder is reported first, because a failed chdir in the
    // child can surface as ENOENT or EACCES and would otherwise be blamed on the program.
    if (l.carpeta) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*l.carpeta, ec))
            return ": la carpeta de trabajo «" + l.carpeta->string() + "» no existe.";
        if (access(l.carpeta->c_str(), X_OK) != 0)
            return ": no se puede entrar en la carpeta de trabajo «" + l.carpeta->string() + "».";
    }
    switch (error) {
        case ENOENT: return ": el programa no existe.";
        case EACCES: return ": el programa no se puede ejecutar (faltan permisos).";
        case ENOEXEC: return ": el archivo no es un programa que este sistema sepa ejecutar.";
        case E2BIG: return ": la lista de argumentos es demasiado larga.";
        default: return " (error del sistema " + std::to_string(error) + ").";
    }
}

Fallo falloDeArranque(const Lanzamiento& l, int error) {
    return Fallo{"No se puede arrancar «" + l.programa + "»" + causa(l, error), "arranque"};
}

}  // namespace

Entorno entornoPropio() {
    Entorno entorno;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        const auto igual = v.find('=');
        // Entries without '=' are skipped, and the value is everything after the first '=':
        // "A=b=c" gives name A and value "b=c".
        if (igual == std::string_view::npos) continue;
        entorno.emplace(std::string(v.substr(0, igual)), std::string(v.substr(igual + 1)));
    }
    return entorno;
}

Resultado<std::shared_ptr<Proceso>> Proceso::lanzar(const Lanzamiento& l, std::function<void(std::int32_t)> alSalir) {
    return lanzarCon(l, nullptr, std::move(alSalir));
}

Resultado<std::shared_ptr<Proceso>> Proceso::lanzarEnTerminal(const Lanzamiento& l,
                                                              const std::filesystem::path& terminal,
                                                              std::function<void(std::int32_t)> alSalir) {
    return lanzarCon(l, &terminal, std::move(alSalir));
}

Resultado<std::shared_ptr<Proceso>> Proceso::lanzarCon(const Lanzamiento& l, const std::filesystem::path* terminal,
                                                       std::function<void(std::int32_t)> alSalir) {
    Descriptor nulo;
    if (l.entrada < 0 || l.salida < 0 || l.errores < 0) {
        auto abierto = abrirNulo();
        if (!abierto) return abierto.fallo();
        nulo = std::move(*abierto);
    }
    AtributosHijo atributos;
    AccionesHijo acciones;
    if (int e = grupoPropioSinSenales(atributos, terminal != nullptr)) return falloDeArranque(l, e);
    if (int e = prepararAcciones(acciones, l, nulo.fd(), terminal)) return falloDeArranque(l, e);

    std::vector<std::string> args{l.programa};
    args.insert(args.end(), l.argumentos.begin(), l.argumentos.end());
    auto argv = punteros(args);
    auto textos = variables(l);
    auto envp = punteros(textos);

    pid_t pid = -1;
    // posix_spawn, not posix_spawnp, is called, so the program path is used as given, with no PATH
    // search.
    if (int e = posix_spawn(&pid, l.programa.c_str(), acciones.get(), atributos.get(), argv.data(), envp.data()))
        return falloDeArranque(l, e);

    // Registration happens only after a successful spawn, so a failed launch leaves nothing behind
    // for GuardiaHijos.
    if (!l.sobrevivirALaAplicacion) GuardiaHijos::vigilarGrupo(pid);
    auto proceso = std::make_shared<Proceso>(Llave{}, pid, l.terminarGrupoAlSalir);
    // The exit is awaited on a worker thread. The lambda holds its own shared_ptr, so the Proceso
    // stays alive until vigilar returns even if the caller drops its copy.
    enTrabajador([proceso, alSalir = std::move(alSalir)]() mutable { proceso->vigilar(std::move(alSalir)); });
    return proceso;
}

}  // namespace sorvenia
