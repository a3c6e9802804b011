#include "plataforma/guardia_hijos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "comun/sistema/procesos.h"
#include "comun/sistema/registro_ejecucion.h"
#include "plataforma/atributos_hijo.h"
#include "plataforma/carpeta_privada.h"
#include "plataforma/carpetas.h"
#include "plataforma/fichero_privado.h"

extern char** environ;

namespace sorvenia::GuardiaHijos {
namespace {

// Bytes appended to the record before it is written anew with only what is
// still announced: a long run starts thousands of short children.
constexpr std::size_t umbralCompactar = 64 * 1024;

struct Estado {
    std::mutex mutex;
    std::optional<Procesos::Identidad> ejecucion;  // this run, once arrancar ran
    int escritura = -1;  // the pipe's end the guardian reads; never given to a child
    // The run's record: its file, open for appending (never given to a
    // child), the boot it names, what it holds announced, and the bytes
    // appended since it was last written whole.
    std::filesystem::path registro;
    int fichero = -1;
    std::string arranque;
    std::map<pid_t, RegistroEjecucion::Anunciado> anunciados;
    std::size_t escritos = 0;
};

// Never destroyed: children are reaped on worker threads that may outlive
// main(), and the pipe must stay open until the process itself is gone.
Estado& estado() {
    static Estado& e = *new Estado;
    return e;
}

// One line to the guardian, with the state locked. The end is non-blocking:
// a guardian that stopped reading costs a line, never a blocked thread; one
// that is gone is dropped.
void alGuardian(Estado& e, const std::string& linea) {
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

void dejarRegistro(Estado& e, const char* motivo) {
    std::fprintf(stderr,
                 "sorvenia: no se puede llevar el registro de los procesos hijos en «%s» (%s): si la aplicación y "
                 "su guardián se cierran de golpe, lo que quede en marcha no se acabará al volver a abrirla.\n",
                 e.registro.c_str(), motivo);
    if (e.fichero >= 0) ::close(e.fichero);
    e.fichero = -1;
}

// The record written anew with only what is still announced, and opened
// again for appending.
void compactar(Estado& e) {
    RegistroEjecucion::Registro vigente{e.arranque, {}};
    for (const auto& [pid, a] : e.anunciados) vigente.anunciados.push_back(a);
    if (auto escrito = escribirPrivado(e.registro, RegistroEjecucion::texto(vigente)); !escrito)
        return dejarRegistro(e, escrito.fallo().mensaje.c_str());
    ::close(e.fichero);
    e.fichero = ::open(e.registro.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    e.escritos = 0;
    if (e.fichero < 0) dejarRegistro(e, std::generic_category().message(errno).c_str());
}

// One line appended to the record, with the state locked. A line is one
// write: a run killed in the middle leaves it whole or not at all.
void alRegistro(Estado& e, const std::string& linea) {
    if (e.fichero < 0) return;
    ssize_t n = -1;
    while ((n = ::write(e.fichero, linea.data(), linea.size())) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(linea.size()))
        return dejarRegistro(e, std::generic_category().message(n < 0 ? errno : ENOSPC).c_str());
    e.escritos += linea.size();
    if (e.escritos > umbralCompactar) compactar(e);
}

// This run's record, new, in the private folder `carpeta`.
void abrirRegistro(Estado& e, const std::filesystem::path& carpeta) {
    std::error_code ec;
    std::filesystem::create_directories(carpeta.parent_path(), ec);
    e.registro = carpeta / RegistroEjecucion::nombreDe(*e.ejecucion);
    if (auto privada = asegurarCarpetaPrivada(carpeta, ::getuid()); !privada)
        return dejarRegistro(e, privada.fallo().mensaje.c_str());
    e.arranque = RegistroEjecucion::arranqueActual();
    if (e.arranque.empty()) return dejarRegistro(e, "el sistema no dice qué arranque es este");
    // A file of this name can only be an older boot's, or planted.
    ::unlink(e.registro.c_str());
    e.fichero = ::open(e.registro.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (e.fichero < 0) return dejarRegistro(e, std::generic_category().message(errno).c_str());
    alRegistro(e, RegistroEjecucion::cabecera(e.arranque));
}

void anunciar(bool grupo, pid_t pid) {
    const auto proceso = Procesos::identidad(pid);
    if (!proceso) return;
    const RegistroEjecucion::Anunciado anunciado{*proceso, grupo};
    const std::string linea = RegistroEjecucion::lineaAnuncio(anunciado);
    auto& e = estado();
    const std::lock_guard bloqueo(e.mutex);
    alGuardian(e, linea);
    if (e.fichero < 0) return;
    e.anunciados[pid] = anunciado;
    alRegistro(e, linea);
}

// The guardian with the pipe's reading end as its standard input, in a
// process group of its own (a Ctrl+C in the terminal goes to the
// application's group, not to it), with default signal dispositions and
// nothing else of ours open.
bool lanzarGuardia(const std::filesystem::path& programa, const std::filesystem::path& registro, int lectura) {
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
    // The record it removes once it has ended what is left, if there is one.
    std::string fichero = registro.string();
    std::vector<char*> argv{nombre.data(), fichero.empty() ? nullptr : fichero.data(), nullptr};
    pid_t pid = -1;
    if (error == 0) error = posix_spawn(&pid, nombre.c_str(), acciones.get(), atributos.get(), argv.data(), environ);
    if (error != 0)
        std::fprintf(stderr, "sorvenia: no se puede arrancar el guardián de los procesos hijos %s (error %d).\n",
                     nombre.c_str(), error);
    return error == 0;
}

}  // namespace

std::filesystem::path carpetaRegistros() { return Carpetas::aplicacion() / "ejecuciones"; }

bool arrancar(const std::optional<std::filesystem::path>& programa, const std::filesystem::path& registros) {
    auto& e = estado();
    std::filesystem::path registro;
    {
        const std::lock_guard bloqueo(e.mutex);
        if (e.ejecucion) return e.escritura >= 0;
        e.ejecucion = Procesos::identidad(::getpid()).value_or(Procesos::Identidad{::getpid(), 0});
        abrirRegistro(e, registros);
        if (e.fichero >= 0) registro = e.registro;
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
    const bool lanzado = lanzarGuardia(*programa, registro, extremos[0]);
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

std::optional<std::filesystem::path> registro() {
    auto& e = estado();
    const std::lock_guard bloqueo(e.mutex);
    if (e.fichero < 0) return std::nullopt;
    return e.registro;
}

void vigilarGrupo(pid_t pid) { anunciar(true, pid); }

void vigilarProceso(pid_t pid) { anunciar(false, pid); }

void olvidar(pid_t pid) {
    const std::string linea = RegistroEjecucion::lineaOlvido(pid);
    auto& e = estado();
    const std::lock_guard bloqueo(e.mutex);
    alGuardian(e, linea);
    if (e.anunciados.erase(pid) > 0) alRegistro(e, linea);
}

}  // namespace sorvenia::GuardiaHijos
