#include "medios/herramienta_video.h"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "comun/shell.h"
#include "plataforma/carpetas.h"

namespace sorvenia::HerramientaVideo {
namespace {

namespace fs = std::filesystem;

// The copy's program, when the package there is the pinned version and the
// program can run; nothing otherwise.
std::optional<fs::path> programa(const fs::path& carpeta) {
    const fs::path modulos = carpeta / "node_modules";
    std::ifstream paquete(modulos / "hyperframes" / "package.json");
    if (!paquete) return std::nullopt;
    std::ostringstream texto;
    texto << paquete.rdbuf();
    const auto datos = nlohmann::json::parse(texto.str(), nullptr, false);
    const auto v = datos.is_object() ? datos.find("version") : datos.end();
    if (v == datos.end() || !v->is_string() || v->get<std::string>() != version) return std::nullopt;
    const fs::path bin = modulos / ".bin" / "hyperframes";
    if (::access(bin.c_str(), X_OK) != 0) return std::nullopt;
    return bin;
}

}  // namespace

fs::path carpetaPropia() { return Carpetas::aplicacion() / "hyperframes"; }

std::string orden(const fs::path& carpeta) {
    const auto bin = programa(carpeta);
    return bin ? comillasShell(bin->string()) : std::string(porNpx);
}

std::string orden() { return orden(carpetaPropia()); }

bool instalada() { return programa(carpetaPropia()).has_value(); }

}  // namespace sorvenia::HerramientaVideo
