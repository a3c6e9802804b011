// Files and pictures in and out of the editor page (ArchivosEditor),
// against the stand-in frame: a message without what its work needs starts
// nothing, and the page hears nothing of it.

#include "editor/gui/archivos_editor.h"

#include <gtest/gtest.h>

#include <memory>

#include "esperar_bucle.h"
#include "marco_prueba.h"

namespace sorvenia {
namespace {

using nlohmann::json;

TEST(ArchivosEditorMarco, SinLoQueHaceFaltaNadaEmpieza) {
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->anadir<ArchivosEditor>();
    const json casos[] = {
        // The Figma import needs the pasted link as a text.
        {{"tipo", "importarFigma"}},
        {{"tipo", "importarFigma"}, {"enlace", 5}},
        // The image chooser answers a request by its number only.
        {{"tipo", "elegirImagen"}},
        {{"tipo", "elegirImagen"}, {"req", "1"}},
        // A mesa's photograph needs the page's view, which this frame has not.
        {{"tipo", "fotoMesa"}, {"req", 1}, {"rect", {{"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}}}},
    };
    for (const json& mensaje : casos) {
        marco->recibir(mensaje);
        prueba::dejarCorrer(std::chrono::milliseconds(50));
        EXPECT_TRUE(marco->llamadas.empty()) << mensaje << " -> " << marco->llamadas.front().first;
    }
    marco->cerrar();
}

}  // namespace
}  // namespace sorvenia
