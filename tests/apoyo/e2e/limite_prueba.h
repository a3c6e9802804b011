#pragma once
// The end-to-end fixture's own time limit, below the one ctest kills the
// test program at. When ctest kills a program that ran out of time, its
// fixture's TearDown never runs and whatever the test started (the account
// service, the application and its web processes, each in a process group
// of its own) outlives it. So the fixture gives up first: past the limit
// SORVENIA_LIMITE_PRUEBA (seconds, set by the test's ctest properties) it
// reports the test as failed, kills every group the test started, keeps the
// logs of the test's folder (restos_e2e.h), removes the folder and ends the
// program.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sorvenia::prueba {

// SORVENIA_LIMITE_PRUEBA in seconds; nothing when unset or not a positive
// whole number (a program run by hand has no limit of its own).
std::optional<std::chrono::seconds> limiteDePrueba();

class LimitePrueba {
public:
    // Arms the limit for the test `nombre`, whose files are under `carpeta`.
    LimitePrueba(std::chrono::seconds limite, std::string nombre, std::filesystem::path carpeta);
    // Disarms it: the test ended in time.
    ~LimitePrueba();
    LimitePrueba(const LimitePrueba&) = delete;
    LimitePrueba& operator=(const LimitePrueba&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable aviso_;
    bool desarmado_ = false;
    std::thread vigia_;
};

}  // namespace sorvenia::prueba
