#pragma once
// A disk of a test's own, without touching the machine's mounts: a child
// process of its own mount namespace mounts an empty tmpfs on `carpeta` and
// waits; the test reaches that disk through the child's root
// (/proc/<pid>/root/...), where writes fail as on a real disk of its kind:
// EROFS on a read-only one, ENOSPC once a small one is full. Root mounts it
// in a mount namespace alone; any other user in a user namespace of its own
// too, where its ids stay its own (the files it makes there are its, as on
// the test's other folders). The child goes with the object.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace sorvenia::prueba {

struct MontajeDisco {
    bool soloLectura = false;
    // What it holds, in whole pages of memory (the bytes rounded up).
    std::size_t bytes = 64 * 1024;
};

class DiscoPropio {
public:
    // `carpeta`: an existing, absolute folder.
    DiscoPropio(const std::filesystem::path& carpeta, MontajeDisco montaje);
    ~DiscoPropio();
    DiscoPropio(const DiscoPropio&) = delete;
    DiscoPropio& operator=(const DiscoPropio&) = delete;

    // Whether the disk was mounted.
    bool listo() const { return listo_; }
    // The disk's top folder, as the test process reaches it.
    std::filesystem::path ruta() const { return ruta_; }

private:
    pid_t hijo_ = -1;
    int seguir_ = -1;  // closing it lets the child end
    bool listo_ = false;
    std::filesystem::path ruta_;
};

}  // namespace sorvenia::prueba
