/*
 * Starts a private sshd from a generated config on a free loopback port. A login script sets HOME
 * and, for a server root, PATH, and a preloaded library receives the test password through the
 * environment. Given a RaizServidor, the server runs as root under unshare with bind mounts and an
 * /etc overlay, and a uid block is reserved. sesiones walks /proc parent links to find the
 * server's descendants, which the destructor kills before removing the folder.
 */
#include "sshd_prueba.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "espera.h"
#include "puertos_prueba.h"

extern char** environ;

namespace sorvenia::prueba {
namespace {

namespace fs = std::filesystem;

constexpr const char* sshd = "/usr/sbin/sshd";

void escribir(const fs::path& fichero, const std::string& texto, fs::perms permisos = fs::perms(0644)) {
    std::ofstream(fichero, std::ios::binary) << texto;
    fs::permissions(fichero, permisos);
}

// The child's environment is the test's own with `extra` appended. Stdout goes to `registro` in
// append mode, and stderr is duplicated onto it. Descriptors from 3 up are closed, so the server
// holds none of the test's pipes. Returns -1 when the spawn fails.
pid_t lanzar(const std::vector<std::string>& args, const std::vector<std::string>& extra, const fs::path& registro) {
    std::vector<std::string> entorno;
    for (char** e = environ; *e != nullptr; ++e) entorno.emplace_back(*e);
    entorno.insert(entorno.end(), extra.begin(), extra.end());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : entorno) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, registro.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&acciones, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&acciones, 3);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    return e == 0 ? pid : -1;
}

// Builds a child-to-parent map from the PPid line of each /proc/<pid>/status. Entries that are not
// all digits are skipped, and a process gone before its read adds nothing. stoi skips the tab
// after "PPid:".
std::map<pid_t, pid_t> padres() {
    std::map<pid_t, pid_t> r;
    for (const auto& d : fs::directory_iterator("/proc")) {
        const std::string nombre = d.path().filename();
        if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream estado(d.path() / "status");
        std::string linea;
        while (std::getline(estado, linea))
            if (linea.rfind("PPid:", 0) == 0) r[std::stoi(nombre)] = std::stoi(linea.substr(5));
    }
    return r;
}

}  // namespace

