#pragma once
// A stand-in Android SDK for the mobile build tests: a folder with the
// stand-in adb (platform-tools/adb) and emulator (emulator/emulator) of
// tests/apoyo/movil, which answer from files in its estado/ folder and
// record every call in its registro, beside an empty platform and
// build-tools; and a mobile project's android/ folder with the stand-in
// Gradle wrapper script and the wrapper's jar and properties.

#include <filesystem>
#include <string>
#include <vector>

namespace sorvenia::prueba {

class SdkPrueba {
public:
    // Makes <raiz>/sdk (removed first when there).
    explicit SdkPrueba(const std::filesystem::path& raiz);

    const std::filesystem::path& ruta() const { return ruta_; }
    // Writes estado/<nombre>, or removes it.
    void fijar(const std::string& nombre, const std::string& contenido) const;
    void quitar(const std::string& nombre) const;
    // Every call so far: the program's name ("adb", "emulator", "gradlew")
    // then its arguments (and, for gradlew, "pwd=", "ANDROID_HOME=",
    // "JAVA_HOME=" lines).
    std::vector<std::vector<std::string>> llamadas() const;
    // The calls of one program.
    std::vector<std::vector<std::string>> llamadasDe(const std::string& programa) const;

private:
    std::filesystem::path ruta_;
};

// android/ inside `proyecto`: the stand-in gradlew and an app module build
// script declaring `applicationId` (none when empty).
void proyectoAndroidPrueba(const std::filesystem::path& proyecto, const std::string& applicationId);

// A PNG picture `ancho` × `alto` of one colour (0xRRGGBB).
std::string pngPrueba(int ancho, int alto, unsigned color);
// A phone screen's PNG (1080 × 2400): a status bar, a title bar of
// `color`, two cards and a button, so a person sees an app in the mirror.
std::string pngPantallaPrueba(unsigned color);

}  // namespace sorvenia::prueba
