#pragma once
// Where the time of a long chain of steps goes (opening a design: the click,
// the editor made, the design fetched, the page ready, the design sent to
// it...). Each step notes when it happened; the notes are kept only when the
// environment variable SORVENIA_MARCAS_TIEMPO is set (to anything), so the
// application never keeps them. A benchmark sets the variable, reads the
// notes and clears them. Main thread only.

#include <string>
#include <string_view>
#include <vector>

namespace sorvenia::marcas {

struct Marca {
    std::string paso;
    double ms = 0;  // wall clock, milliseconds since the epoch (a page's performance.timeOrigin scale)
};

// Whether notes are kept (the variable was set when first asked).
bool activas();
// Notes that `paso` happens now, when notes are kept.
void marcar(std::string_view paso);
// The notes kept so far, oldest first, and their removal.
std::vector<Marca> tomar();

}  // namespace sorvenia::marcas
