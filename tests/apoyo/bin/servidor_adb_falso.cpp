// Stand-in device bridge server for the tests: a loopback listener that
// answers nothing and records every connection made to it. Its arguments
// read like the real server's (`-L tcp:<port> fork-server server`), so the
// application takes it for one, plus:
//   --direccion A   the address it listens on (127.0.0.1 when absent)
//   --registro F    a line "conexion" appended to F per connection (opened
//                   before the account changes, so any account can write it)
//   --listo F       F is created once it listens
//   --pid F         its process id written to F at start
//   --uid N         it runs as account N (and group N) from before it listens
//   --retraso S     it waits S seconds before it listens
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string direccion = "127.0.0.1", registro, listo, pid, puerto;
    long uid = -1;
    double retraso = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "-L" && v.rfind("tcp:", 0) == 0) puerto = v.substr(v.rfind(':') + 1);
        else if (a == "--direccion") direccion = v;
        else if (a == "--registro") registro = v;
        else if (a == "--listo") listo = v;
        else if (a == "--pid") pid = v;
        else if (a == "--uid") uid = std::atol(v.c_str());
        else if (a == "--retraso") retraso = std::atof(v.c_str());
        else continue;
        ++i;
    }
    if (puerto.empty()) return 2;
    if (!pid.empty()) std::ofstream(pid) << ::getpid() << '\n';
    const int anotar = registro.empty() ? -1 : ::open(registro.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (uid >= 0) {
        const auto id = static_cast<uid_t>(uid);
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) return 3;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(retraso));
    const bool v6 = direccion.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int uno = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_storage sitio{};
    socklen_t largo = 0;
    if (v6) {
        auto* s = reinterpret_cast<sockaddr_in6*>(&sitio);
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(static_cast<std::uint16_t>(std::atoi(puerto.c_str())));
        if (::inet_pton(AF_INET6, direccion.c_str(), &s->sin6_addr) != 1) return 4;
        largo = sizeof *s;
    } else {
        auto* s = reinterpret_cast<sockaddr_in*>(&sitio);
        s->sin_family = AF_INET;
        s->sin_port = htons(static_cast<std::uint16_t>(std::atoi(puerto.c_str())));
        if (::inet_pton(AF_INET, direccion.c_str(), &s->sin_addr) != 1) return 4;
        largo = sizeof *s;
    }
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sitio), largo) != 0 || ::listen(fd, 16) != 0) return 5;
    if (!listo.empty()) std::ofstream(listo) << "listo\n";
    for (;;) {
        const int cliente = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente < 0) continue;
        if (anotar >= 0) (void)!::write(anotar, "conexion\n", 9);
        ::close(cliente);
    }
}
