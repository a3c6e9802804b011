#pragma once
// A read-only disk for a test, without touching the machine's mounts: a
// child process of its own mount namespace mounts an empty read-only tmpfs
// on `carpeta` and waits; the test reaches that disk through the child's
// root (/proc/<pid>/root/...), where every write fails with EROFS as on a
// real read-only disk. Needs root; the child goes with the object.

#include <sys/types.h>

#include <filesystem>

namespace sorvenia::prueba {

class DiscoSoloLectura {
public:
    // `carpeta`: an existing, absolute folder.
    explicit DiscoSoloLectura(const std::filesystem::path& carpeta);
    ~DiscoSoloLectura();
    DiscoSoloLectura(const DiscoSoloLectura&) = delete;
    DiscoSoloLectura& operator=(const DiscoSoloLectura&) = delete;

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
