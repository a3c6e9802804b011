#pragma once
// One file of chat history per design, in the per-user application folder,
// read back when the design opens.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvenia {

// The chat history file of a design, ~/.local/share/SorveniaTarvel/
// chats/<id>.json, creating the folder; nothing for an id that is not 1 to
// 80 ASCII letters, digits, "_" or "-".
std::optional<std::filesystem::path> archivoChats(std::string_view id);

// Replaces the design's chat file atomically with `chats` (a list of
// objects); does nothing without a design id or when the list cannot be
// written as JSON. Never reports failure.
void escribirChats(const nlohmann::json& chats, const std::optional<std::string>& diseno);

// The list of objects in the design's chat file; an empty list when there
// is no id or no file. A file that cannot be read, lies beyond the bounds
// of files that carry conversations (JsonAcotado::documentos) or is not a
// list of objects is moved aside (ficheros_ilegibles.h) and reads as an
// empty list too.
nlohmann::json leerChats(const std::optional<std::string>& id);

}  // namespace sorvenia
