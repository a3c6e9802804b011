#pragma once
// Figma REST API values the conversion tests build their nodes from.

#include <nlohmann/json.hpp>

namespace sorvenia::prueba {

// A solid fill of the colour (r, g, b), each channel in 0..1.
inline nlohmann::json solido(double r, double g, double b) {
    return {{"type", "SOLID"}, {"color", {{"r", r}, {"g", g}, {"b", b}}}};
}

}  // namespace sorvenia::prueba
