// A process that ends while one of its threads still uses OpenSSL, as the
// application does when it quits with a worker hashing a file or in an
// HTTPS request:
//   cripto_al_salir resumen|azar|http
// The argument names OpenSSL's first use in the process: a SHA-256, random
// bytes, or an HTTP request (libcurl readies OpenSSL itself). A thread then
// hashes once, and once more after the process has begun to exit, after
// every exit handler installed later than this program's own, and prints
// that hash before it ends. Anything else on the standard output is wrong:
// OpenSSL's own exit handler, if it was installed, says so there.
//
// Built twice: alone, as the application is, and linked as the test programs
// that carry the stand-in model service are (CON_HTTPLIB), with its
// cpp-httplib, which readies OpenSSL as it loads, before this program's code
// runs.
#include <link.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "plataforma/cripto.h"
#include "plataforma/http.h"

namespace {

std::atomic<bool> salir{false};
std::thread trabajador;

void terminarTrabajador() {
    salir = true;
    if (trabajador.joinable()) trabajador.join();
}

// A port on 127.0.0.1 that nothing listens on. Not the support library's
// puertoLibre(): linking that library brings the stand-in services' HTTP
// library, which readies OpenSSL as it loads, and this program's first use
// of OpenSSL must be its own.
int puertoCerrado() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    int puerto = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo) == 0)
        puerto = ntohs(direccion.sin_port);
    ::close(s);
    return puerto;
}

// Runs inside OpenSSL's exit handler, which must not have been installed.
void avisarLimpieza() {
    std::printf("OpenSSL limpiado al salir\n");
    std::fflush(stdout);
}

// Whether cpp-httplib was loaded with the program: the build linked as the
// test programs are says nothing without it.
[[maybe_unused]] bool httplibCargada() {
    return ::dl_iterate_phdr(
               [](dl_phdr_info* info, std::size_t, void*) {
                   return info->dlpi_name && std::strstr(info->dlpi_name, "libcpp-httplib") ? 1 : 0;
               },
               nullptr) == 1;
}

bool primerUso(const std::string& cual) {
    using namespace sorvenia;
    if (cual == "resumen") return !hex(sha256("abc")).empty();
    if (cual == "azar") return static_cast<bool>(bytesAleatorios(16));
    if (cual == "http") {
        PeticionHTTP peticion;
        peticion.url = "http://127.0.0.1:" + std::to_string(puertoCerrado()) + "/";
        return !pedir(peticion);  // refused: only libcurl's start matters
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before OpenSSL is first used, so it runs after any exit
    // handler OpenSSL installs.
    std::atexit(terminarTrabajador);
#ifdef CON_HTTPLIB
    if (!httplibCargada()) return 3;
#endif
    if (argc != 2 || !primerUso(argv[1])) return 2;
    OPENSSL_atexit(avisarLimpieza);
    std::atomic<bool> listo{false};
    trabajador = std::thread([&listo] {
        (void)sorvenia::sha256("calentar");
        listo = true;
        while (!salir) std::this_thread::yield();
        const auto azar = sorvenia::bytesAleatorios(8);
        std::printf("%s %s\n", sorvenia::hex(sorvenia::sha256("abc")).c_str(), azar ? "azar" : "sin azar");
        std::fflush(stdout);
    });
    while (!listo) std::this_thread::yield();
    return 0;
}
