#pragma once
// How the studio runs its video tool: always from the application's own
// copy of the pinned version (~/.local/share/SorveniaTarvel/hyperframes),
// never through npx, so that once the copy is there no command asks the
// package registry again and the studio works without a network. The
// set-up installs it (scripts/herramienta-video.sh); where it did not, the
// copy is fetched once with `npm ci` from the pinned lockfile the
// application ships (resources/herramienta-video), when the user lets the
// AI make videos or opens the studio.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "plataforma/proceso.h"

namespace sorvenia::HerramientaVideo {

// The one pinned version of the tool.
inline constexpr const char* version = "0.9.84";

// ~/.local/share/SorveniaTarvel/hyperframes, where the copy lives.
std::filesystem::path carpetaPropia();

// What a folder holds of the tool's copy: its program, ready to run; or the
// sentence that says why a copy of the pinned version is refused (neither
// run nor fetched over: the user removes it); or neither, when there is no
// copy of the pinned version (it is fetched).
struct Copia {
    std::optional<std::filesystem::path> programa;
    std::optional<std::string> rechazo;
};

// The copy in `carpeta` is run only when it holds the pinned version, its
// program can run, and no other account could have changed anything it
// loads: the folder, node_modules/.bin and the real file the program's link
// leads to are the user's alone, checked at each call, and so is every file
// and folder of the tree, with every link in it staying inside the folder
// (SoloDelUsuario::revisarPrograma, whose record beside the copy,
// «hyperframes.revisado», spares the walk while the tree is as it was).
// Blocks on the disk: never on the main thread.
Copia revisarCopia(const std::filesystem::path& carpeta);

// The copy's program (revisarCopia's); nothing otherwise.
std::optional<std::filesystem::path> programa(const std::filesystem::path& carpeta);

// The sentence of a refused copy (revisarCopia's); nothing otherwise.
std::optional<std::string> copiaRechazada(const std::filesystem::path& carpeta);

// True when the application's copy is there.
bool instalada();

// Where the fetch of the copy stands, for the sentence the user reads.
struct Avance {
    std::size_t descargados = 0;  // package archives fetched so far
    std::size_t total = 0;        // packages the lockfile names (0: unknown)
    bool instalando = false;      // all fetched: npm is putting them in place
};
// «Descargando la herramienta de vídeo… 45 %», or the step when there is
// no percentage to give.
std::string textoAvance(const Avance& avance);
// The step before: whether a copy is there, and may be used.
inline constexpr const char* textoComprobando = "Comprobando la herramienta de vídeo…";

struct Descarga {
    std::filesystem::path manifiesto;  // folder with package.json and package-lock.json
    std::filesystem::path destino;     // the copy's folder
    Entorno entorno;                   // npm's environment (its PATH, registry settings)
    double tiempoMaximo = 900;         // seconds before npm is stopped
};

// Fetches the pinned tool into `destino` with `npm ci` from the manifest
// (install scripts off: the tool needs none; files no other account may
// write, whatever the user's umask): first into a folder beside it, moved
// into place only once its program runs and its whole tree passes the
// check, so that a failed or stopped fetch never leaves a half copy where
// the studio would run it; the copy in place is then checked again, which
// writes its record. `avance` is
// called on this thread as the archives arrive. Nothing on success, else the
// sentence the user reads. Blocks: never on the main thread.
std::optional<std::string> descargar(const Descarga& descarga, const std::function<void(const Avance&)>& avance);

}  // namespace sorvenia::HerramientaVideo
