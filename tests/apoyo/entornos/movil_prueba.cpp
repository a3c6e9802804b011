/*
 * Builds a test Android SDK folder from the scripts in tests/apoyo/movil, writes a minimal
 * android/ project, and draws PNG pictures with gdk-pixbuf. Tests steer the adb and emulator
 * scripts by writing or removing files in estado/ with fijar and quitar. Afterwards they read what
 * the scripts logged through llamadas, which parses the shared registro file.
 */
#include "movil_prueba.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <sstream>

namespace sorvenia::prueba {
namespace {

namespace fs = std::filesystem;

const fs::path fuentes = fs::path(SORVENIA_FUENTE) / "tests/apoyo/movil";

// Parent folders are made first, and an existing copy is overwritten. Mode 0750 keeps the scripts
// runnable.
void copiar(const fs::path& origen, const fs::path& destino) {
    fs::create_directories(destino.parent_path());
    fs::copy_file(origen, destino, fs::copy_options::overwrite_existing);
    fs::permissions(destino, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void escribir(const fs::path& fichero, const std::string& contenido) {
    fs::create_directories(fichero.parent_path());
    // The file is truncated, so the content replaces whatever was there byte for byte.
    std::ofstream(fichero, std::ios::binary | std::ios::trunc) << contenido;
}

}  // namespace

// Removing the old folder first keeps an earlier test's estado and registro out.
SdkPrueba::SdkPrueba(const fs::path& raiz) : ruta_(raiz / "sdk") {
    fs::remove_all(ruta_);
    copiar(fuentes / "adb", ruta_ / "platform-tools/adb");
    copiar(fuentes / "emulator", ruta_ / "emulator/emulator");
    // What makes it an SDK a build can use, besides adb.
    fs::create_directories(ruta_ / "platforms/android-35");
    fs::create_directories(ruta_ / "build-tools/35.0.0");
    fs::create_directories(ruta_ / "estado");
}

void SdkPrueba::fijar(const std::string& nombre, const std::string& contenido) const {
    escribir(ruta_ / "estado" / nombre, contenido);
}

void SdkPrueba::quitar(const std::string& nombre) const { fs::remove(ruta_ / "estado" / nombre); }

// registro holds one line per word of a call, and a line of just "." ends the call. The lines adb,
// devices, ., emulator, -list-avds, . give {{adb, devices}, {emulator, -list-avds}}. Lines after
// the last "." are dropped, and a missing file gives an empty list.
std::vector<std::vector<std::string>> SdkPrueba::llamadas() const {
    std::vector<std::vector<std::string>> todas;
    std::ifstream registro(ruta_ / "registro");
    std::vector<std::string> actual;
    for (std::string linea; std::getline(registro, linea);) {
        if (linea == ".") {
            todas.push_back(std::move(actual));
            // Clearing after the move puts the moved-from vector back into a known empty state.
            actual.clear();
        } else {
            actual.push_back(linea);
        }
    }
    return todas;
}

std::vector<std::vector<std::string>> SdkPrueba::llamadasDe(const std::string& programa) const {
    std::vector<std::vector<std::string>> suyas;
    for (auto& llamada : llamadas()) {
        // Empty calls are skipped, and the first word must match exactly.
        if (!llamada.empty() && llamada.front() == programa) suyas.push_back(std::move(llamada));
    }
    return suyas;
}

void proyectoAndroidPrueba(const fs::path& proyecto, const std::string& applicationId) {
    copiar(fuentes / "gradlew", proyecto / "android/gradlew");
    // The project's own wrapper, which the stand-in gradlew never reads.
    escribir(proyecto / "android/gradle/wrapper/gradle-wrapper.jar", "PK");
    escribir(proyecto / "android/gradle/wrapper/gradle-wrapper.properties",
             "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.11.1-bin.zip\n");
    std::string guion = "plugins {\n    id(\"com.android.application\")\n}\n\nandroid {\n    defaultConfig {\n";
    // An empty id leaves the line out, so a test can check a project that has none.
    if (!applicationId.empty()) guion += "        applicationId = \"" + applicationId + "\"\n";
    guion += "        minSdk = 26\n    }\n}\n";
    escribir(proyecto / "android/app/build.gradle.kts", guion);
}

std::string pngPrueba(int ancho, int alto, unsigned color) {
    GdkPixbuf* imagen = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, ancho, alto);
    // gdk_pixbuf_fill takes 0xRRGGBBAA. Shifting left by 8 and adding 0xff makes the colour
    // opaque, so 0x336699 becomes 0x336699ff. Bits above the low 24 are shifted out.
    gdk_pixbuf_fill(imagen, (color << 8) | 0xffU);
    gchar* bytes = nullptr;
    gsize largo = 0;
    // The PNG bytes come back in a GLib buffer. They are copied into the string, then the buffer
    // is freed and the pixbuf released.
    gdk_pixbuf_save_to_buffer(imagen, &bytes, &largo, "png", nullptr, nullptr);
    std::string png(bytes, largo);
    g_free(bytes);
    g_object_unref(imagen);
    return png;
}

std::string pngPantallaPrueba(unsigned color) {
    GdkPixbuf* imagen = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1080, 2400);
    gdk_pixbuf_fill(imagen, 0xf4f1ecffU);
    // A sub-pixbuf shares its parent's pixels, so filling it paints that rectangle. The unref
    // drops only the view.
    const auto rellenar = [imagen](int x, int y, int w, int h, unsigned rgb) {
        GdkPixbuf* zona = gdk_pixbuf_new_subpixbuf(imagen, x, y, w, h);
        gdk_pixbuf_fill(zona, (rgb << 8) | 0xffU);
        g_object_unref(zona);
    };
    // Later fills cover earlier ones. The bars take rows 0–90 and 90–300. Each card is a white
    // 960×520 block whose top 300 rows are then coloured, leaving 220 white rows. The button spans
    // rows 2120–2280.
    rellenar(0, 0, 1080, 90, 0x1b1b1f);
    rellenar(0, 90, 1080, 210, color);
    rellenar(60, 380, 960, 520, 0xffffff);
    rellenar(60, 380, 960, 300, 0xd9cbb8);
    rellenar(60, 960, 960, 520, 0xffffff);
    rellenar(60, 960, 960, 300, 0xb8c9d9);
    rellenar(60, 2120, 960, 160, color);
    gchar* bytes = nullptr;
    gsize largo = 0;
    gdk_pixbuf_save_to_buffer(imagen, &bytes, &largo, "png", nullptr, nullptr);
    std::string png(bytes, largo);
    g_free(bytes);
    g_object_unref(imagen);
    return png;
}

}  // namespace sorvenia::prueba
