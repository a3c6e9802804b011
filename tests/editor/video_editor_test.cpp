// The video studio's part of the editor (VideoEditor) against the stand-in
// frame: what an agent run's brief gets from the studio, by the AI video
// setting and the kind of run.

#include "editor/gui/video_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/escenas.h"
#include "editor_abierto_prueba.h"
#include "marco_prueba.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

TEST(VideoEditorMarco, LoQueElEncargoDeUnAgenteRecibe) {
    prueba::entornoDelEditor();
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->diseno().id = "d-video";
    auto& video = marco->anadir<VideoEditor>();
    const struct {
        bool videosIA;
        bool claudeEnDiseno;
        bool vigilado;
        std::string brief;
    } casos[] = {
        {false, true, false, "Hazlo"},
        {true, false, false, "Hazlo"},
        {true, true, true, "Hazlo\n\n" + Escenas::contexto(std::string("d-video"))},
    };
    for (const auto& caso : casos) {
        Preferencias::estandar().fijarBooleano("videosIA", caso.videosIA);
        std::string brief = "Hazlo";
        EXPECT_EQ(video.alEmpezarAgente(brief, caso.claudeEnDiseno), caso.vigilado);
        EXPECT_EQ(brief, caso.brief) << caso.videosIA << caso.claudeEnDiseno;
    }
    Preferencias::estandar().fijarBooleano("videosIA", false);
    marco->cerrar();
}

}  // namespace
}  // namespace sorvenia
