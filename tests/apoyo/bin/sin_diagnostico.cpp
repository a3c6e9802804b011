// Loaded (LD_PRELOAD) into a local server that a test runs as on a kernel
// without TCP socket diagnostics: no netlink socket can be made, as where
// the netlink family is missing, so the server's owner check must read the
// kernel's tables. It also counts, in the file named by
// $SORVENIA_CUENTAS_ADMISION, one "a" per connection the server accepts and
// one "t" per reading of the kernel's TCP table, so that the test can tell
// how often the tables were read for how many connections.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <class F>
F real(const char* nombre) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nombre));
}

using Abrir = int (*)(const char*, int, ...);

void contar(char que) {
    static const int cuentas = [] {
        const char* ruta = std::getenv("SORVENIA_CUENTAS_ADMISION");
        return ruta ? real<Abrir>("open")(ruta, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    }();
    if (cuentas >= 0) (void)!::write(cuentas, &que, 1);
}

// The mode is there only when the flags create a file.
mode_t modoDe(int banderas, va_list& resto) {
    return (banderas & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(resto, int)) : 0;
}

int abrir(const char* ruta, int banderas, mode_t modo) {
    if (ruta != nullptr && std::strcmp(ruta, "/proc/net/tcp") == 0) contar('t');
    return real<Abrir>("open")(ruta, banderas, modo);
}

}  // namespace

extern "C" int socket(int dominio, int tipo, int protocolo) {
    if (dominio == AF_NETLINK) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    return real<int (*)(int, int, int)>("socket")(dominio, tipo, protocolo);
}

extern "C" int accept4(int escucha, sockaddr* direccion, socklen_t* largo, int banderas) {
    const int d = real<int (*)(int, sockaddr*, socklen_t*, int)>("accept4")(escucha, direccion, largo, banderas);
    if (d >= 0) contar('a');
    return d;
}

extern "C" int open(const char* ruta, int banderas, ...) {
    va_list resto;
    va_start(resto, banderas);
    const mode_t modo = modoDe(banderas, resto);
    va_end(resto);
    return abrir(ruta, banderas, modo);
}

// The same function under the name a program built with 64-bit file
// offsets calls.
extern "C" int open64(const char* ruta, int banderas, ...) __attribute__((alias("open")));
