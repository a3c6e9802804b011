#pragma once
// The device bridge's server: the first `adb` command starts it as a daemon
// of its own (on port 5037, or ANDROID_ADB_SERVER_PORT), which outlives the
// command. One this application started is stopped when no mobile object
// needs it any more; one that was already running (the user's, Android
// Studio's) is never touched.

#include <filesystem>
#include <memory>

namespace sorvenia::AdbPropio {

// Held while something may run adb: the last holder to go stops the
// servers this application started.
class Uso {
public:
    Uso();
    ~Uso();
    Uso(const Uso&) = delete;
    Uso& operator=(const Uso&) = delete;
};

// Before each adb command (a worker thread): the first time for this `adb`
// notes whether its server was already listening.
void antesDeUsar(const std::filesystem::path& adb);

// Stops, without waiting, the servers this application started
// (`adb kill-server`), and forgets them.
void pararLosNuestros();

// The port the server listens on for this process's environment.
int puerto();

}  // namespace sorvenia::AdbPropio
