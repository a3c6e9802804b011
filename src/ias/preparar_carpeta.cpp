/*
 * Prepares the folder an AI tool works in. It links the bundled skills under .claude/skills and
 * skills, and writes the same brief as CLAUDE.md, AGENTS.md and GEMINI.md. The brief is the fixed
 * text followed by five skills' SKILL.md, read through the fresh links. prepararCarpeta makes a
 * new temporary folder on each call. prepararCarpetaEstable refills a given private folder and
 * sets its time to now.
 */
#include "ias/preparar_carpeta.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "plataforma/carpeta_privada.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/motivo_sistema.h"
#include "plataforma/recursos.h"

namespace sorvenia::IAsLocales {
namespace fs = std::filesystem;

const std::string textoFijoEncargo =
    "# Sorvenia Code\n\nEstás diseñando dentro de Sorvenia Code. Antes de nada "
    "usa la skill `tarvel-sorvenia`\n"
    "(formato de respuesta obligatorio) y después aplica, por este orden, "
    "`nivel-agencia`,\n"
    "`territorios-visuales`, `sistema-visual`, `copy-es` y `sectores`. Las "
    "tienes en\n"
    "`.claude/skills/` (y copiadas en `skills/`). Para secciones concretas "
    "mira `secciones-web`\n"
    "y `landing-page`; para móvil, `movil-y-accesible`; para revisar una "
    "captura, `revisar-mockup`.\n\n"
    "Tu respuesta final es SIEMPRE un único fragmento HTML con estilos en "
    "línea, sin texto alrededor.";

namespace {

// The skills whose texts follow the fixed opening, in this order.
constexpr std::array<const char*, 5> skillsDelEncargo = {"tarvel-sorvenia", "nivel-agencia", "territorios-visuales",
                                                         "sistema-visual", "copy-es"};

std::optional<std::string> leer(const fs::path& fichero) {
    std::ifstream entrada(fichero, std::ios::binary);
    if (!entrada) return std::nullopt;
    std::string texto((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    // A file that cannot be opened, or whose read fails partway, gives nothing rather than a
    // partial text.
    if (entrada.bad()) return std::nullopt;
    return texto;
}

// Read through the folder's own link, as the tools will read them.
std::string encargo(const fs::path& carpeta) {
    std::string texto = textoFijoEncargo;
    for (const char* skill : skillsDelEncargo) {
        const auto contenido = leer(carpeta / "skills" / skill / "SKILL.md");
        // The first unreadable skill ends the list, so later ones are left out even if present.
        // With no skills linked, the brief is the fixed text alone.
        if (!contenido) break;
        texto += "\n\n---\n\n" + *contenido;
    }
    return texto;
}

Fallo falloArchivo(const fs::path& ruta, const std::error_code& ec) {
    return Fallo{"No se ha podido preparar «" + ruta.string() + "»: " + motivoDelSistema(ec) + ".", "fichero"};
}

}  // namespace

namespace detalle {

// Fills a private folder with the skills' links and the brief; what an
// earlier run left there is replaced, so the folder can be filled again.
Hecho rellenar(const fs::path& raiz, const std::optional<fs::path>& skills) {
    std::error_code ec;
    // An existing .claude directory is no error, which is what lets a folder be filled again.
    fs::create_directory(raiz / ".claude", ec);
    if (ec) return falloArchivo(raiz / ".claude", ec);
    for (const fs::path& enlace : {raiz / ".claude" / "skills", raiz / "skills"}) {
        // A link is removed, not followed; anything else in its place goes.
        std::error_code sinNada;
        // symlink_status sees the link itself, even a dangling one, and remove_all on a link
        // removes the link, not its target. An error while looking counts as nothing there.
        if (fs::exists(fs::symlink_status(enlace, sinNada))) fs::remove_all(enlace, ec);
        if (ec) return falloArchivo(enlace, ec);
        // Without a skills folder the old links are still removed, and nothing replaces them.
        if (!skills) continue;
        fs::create_directory_symlink(*skills, enlace, ec);
        if (ec) return falloArchivo(enlace, ec);
    }
    const std::string texto = encargo(raiz);
    for (const char* nombre : {"CLAUDE.md", "AGENTS.md", "GEMINI.md"})
        if (auto escrito = escribirPrivado(raiz / nombre, texto); !escrito) return escrito.fallo();
    return hecho();
}

Resultado<CarpetaTemporal> prepararCarpetaCon(const std::optional<fs::path>& skills) {
    auto carpeta = CarpetaTemporal::crear("tarvel-ia-");
    if (!carpeta) return carpeta.fallo();
    if (auto listo = rellenar(carpeta->ruta(), skills); !listo) return listo.fallo();
    return std::move(*carpeta);
}

Resultado<fs::path> prepararCarpetaEstableCon(const fs::path& raiz, const std::optional<fs::path>& skills) {
    std::error_code ec;
    fs::create_directories(raiz.parent_path(), ec);
    if (ec) return falloArchivo(raiz.parent_path(), ec);
    // Made private to this process's effective user before anything is put in it.
    if (auto privada = asegurarCarpetaPrivada(raiz, geteuid()); !privada) return privada.fallo();
    if (auto listo = rellenar(raiz, skills); !listo) return listo.fallo();
    // Its age says when it was last used.
    fs::last_write_time(raiz, fs::file_time_type::clock::now(), ec);
    return raiz;
}

}  // namespace detalle

Resultado<CarpetaTemporal> prepararCarpeta() { return detalle::prepararCarpetaCon(Recursos::ruta("skills")); }

Resultado<fs::path> prepararCarpetaEstable(const fs::path& raiz) {
    return detalle::prepararCarpetaEstableCon(raiz, Recursos::ruta("skills"));
}

}  // namespace sorvenia::IAsLocales
