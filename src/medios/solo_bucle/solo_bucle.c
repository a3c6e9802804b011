// libsorvenia-solo-bucle.so, preloaded (LD_PRELOAD) into the video player's
// process tree by the video studio. The player tool listens on every
// interface and serves whoever connects; with this library loaded:
//   - a TCP socket bound (or listening unbound) on a wildcard address is
//     bound to 127.0.0.1 instead (::ffff:127.0.0.1 for a dual-stack IPv6
//     socket, ::1 for an IPv6-only one), so no other computer reaches it;
//   - a connection accepted from a socket of another account of this
//     computer (or whose other end cannot be found in the kernel's tables)
//     is closed at once, and the caller sees the next one or "try again".
// Nothing else of the programs changes. Plain C and libc only: it is loaded
// into programs of every kind.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

typedef int (*BindReal)(int, const struct sockaddr*, socklen_t);
typedef int (*ListenReal)(int, int);
typedef int (*Accept4Real)(int, struct sockaddr*, socklen_t*, int);

static void* real(const char* nombre) { return dlsym(RTLD_NEXT, nombre); }

static int esTCP(int fd) {
    int tipo = 0;
    socklen_t largo = sizeof tipo;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &tipo, &largo) == 0 && tipo == SOCK_STREAM;
}

static int soloSeis(int fd) {
    int si = 0;
    socklen_t largo = sizeof si;
    return getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &si, &largo) == 0 && si;
}

static const struct in6_addr mapeadoCero = {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0}}};
static const struct in6_addr mapeadoBucle = {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1}}};

// The loopback address for a wildcard one, in `copia`; 0 when `dir` is no
// wildcard address of a TCP socket (then it is bound as given).
static int aBucle(int fd, const struct sockaddr* dir, socklen_t largo, struct sockaddr_storage* copia) {
    if (dir == NULL || largo > sizeof *copia) return 0;
    if (dir->sa_family == AF_INET && largo >= sizeof(struct sockaddr_in)) {
        struct sockaddr_in d;
        memcpy(&d, dir, sizeof d);
        if (d.sin_addr.s_addr != htonl(INADDR_ANY) || !esTCP(fd)) return 0;
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        memcpy(copia, dir, largo);
        memcpy(copia, &d, sizeof d);
        return 1;
    }
    if (dir->sa_family == AF_INET6 && largo >= sizeof(struct sockaddr_in6)) {
        struct sockaddr_in6 d;
        memcpy(&d, dir, sizeof d);
        const int cero = memcmp(&d.sin6_addr, &in6addr_any, sizeof d.sin6_addr) == 0;
        if ((!cero && memcmp(&d.sin6_addr, &mapeadoCero, sizeof d.sin6_addr) != 0) || !esTCP(fd)) return 0;
        d.sin6_addr = cero && soloSeis(fd) ? in6addr_loopback : mapeadoBucle;
        memcpy(copia, dir, largo);
        memcpy(copia, &d, sizeof d);
        return 1;
    }
    return 0;
}

int bind(int fd, const struct sockaddr* dir, socklen_t largo) {
    const BindReal f = (BindReal)real("bind");
    if (f == NULL) {
        errno = ENOSYS;
        return -1;
    }
    struct sockaddr_storage copia;
    if (aBucle(fd, dir, largo, &copia)) return f(fd, (const struct sockaddr*)&copia, largo);
    return f(fd, dir, largo);
}

// listen() on a socket never bound binds it to every interface on a port
// the kernel picks: it is bound to the loopback address first.
int listen(int fd, int cola) {
    const ListenReal f = (ListenReal)real("listen");
    if (f == NULL) {
        errno = ENOSYS;
        return -1;
    }
    struct sockaddr_storage propia;
    socklen_t largo = sizeof propia;
    memset(&propia, 0, sizeof propia);
    if (getsockname(fd, (struct sockaddr*)&propia, &largo) == 0 && esTCP(fd)) {
        const int sinPuerto = (propia.ss_family == AF_INET && ((struct sockaddr_in*)&propia)->sin_port == 0) ||
                              (propia.ss_family == AF_INET6 && ((struct sockaddr_in6*)&propia)->sin6_port == 0);
        if (sinPuerto && bind(fd, (struct sockaddr*)&propia, largo) != 0) return -1;
    }
    return f(fd, cola);
}

