// Frames that repeat the one before: only where every animation is still on
// the same side of its active interval at both frames' times; the edges of
// an interval, an animation that never ends and a jump across a short
// animation between two frames all count as change.
#include "editor/fotogramas_quietos.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvenia {
namespace {

// "x" a repeated frame, "." one that must be painted.
std::string dibujo(const std::vector<bool>& quietos) {
    std::string s;
    for (const bool q : quietos) s += q ? 'x' : '.';
    return s;
}

TEST(FotogramasQuietos, SoloFueraDeCadaTramo) {
    const struct {
        const char* nombre;
        std::vector<TramoAnimado> tramos;
        int fotogramas, fps;
        const char* esperado;
    } casos[] = {
        {"nothing moves", {}, 5, 10, ".xxxx"},
        // 0 to 250 ms at 10 fps: frames 0, 100, 200 move; 300 shows the end
        // state, which 400 repeats.
        {"entrance, then still", {{0, 250}}, 6, 10, "....xx"},
        // Active from 200 ms: frame 200 already moves.
        {"delayed start", {{200, 1000}}, 4, 10, ".x.."},
        // Ending exactly on a frame: that frame shows the end state.
        {"end on a frame", {{0, 200}}, 5, 10, "...xx"},
        {"never ends", {{200, std::nullopt}}, 5, 10, ".x..."},
        // Over before the next frame: from before to after, a change.
        {"between two frames", {{120, 150}}, 4, 10, ".x.x"},
        {"started before the video", {{-500, 150}}, 4, 10, "...x"},
        {"two animations", {{0, 100}, {300, 400}}, 7, 10, "..x..xx"},
        {"no frames", {{0, 100}}, 0, 10, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(dibujo(fotogramasQuietos(c.tramos, c.fotogramas, c.fps)), c.esperado);
    }
}

}  // namespace
}  // namespace sorvenia
