#pragma once
// The website made of a design's pages: one HTML document per page, as the
// website export, the publication and the VPS upload write them.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvenia {

// The site files of the page list the editor page sends (objects with
// "html", "nombre", "inicio"): one (file name, whole HTML document) per
// page, in order. Only a page marked "inicio" becomes "index.html"; others
// take the slug of their name ("pagina" without one), and a taken stem gets
// "-2" until it is free. `nombre` titles unnamed pages.
std::vector<std::pair<std::string, std::string>> archivosWeb(const nlohmann::json& paginas, const std::string& nombre);

}  // namespace sorvenia
