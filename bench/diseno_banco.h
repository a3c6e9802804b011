#pragma once
// The designs the benchmarks open, and the plain page that shows the same
// documents as the editor's canvas (the peer a plain browser shows).

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvenia {
class WebVista;
}

namespace sorvenia::banco {

// Elements in each mesa of disenoDe.
inline constexpr int elementosPorMesa = 200;

// The stored test design's first mesa, grown to `elementosPorMesa` elements.
nlohmann::json mesaGrande();
// A design of `mesas` such mesas in rows of ten, none overlapping, each
// with ids of its own.
nlohmann::json disenoDe(int mesas);

// Where the editor page shows the design: the world's transform and each
// mesa's box, as {transform, cajas: [{x, y, w, h}]}.
nlohmann::json marcoDelEditor(WebVista& vista);
// A plain page showing what the editor shows: every mesa's document in a
// sandboxed frame of the same size, at the same place and zoom (`marco`,
// from marcoDelEditor), in the editor's typeface, taken from the folder
// `fuentes` (the one the measured editor page takes its fonts from: a
// typeface that fails to load is drawn in another, which costs less).
std::string htmlPar(const nlohmann::json& doc, const nlohmann::json& marco, const std::filesystem::path& fuentes);

}  // namespace sorvenia::banco
