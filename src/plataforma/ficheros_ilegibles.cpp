#include "plataforma/ficheros_ilegibles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace sorvenia {
namespace fs = std::filesystem;

std::optional<fs::path> apartarIlegible(const fs::path& fichero) {
    const auto ahora = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&ahora, &local);
    char fecha[32];
    std::strftime(fecha, sizeof fecha, "%Y%m%d-%H%M%S", &local);
    const std::string base = fichero.filename().string() + ".ilegible-" + fecha;
    fs::path destino = fichero.parent_path() / base;
    for (int n = 2; fs::exists(fs::symlink_status(destino)); ++n)
        destino = fichero.parent_path() / (base + "-" + std::to_string(n));
    if (std::rename(fichero.c_str(), destino.c_str()) != 0) {
        std::fprintf(stderr, "sorvenia: no se pudo apartar el fichero ilegible %s (%s)\n", fichero.c_str(),
                     std::generic_category().message(errno).c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "sorvenia: %s no se podía leer; se ha guardado en %s\n", fichero.c_str(), destino.c_str());
    return destino;
}

std::optional<nlohmann::json> leerOApartar(const fs::path& fichero, const JsonAcotado::Limites& limites,
                                           bool (*forma)(const nlohmann::json&)) {
    auto lectura = JsonAcotado::leer(fichero, limites);
    if (lectura.estado == JsonAcotado::Estado::ausente) return std::nullopt;
    if (lectura.estado == JsonAcotado::Estado::leido && forma(lectura.valor)) return std::move(lectura.valor);
    // Only a file (or a link) holds what a write would replace. A folder,
    // a FIFO or a device at the path is nobody's file of ours: it stays, and
    // the next write fails and says so.
    std::error_code ec;
    const auto tipo = fs::symlink_status(fichero, ec).type();
    if (!ec && (tipo == fs::file_type::regular || tipo == fs::file_type::symlink)) (void)apartarIlegible(fichero);
    return std::nullopt;
}

}  // namespace sorvenia
