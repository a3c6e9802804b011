/*
 * Moves the calling thread into a new network namespace with its loopback up, keeping a descriptor
 * of the old namespace so that the destructor can setns back to it.
 */
#include "red_propia.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace sorvenia::prueba {
namespace {

// A new network namespace has its loopback interface down.
bool levantarBucle() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq interfaz{};
    std::strncpy(interfaz.ifr_name, "lo", IFNAMSIZ - 1);
    bool arriba = ::ioctl(s, SIOCGIFFLAGS, &interfaz) == 0;
    // SIOCSIFFLAGS replaces every flag, so IFF_UP is added to the flags just read.
    interfaz.ifr_flags = static_cast<short>(interfaz.ifr_flags | IFF_UP);
    arriba = arriba && ::ioctl(s, SIOCSIFFLAGS, &interfaz) == 0;
    ::close(s);
    return arriba;
}

}  // namespace

RedPropia::RedPropia() {
    anterior_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // The old namespace is opened first so that a failed open never moves the thread, since the
    // destructor could not return it; lista_ then stays false.
    if (anterior_ < 0 || ::unshare(CLONE_NEWNET) != 0) return;
    lista_ = levantarBucle();
}

RedPropia::~RedPropia() {
    if (anterior_ < 0) return;
    ::setns(anterior_, CLONE_NEWNET);
    ::close(anterior_);
}

}  // namespace sorvenia::prueba
