#pragma once
// The files the build makes beside the programs (the guardian of the
// children, the video player's preload): beside the running program, in
// lib/sorvenia-tarvel beside its bin folder (installed), or in the build
// folder (run from the build tree). Only a file that no other account may
// have written counts: each runs as this user.

#include <filesystem>
#include <optional>
#include <string_view>

namespace sorvenia {

std::optional<std::filesystem::path> juntoAlPrograma(std::string_view nombre);

}  // namespace sorvenia