std::unique_ptr<SshdPrueba> SshdPrueba::arrancar(const std::string& clave, std::string& motivo,
                                                 const std::optional<RaizServidor>& raizServidor) {
    // Both refusals come before any folder or uid block is made, so a refusal leaves nothing
    // behind.
    if (::access(sshd, X_OK) != 0) {
        motivo = "no está instalado openssh-server (scripts/dependencias.sh)";
        return nullptr;
    }
    if (raizServidor && ::getuid() != 0) {
        motivo = "una raíz de servidor propia necesita root (un espacio de montajes propio)";
        return nullptr;
    }
    // The session script's PATH line and the server's mounts for a stand-in VPS.
    std::string rutaProgramas;
    std::string montajes;
    std::optional<UidsServidor> uids;
    if (raizServidor) {
        // The block is kept in the object for as long as the server lives.
        uids = UidsServidor::reservar();
        if (!uids) {
            motivo = "no queda libre ningún bloque de ids de usuario para otro VPS de prueba";
            return nullptr;
        }
        for (const char* c : {"root", "srv", "etc", ".etc-trabajo"}) fs::create_directories(raizServidor->raiz / c);
        escribir(raizServidor->raiz / "etc" / "login.defs", uids->loginDefs());
        // The programs path sits in single quotes, while $PATH sits in double quotes so it expands
        // at login.
        rutaProgramas = "export PATH='" + raizServidor->programas.string() + "':\"$PATH\"\n";
        // The deploy script's wait for a started app, times the wait factor.
        rutaProgramas += "export SORVENIA_ESPERA_SALUD=" +
                         std::to_string(static_cast<int>(std::lround(holguraSegundos(20)))) + "\n";
        // The mounts are chained with && in this order: node_apps (only if the folder exists),
        // then /root and /srv, then /etc.
        if (fs::is_directory(NODE_APPS_DIR)) {
            fs::create_directories(raizServidor->programas / "node_apps");
            montajes += " && mount --bind '" + std::string(NODE_APPS_DIR) + "' '" +
                        (raizServidor->programas / "node_apps").string() + "'";
        }
        for (const char* c : {"root", "srv"})
            montajes += " && mount --bind '" + (raizServidor->raiz / c).string() + "' /" + c;
        // /etc stays the machine's to read; what the sessions write there
        // (web server and service files) lands in `raiz`/etc.
        montajes += " && mount -t overlay overlay -o 'lowerdir=/etc,upperdir=" + (raizServidor->raiz / "etc").string() +
                    ",workdir=" + (raizServidor->raiz / ".etc-trabajo").string() + "' /etc";
    }
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<SshdPrueba> s(new SshdPrueba());
    s->uids_ = std::move(uids);
    std::string plantilla = (fs::temp_directory_path() / "sshd-prueba-XXXXXX").string();
    s->carpeta_ = ::mkdtemp(plantilla.data());
    ::chmod(s->carpeta_.c_str(), 0755);
    fs::create_directories(s->casa() / ".ssh");
    s->usuario_ = ::getpwuid(::getuid())->pw_name;
    // The port is free only when checked; the server binds it later.
    s->puerto_ = puertoLibre();
    const fs::path c = s->carpeta_;

    // Writes a fresh ed25519 host key pair, with no passphrase, used only by this server.
    std::system(("/usr/bin/ssh-keygen -q -t ed25519 -N '' -f " + (c / "llave_anfitrion").string()).c_str());
    // A command from the client runs under bash -c; with none, an interactive login shell starts.
    escribir(c / "sesion.sh",
             "#!/bin/sh\n"
             "export HOME='" +
                 s->casa().string() +
                 "'\n" + rutaProgramas +
                 "cd \"$HOME\"\n"
                 "if [ -n \"$SSH_ORIGINAL_COMMAND\" ]; then exec /bin/bash -c \"$SSH_ORIGINAL_COMMAND\"; fi\n"
                 "exec /bin/bash -il\n",
             fs::perms(0755));
    // The server listens on loopback only. StrictModes is off because these files sit in a
    // temporary folder with relaxed permissions, and MaxStartups and MaxSessions of 100 keep
    // parallel test connections from being refused.
    escribir(c / "sshd_config",
             "ListenAddress 127.0.0.1\n"
             "Port " +
                 std::to_string(s->puerto_) +
                 "\n"
                 "HostKey " +
                 (c / "llave_anfitrion").string() +
                 "\n"
                 "PidFile " +
                 (c / "sshd.pid").string() +
                 "\n"
                 "AuthorizedKeysFile " +
                 s->autorizadas().string() +
                 "\n"
                 "PermitRootLogin yes\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                 "UsePAM no\nStrictModes no\nMaxStartups 100\nMaxSessions 100\n"
                 // The shell that runs the session command reads ~/.bashrc
                 // of the home it is given: the stand-in home's, never the
                 // real user's start files (which may print, or race
                 // with another session's).
                 "SetEnv HOME=" +
                 s->casa().string() +
                 "\n"
                 "ForceCommand " +
                 (c / "sesion.sh").string() +
                 "\n"
                 "LogLevel VERBOSE\n");

    // With -D the server stays in the foreground, so pid_ is the server itself and waitpid works.
    // With -e its log goes to stderr, which lanzar sends to sshd.log.
    std::vector<std::string> orden{sshd, "-D", "-e", "-f", (c / "sshd_config").string()};
    // unshare -m gives the shell its own mount namespace, where the tmpfs, /run/sshd and the
    // mounts are made. exec then turns the shell into sshd, so pid_ is still the server, and any
    // failed step stops before sshd starts.
    if (::getuid() == 0) {
        // Root's sshd wants /run/sshd: a private /run in a namespace of its own.
        orden = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                 "mount -t tmpfs none /run && mkdir -m 755 /run/sshd" + montajes + " && exec " + std::string(sshd) +
                     " -D -e -f " +
                     (c / "sshd_config").string()};
    }
    // The password-login library is loaded from the server's own folder:
    // the build's copy may sit under /root, which the mounts cover.
    fs::copy_file(SOMBRA_SSHD, c / "sombra_sshd.so", fs::copy_options::overwrite_existing);
    // The password reaches the preloaded library through SORVENIA_SSHD_CLAVE.
    s->pid_ = lanzar(orden, {"SORVENIA_SSHD_CLAVE=" + clave, "LD_PRELOAD=" + (c / "sombra_sshd.so").string()},
                     c / "sshd.log");
    // The log is read before returning null. Dropping `s` then runs the destructor, which stops
    // the server and removes its folder.
    if (!esperarEscucha(static_cast<std::uint16_t>(s->puerto_))) {
        motivo = "sshd no escucha: " + s->registro();
        return nullptr;
    }
    return s;
}

// A depth-first walk over one /proc snapshot; processes started after it are missed. For sshd 100
// → 200 → bash 300 it gives {200, 300}.
std::vector<pid_t> SshdPrueba::sesiones() const {
    const auto p = padres();
    std::vector<pid_t> r;
    std::vector<pid_t> pendientes{pid_};
    while (!pendientes.empty()) {
        const pid_t actual = pendientes.back();
        pendientes.pop_back();
        for (const auto& [hijo, padre] : p)
            if (padre == actual) {
                r.push_back(hijo);
                pendientes.push_back(hijo);
            }
    }
    return r;
}

SshdPrueba::~SshdPrueba() {
    if (pid_ > 0) {
        // Descendants are found before SIGTERM, because once the server exits they are reparented
        // and no longer sit under pid_.
        const auto hijos = sesiones();
        ::kill(pid_, SIGTERM);
        for (const pid_t h : hijos) ::kill(h, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    // Errors go into `ec`, so the destructor never throws.
    fs::remove_all(carpeta_, ec);
}

// Returns the whole log, or empty text when there is no file.
std::string SshdPrueba::registro() const {
    std::ifstream e(carpeta_ / "sshd.log");
    std::stringstream s;
    s << e.rdbuf();
    return s.str();
}

void SshdPrueba::apuntarAplicacion() const {
    ::setenv("SORVENIA_SSH_PUERTO", std::to_string(puerto_).c_str(), 1);
    ::setenv("SORVENIA_SSH_USUARIO", usuario_.c_str(), 1);
}

}  // namespace sorvenia::prueba
