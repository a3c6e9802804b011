#include "centro/arranque_centro.h"


#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "comun/sistema/leer_fichero.h"
#include "comun/texto.h"
#include "plataforma/fichero_privado.h"

namespace sorvenia {
namespace fs = std::filesystem;

bool escribirConexion(const fs::path& fichero, std::uint16_t puerto, std::string_view token) {
    std::error_code error;
    fs::create_directories(fichero.parent_path(), error);
    const std::string bytes = nlohmann::json{{"puerto", puerto}, {"token", token}}.dump();

    // Written beside and renamed over: the bridge never reads half a file,
    // the token is never readable by others, and nothing planted at a known
    // name is followed or reused.
    return escribirPrivado(fichero, bytes).ok();
}

namespace {

// Size and modification time, or nothing when the file cannot be seen.
std::optional<std::pair<std::uintmax_t, fs::file_time_type>> huella(const fs::path& fichero) {
    std::error_code error;
    const auto tamano = fs::file_size(fichero, error);
    if (error) return std::nullopt;
    const auto hora = fs::last_write_time(fichero, error);
    if (error) return std::nullopt;
    return std::pair{tamano, hora};
}

}  // namespace

// An install this function made carries the shipped file's size and
// modification time: equal ones mean the same program, found without
// reading megabytes at every start. Anything else (another version, or
// an install made otherwise) is compared byte for byte, as before.
void copiarPuente(const fs::path& origen, const fs::path& destino) {
    std::error_code error;
    const auto deOrigen = huella(origen);
    if (!deOrigen) return;
    fs::create_directories(destino.parent_path(), error);
    const auto deDestino = huella(destino);
    if (deOrigen == deDestino) return;
    if (deDestino && deDestino->first == deOrigen->first && leerFichero(origen) == leerFichero(destino)) return;
    // Copied beside and renamed over: a client starting the bridge while it
    // is being replaced runs the old or the new one, never half a file.
    fs::path nuevo = destino;
    nuevo += ".nuevo";
    fs::remove(nuevo, error);
    fs::copy_file(origen, nuevo, fs::copy_options::overwrite_existing, error);
    if (!error) fs::permissions(nuevo, fs::perms(0755), fs::perm_options::replace, error);
    if (!error) fs::last_write_time(nuevo, deOrigen->second, error);
    if (!error) fs::rename(nuevo, destino, error);
    if (error) fs::remove(nuevo, error);
}

std::string nombreBonito(const std::string& nombre) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> tabla{{
        {"claude-code", "Claude Code"},
        {"claude code", "Claude Code"},
        {"claude", "Claude"},
        {"codex", "Codex"},
        {"cursor", "Cursor"},
        {"copilot", "Copilot"},
        {"opencode", "OpenCode"},
        {"vscode", "VS Code"},
        {"visual studio", "VS Code"},
    }};
    // ASCII only: the fragments are ASCII, and the locale must not touch
    // the bytes of other letters.
    const std::string minusculas = enMinusculas(nombre);
    for (const auto& [fragmento, bonito] : tabla)
        if (minusculas.find(fragmento) != std::string::npos) return std::string(bonito);
    return nombre.empty() ? "Agente" : nombre;
}

}  // namespace sorvenia
