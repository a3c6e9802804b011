// Which Android SDK folder a build can use, and what a folder that cannot
// be used lacks. A build needs a platform to compile against and the
// build-tools to package the app, and installs it with adb: a folder with
// adb alone (what a distribution's adb package leaves in
// /usr/lib/android-sdk) makes Gradle fail after minutes, so it is named
// with what is missing instead of being taken.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "aplicaciones/movil.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

// The parts of an SDK folder a build needs.
struct PartesSdk {
    bool plataforma = false;  // platforms/android-<level>
    bool buildTools = false;  // build-tools/<version>
    bool adb = false;         // platform-tools/adb

    bool completo() const { return plataforma && buildTools && adb; }
    bool alguna() const { return plataforma || buildTools || adb; }
};

// Whether `carpeta` holds a folder whose name begins with `inicio`.
bool tieneCarpeta(const fs::path& carpeta, std::string_view inicio) {
    std::error_code error;
    for (const auto& entrada : fs::directory_iterator(carpeta, error)) {
        std::error_code tipo;
        if (entrada.path().filename().string().starts_with(inicio) && entrada.is_directory(tipo)) return true;
    }
    return false;
}

PartesSdk partes(const fs::path& sdk) {
    std::error_code error;
    const fs::path adb = sdk / "platform-tools/adb";
    return {tieneCarpeta(sdk / "platforms", "android-"), tieneCarpeta(sdk / "build-tools", ""),
            fs::exists(fs::symlink_status(adb, error)) || fs::exists(adb, error)};
}

// "a", "a y b", "a, b y c".
std::string enumerar(const std::vector<std::string>& cosas) {
    std::string texto;
    for (std::size_t i = 0; i < cosas.size(); ++i) {
        if (i > 0) texto += i + 1 == cosas.size() ? " y " : ", ";
        texto += cosas[i];
    }
    return texto;
}

}  // namespace

std::optional<fs::path> Movil::elegirSdk(const std::vector<fs::path>& candidatos) {
    for (const auto& candidato : candidatos) {
        if (partes(candidato).completo()) return candidato;
    }
    return std::nullopt;
}

std::optional<std::string> Movil::faltaSdk(const std::vector<fs::path>& candidatos) {
    for (const auto& candidato : candidatos) {
        const PartesSdk p = partes(candidato);
        if (!p.alguna() || p.completo()) continue;
        std::vector<std::string> faltan;
        if (!p.plataforma) faltan.emplace_back("la plataforma de Android");
        if (!p.buildTools) faltan.emplace_back("las build-tools");
        if (!p.adb) faltan.emplace_back("adb (platform-tools)");
        // The verb agrees with what is missing: "las build-tools" are plural.
        const bool plural = faltan.size() > 1 || !p.buildTools;
        return (plural ? "Faltan " : "Falta ") + enumerar(faltan) + " en " + candidato.string() + ".";
    }
    return std::nullopt;
}

}  // namespace sorvenia