// An address and port as the kernel's tables print them ("0100007F:0C1E"):
// each 32-bit word of the address as the hex of its value in memory order.
static void enTabla(const unsigned char* bytes, size_t palabras, unsigned puerto, char* texto) {
    for (size_t i = 0; i < palabras; ++i) {
        uint32_t w;
        memcpy(&w, bytes + i * 4, 4);
        sprintf(texto + i * 8, "%08X", w);
    }
    sprintf(texto + palabras * 8, ":%04X", puerto);
}

// The owner (uid) of the socket whose local end is `local` and remote end
// `remota` in one table; -1 when there is none.
static long duenoEn(const char* tabla, const char* local, const char* remota) {
    FILE* f = fopen(tabla, "re");
    if (f == NULL) return -1;
    char linea[512];
    long dueno = -1;
    while (dueno < 0 && fgets(linea, sizeof linea, f) != NULL) {
        char a[64], b[64];
        unsigned long uid = 0;
        if (sscanf(linea, " %*s %63s %63s %*s %*s %*s %*s %lu", a, b, &uid) != 3) continue;
        if (strcmp(a, local) == 0 && strcmp(b, remota) == 0) dueno = (long)uid;
    }
    fclose(f);
    return dueno;
}

// An address as the bytes of one table: 4 for tcp, 16 for tcp6. IPv4 and
// IPv4-mapped addresses are looked for in both forms.
struct Extremo {
    unsigned char cuatro[4];
    unsigned char seis[16];
    int tieneCuatro;
    unsigned puerto;
};

static int extremo(const struct sockaddr_storage* d, struct Extremo* e) {
    memset(e, 0, sizeof *e);
    if (d->ss_family == AF_INET) {
        const struct sockaddr_in* v4 = (const struct sockaddr_in*)d;
        memcpy(e->cuatro, &v4->sin_addr, 4);
        memcpy(e->seis, &mapeadoCero, 12);
        memcpy(e->seis + 12, &v4->sin_addr, 4);
        e->tieneCuatro = 1;
        e->puerto = ntohs(v4->sin_port);
        return 1;
    }
    if (d->ss_family == AF_INET6) {
        const struct sockaddr_in6* v6 = (const struct sockaddr_in6*)d;
        memcpy(e->seis, &v6->sin6_addr, 16);
        if (memcmp(e->seis, &mapeadoCero, 12) == 0) {
            memcpy(e->cuatro, e->seis + 12, 4);
            e->tieneCuatro = 1;
        }
        e->puerto = ntohs(v6->sin6_port);
        return 1;
    }
    return 0;
}

// True when the other end of the accepted connection `fd` is a socket of
// this account; a connection that is not TCP over IP is not looked at.
static int delMismoUsuario(int fd) {
    struct sockaddr_storage propia, par;
    socklen_t lp = sizeof propia, lr = sizeof par;
    memset(&propia, 0, sizeof propia);
    memset(&par, 0, sizeof par);
    if (getsockname(fd, (struct sockaddr*)&propia, &lp) != 0) return 0;
    if (propia.ss_family != AF_INET && propia.ss_family != AF_INET6) return 1;
    if (getpeername(fd, (struct sockaddr*)&par, &lr) != 0) return 0;
    struct Extremo yo, otro;
    if (!extremo(&propia, &yo) || !extremo(&par, &otro)) return 0;
    // The other end's row: its local end is our peer, its remote end is us.
    char local[48], remota[48];
    long dueno = -1;
    if (yo.tieneCuatro && otro.tieneCuatro) {
        enTabla(otro.cuatro, 1, otro.puerto, local);
        enTabla(yo.cuatro, 1, yo.puerto, remota);
        dueno = duenoEn("/proc/net/tcp", local, remota);
    }
    if (dueno < 0) {
        enTabla(otro.seis, 4, otro.puerto, local);
        enTabla(yo.seis, 4, yo.puerto, remota);
        dueno = duenoEn("/proc/net/tcp6", local, remota);
    }
    return dueno >= 0 && (uid_t)dueno == geteuid();
}

int accept4(int fd, struct sockaddr* dir, socklen_t* largo, int opciones) {
    const Accept4Real f = (Accept4Real)real("accept4");
    if (f == NULL) {
        errno = ENOSYS;
        return -1;
    }
    const socklen_t pedido = largo != NULL ? *largo : 0;
    for (;;) {
        if (largo != NULL) *largo = pedido;
        const int c = f(fd, dir, largo, opciones);
        if (c < 0 || delMismoUsuario(c)) return c;
        close(c);
    }
}

// accept() is accept4() without options, through the same check.
int accept(int fd, struct sockaddr* dir, socklen_t* largo) { return accept4(fd, dir, largo, 0); }
