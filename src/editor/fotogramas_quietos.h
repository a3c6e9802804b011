#pragma once
// Which frames of a recording look exactly like the frame before, so the
// page need not paint them again. A recorded page changes only through its
// animations (its own scripts never run, and pages with pictures or media
// that move on their own are not judged here): an animation stands still
// before its active interval and after it, whatever its fill. A frame
// repeats the one before when, for every animation, both frames' times fall
// on the same still side of it.

#include <optional>
#include <vector>

namespace sorvenia {

// An animation's active interval in the page's time, milliseconds: from
// its delay to the end of its last iteration (none: it never ends).
struct TramoAnimado {
    double inicio = 0;
    std::optional<double> fin;
};

// For each of `fotogramas` frames (frame i at i * 1000 / fps ms), whether it
// repeats frame i - 1. Frame 0 never does.
std::vector<bool> fotogramasQuietos(const std::vector<TramoAnimado>& tramos, int fotogramas, int fps);

}  // namespace sorvenia
