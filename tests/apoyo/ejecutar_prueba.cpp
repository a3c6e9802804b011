/*
 * Starts a program with its standard input, output and error on pipes, then runs one poll loop
 * that feeds the input and drains both outputs until they close or the deadline passes. sinProxies
 * builds a change map with the proxy variables emptied; the change map goes through entornoCon to
 * form the child's environment list. The exit code is read only after the pipes are closed and the
 * child is reaped, so every started child is waited for.
 */
#include "ejecutar_prueba.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "espera.h"
#include "proceso.h"

namespace sorvenia::prueba {
namespace {

// The pointers go into each string's own buffer, so `textos` must outlive the result and must not
// grow. The final nullptr ends the array, as posix_spawn needs for argv and envp.
std::vector<char*> punteros(std::vector<std::string>& textos) {
    std::vector<char*> p;
    for (auto& t : textos) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

// Both spellings of each name are listed because programs read either. Six names in all, each
// mapped to an empty value.
std::map<std::string, std::string> sinProxies() {
    std::map<std::string, std::string> cambios;
    for (const char* nombre : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        cambios[nombre] = "";
    return cambios;
}

Salida ejecutarPrograma(const std::string& programa, const std::vector<std::string>& argumentos,
                        const std::string& entrada, const std::map<std::string, std::string>& entorno,
                        std::chrono::milliseconds limite) {
    Salida resultado;
    std::array<int, 2> in{}, out{}, err{};
    // O_CLOEXEC keeps the parent's pipe ends from reaching the child past exec. The dup2 copies on
    // 0, 1 and 2 are not close-on-exec, so they survive. A failed pipe returns estado -1 with no
    // text.
    if (pipe2(in.data(), O_CLOEXEC) != 0 || pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0)
        return resultado;

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // The child reads stdin from in[0] and writes stdout to out[1] and stderr to err[1].
    posix_spawn_file_actions_adddup2(&acciones, in[0], 0);
    posix_spawn_file_actions_adddup2(&acciones, out[1], 1);
    posix_spawn_file_actions_adddup2(&acciones, err[1], 2);

    std::vector<std::string> args{programa};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    auto argv = punteros(args);
    auto variables = entornoCon(entorno);
    auto envp = punteros(variables);

    pid_t pid = -1;
    const int fallo = posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    // The parent drops the child's ends at once. Otherwise the read ends would never report end of
    // file and the loop would run until the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (fallo != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return resultado;
    }

    std::size_t escrito = 0;
    int escritura = in[1];
    // With no input, stdin is closed at once so the child sees end of file instead of blocking. -1
    // makes poll skip that slot.
    if (entrada.empty()) {
        close(escritura);
        escritura = -1;
    }
    const auto fin = std::chrono::steady_clock::now() + holgura(limite);
    bool abiertaSalida = true, abiertaErrores = true;
    char bloque[65536];
    while (abiertaSalida || abiertaErrores) {
        const auto quedan = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
        // At the deadline the child gets SIGKILL. waitpid below reaps it, and estado becomes -1
        // because WIFEXITED is false.
        if (quedan.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // poll ignores a negative descriptor, so closed outputs and a finished input drop out of
        // the set.
        std::array<pollfd, 3> fds{pollfd{abiertaSalida ? out[0] : -1, POLLIN, 0},
                                  pollfd{abiertaErrores ? err[0] : -1, POLLIN, 0}, pollfd{escritura, POLLOUT, 0}};
        // A poll error such as EINTR just retries with the time left recomputed.
        if (poll(fds.data(), fds.size(), static_cast<int>(quedan.count())) < 0) continue;
        if (fds[2].revents != 0 && escritura >= 0) {
            // With SIGPIPE ignored, a child that exits without reading makes write fail with EPIPE
            // instead of killing the test. n < 0 then closes the write end.
            signal(SIGPIPE, SIG_IGN);
            // Partial writes advance `escrito`. If 65536 of 100000 bytes go in, the next POLLOUT
            // writes from offset 65536.
            const ssize_t n = write(escritura, entrada.data() + escrito, entrada.size() - escrito);
            if (n > 0) escrito += static_cast<std::size_t>(n);
            if (n < 0 || escrito == entrada.size()) {
                close(escritura);
                escritura = -1;
            }
        }
        // revents also carries POLLHUP, so a closed pipe is read too. read returns 0 there and
        // that stream is marked closed.
        for (int i = 0; i < 2; ++i) {
            if (fds[static_cast<std::size_t>(i)].revents == 0) continue;
            const ssize_t n = read(i == 0 ? out[0] : err[0], bloque, sizeof bloque);
            if (n > 0) (i == 0 ? resultado.salida : resultado.errores).append(bloque, static_cast<std::size_t>(n));
            else (i == 0 ? abiertaSalida : abiertaErrores) = false;
        }
    }
    // The write end is still open only when the deadline ended the loop.
    if (escritura >= 0) close(escritura);
    close(out[0]);
    close(err[0]);
    int estado = 0;
    waitpid(pid, &estado, 0);
    // Only a normal exit gives a code; death by a signal gives -1.
    resultado.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return resultado;
}

}  // namespace sorvenia::prueba
