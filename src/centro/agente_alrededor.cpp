// What an agent run takes from the rest of the application.
#include <system_error>

#include "centro/agente_orden.h"
#include "ias/modelos.h"
#include "aplicaciones/publicar_vps_lanzador.h"
#include "ias/sistema.h"
#include "medios/herramienta_video.h"
#include "plataforma/ajustes.h"
#include "plataforma/carpetas.h"
#include "plataforma/path_terminal.h"
#include "plataforma/preferencias.h"
#include "plataforma/recursos.h"

namespace sorvenia::Agente {
namespace fs = std::filesystem;

namespace {

// Gives the canonical form of the path, or nothing when no path was given, it cannot be resolved
// (for example it does not exist) or it is not a directory. A missing resource folder therefore
// leaves skills or plugins empty instead of passing a dead path on.
std::optional<fs::path> real(std::optional<fs::path> ruta) {
    if (!ruta) return std::nullopt;
    std::error_code ec;
    fs::path resuelta = fs::canonical(*ruta, ec);
    if (ec || !fs::is_directory(resuelta, ec)) return std::nullopt;
    return resuelta;
}

}  // namespace

// Reads every setting, resource and connection once per call, so each run sees the state at its
// own preparation. The integrations, the VPS launcher and the sessions folder are stored as
// functions, which run only when called.
Alrededor alrededorReal(fs::path trabajo) {
    Alrededor a;
    a.trabajo = std::move(trabajo);
    a.skills = real(Recursos::ruta("skills"));
    a.plugins = real(Recursos::ruta("plugins"));
    a.sistema = IAsLocales::sistema();
    a.modeloClaude = IAsLocales::argsModeloClaude("claude");
    a.modeloCodex = IAsLocales::modelo("codex");
    a.videosIA = Preferencias::estandar().leer(Ajustes::videosIA);
    a.carpetaVideos = Carpetas::videos() / "Sorvenia Tarvel";
    // The video tool's folder is put ahead of the terminal PATH, joined with ":", so its program
    // is found first. pathVideo stays unset when no program is found.
    if (const auto programa = HerramientaVideo::programa(HerramientaVideo::carpetaPropia()))
        a.pathVideo = programa->parent_path().string() + ":" + pathDeTerminal();
    a.paraClaude = Conexiones::paraClaude();
    a.paraCodex = Conexiones::paraCodex();
    a.integraciones = [] { return Integraciones::entorno(); };
    a.lanzadorVPS = [](std::string_view alias) { return PublicarVPS::lanzador(alias); };
    a.raizVPS = PublicarVPS::raiz();
    a.sesiones = [](const fs::path& carpeta) { return carpetaDeSesiones(carpeta); };
    return a;
}

}  // namespace sorvenia::Agente
