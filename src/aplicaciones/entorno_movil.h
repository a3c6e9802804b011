#pragma once
// What the computer offers for building a mobile app project: the Android
// toolchain (SDK, Java home, emulators, a ready device, Android Studio). The
// iPhone toolchain (Xcode and a simulator) exists only on a Mac: on Linux
// `xcode` and `iphone` stay empty. The agent's brief for a mobile app and the
// page's mobile panel (aplicaciones/gui/mensajes_movil.h) are written from it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvenia {

struct EntornoMovil {
    struct Simulador {
        std::string udid;
        std::string nombre;
        bool encendido = false;
        bool operator==(const Simulador&) const = default;
    };
    std::optional<std::string> xcode;          // Xcode's version text
    std::optional<Simulador> iphone;           // the iPhone simulator chosen
    std::optional<std::filesystem::path> sdk;  // the Android SDK a build can use (see Movil::elegirSdk)
    std::optional<std::filesystem::path> jdk;  // the Java home (holds bin/java)
    std::vector<std::string> avds;             // the Android emulators' names, as listed
    std::optional<std::string> dispositivoAndroid;  // the serial of the first ready device
    bool studio = false;                       // Android Studio can be opened
    std::optional<std::string> adb;            // why the device bridge was not used (another account's server)
    std::optional<std::string> sdkFalta;       // without one: what the SDK folder found lacks, a sentence

    bool operator==(const EntornoMovil&) const = default;
};

}  // namespace sorvenia
