/*
 * Turns two facts about the machine, whether the device folder holds a render node and whether
 * Mesa's software switch is set, into a painting-thread count, and elegirPinturaWeb writes it into
 * the environment only when the variable is unset.
 */
#include "plataforma/pintura_web.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace sorvenia {
namespace {

constexpr const char* variableHilos = "WEBKIT_SKIA_GPU_PAINTING_THREADS";

bool hayNodoDeRender(const std::filesystem::path& dri) {
    std::error_code ec;
    // A missing or unreadable folder ends the loop with an error and counts as no GPU, so the
    // count becomes "0".
    for (std::filesystem::directory_iterator it(dri, ec), fin; !ec && it != fin; it.increment(ec))
        if (it->path().filename().string().starts_with("renderD")) return true;
    return false;
}

// Mesa's own switch: any value but empty, "0" or "false" forces software GL.
bool softwareForzadoPorEntorno() {
    const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (v == nullptr) return false;
    const std::string_view valor(v);
    return !valor.empty() && valor != "0" && valor != "false";
}

}  // namespace

std::optional<std::string> hilosPinturaWeb(const std::filesystem::path& dri, bool softwareForzado) {
    if (softwareForzado || !hayNodoDeRender(dri)) return "0";
    return std::nullopt;
}

void elegirPinturaWeb() {
    // Any value already set, even an empty one, is left as it is.
    if (std::getenv(variableHilos) != nullptr) return;
    if (const auto hilos = hilosPinturaWeb("/dev/dri", softwareForzadoPorEntorno()))
        ::setenv(variableHilos, hilos->c_str(), 0);
}

}  // namespace sorvenia
