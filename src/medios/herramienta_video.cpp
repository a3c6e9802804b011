#include "medios/herramienta_video.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "comun/json_acotado.h"
#include "comun/shell.h"
#include "medios/lecturas_video.h"
#include "plataforma/arbol_del_usuario.h"
#include "plataforma/carpeta_privada.h"
#include "plataforma/carpetas.h"
#include "plataforma/descriptor.h"

namespace sorvenia::HerramientaVideo {
namespace {

namespace fs = std::filesystem;

const char* const textoSinNpm =
    "No se puede descargar la herramienta de vídeo: hace falta Node.js 22 o más nuevo (con npm) en este ordenador "
    "(nodejs.org, versión LTS).";
const char* const textoSinRed =
    "No se ha podido descargar la herramienta de vídeo: no hay conexión con el registro de paquetes. Comprueba la "
    "conexión a internet y vuelve a intentarlo.";
const char* const textoSinTiempo =
    "La descarga de la herramienta de vídeo no ha terminado a tiempo y se ha parado. Comprueba la conexión a "
    "internet y vuelve a intentarlo.";
const char* const textoSinManifiesto =
    "No se puede descargar la herramienta de vídeo: falta la lista de sus paquetes entre los archivos de la "
    "aplicación. Vuelve a instalar Sorvenia Code.";

// This computer's processor as npm names it in a lockfile's "cpu" lists.
#if defined(__aarch64__)
constexpr std::string_view arquitectura = "arm64";
#else
constexpr std::string_view arquitectura = "x64";
#endif

// The sentence for an npm run that failed, from the end of what it wrote.
std::string falloDeNpm(std::string_view errores) {
    for (const char* red : {"ENOTFOUND", "EAI_AGAIN", "ECONNREFUSED", "ECONNRESET", "ETIMEDOUT", "ENETUNREACH"})
        if (errores.find(red) != std::string_view::npos) return textoSinRed;
    const auto motivo = LecturasVideo::motivoRechazo("", errores);
    return "No se ha podido descargar la herramienta de vídeo" + (motivo ? " (npm dice: «" + *motivo + "»)" : std::string()) +
           ". Vuelve a intentarlo.";
}

// The new copy in place of the old one, if any: the old one goes aside
// first, so that a copy is either the old or the new, never a mix.
std::optional<std::string> ponerEnSuSitio(const fs::path& nueva, const fs::path& destino) {
    std::error_code ec;
    const fs::path vieja = destino.string() + ".vieja";
    fs::remove_all(vieja, ec);
    if (fs::exists(destino, ec)) fs::rename(destino, vieja, ec);
    if (!ec) fs::rename(nueva, destino, ec);
    // What cannot be removed of the old copy stays aside, out of the way.
    std::error_code sinBorrar;
    fs::remove_all(vieja, sinBorrar);
    if (ec) return "No se ha podido guardar la herramienta de vídeo en " + destino.string() + " (" + ec.message() + ").";
    return std::nullopt;
}

struct Corrida {
    std::optional<int> estado;  // the exit status; nothing when it was stopped
    std::string cola;           // the end of what npm wrote on its standard error
};

// Runs `orden` with its standard error read line by line: `linea` gets each.
Corrida correrPorLineas(const std::string& orden, const Descarga& d, const std::function<void(std::string_view)>& linea) {
    auto tuberia = crearTuberia();
    if (!tuberia) return {};
    const Lanzamiento lanzamiento{"/bin/sh", {"-c", orden}, d.destino.parent_path(), d.entorno, -1, -1,
                                  tuberia->escritura.fd(), true};
    auto proceso = Proceso::lanzar(lanzamiento);
    tuberia->escritura.cerrar();
    if (!proceso) return {};
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::duration<double>(d.tiempoMaximo);
    std::string pendiente;
    Corrida c;
    for (;;) {
        const auto queda = std::chrono::duration<double, std::milli>(hasta - std::chrono::steady_clock::now()).count();
        if (queda <= 0) {
            (*proceso)->senalar(SIGKILL);
            (*proceso)->esperar(std::numeric_limits<double>::infinity());
            return c;
        }
        pollfd p{tuberia->lectura.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min(queda, 1000.0)) + 1) <= 0) continue;
        if (!leerAlgo(tuberia->lectura.fd(), pendiente)) break;
        for (auto fin = pendiente.find('\n'); fin != std::string::npos; fin = pendiente.find('\n')) {
            linea(std::string_view(pendiente).substr(0, fin));
            c.cola.append(pendiente, 0, fin + 1);
            pendiente.erase(0, fin + 1);
        }
        constexpr std::size_t colaMaxima = 16 * 1024;
        if (c.cola.size() > colaMaxima) c.cola.erase(0, c.cola.size() - colaMaxima);
    }
    c.cola += pendiente;
    c.estado = (*proceso)->esperar(std::max(0.0, std::chrono::duration<double>(hasta - std::chrono::steady_clock::now()).count()));
    if (!c.estado) {
        (*proceso)->senalar(SIGKILL);
        (*proceso)->esperar(std::numeric_limits<double>::infinity());
    }
    return c;
}

// What a folder holds of the tool's copy: its program, or the verdict that
// refuses a copy of the pinned version, or neither (no such copy).
struct Revision {
    std::optional<fs::path> programa;
    std::optional<SoloDelUsuario::Arbol> rechazo;
};

Revision revisar(const fs::path& carpeta) {
    const fs::path modulos = carpeta / "node_modules";
    // Anything running as the user can write the copy's files: read within
    // bounds, like every JSON file of another program's.
    const auto datos = JsonAcotado::leer(modulos / "hyperframes" / "package.json", JsonAcotado::ajenos).valor;
    const auto v = datos.is_object() ? datos.find("version") : datos.end();
    if (v == datos.end() || !v->is_string() || v->get<std::string>() != version) return {};
    fs::path bin = modulos / ".bin" / "hyperframes";
    if (::access(bin.c_str(), X_OK) != 0) return {};
    // The program runs as this user and loads hundreds of files of the
    // tree: whoever could write one of them, or a folder on their way, or
    // the place a link leads to, could make it run anything.
    auto arbol = SoloDelUsuario::revisarPrograma(carpeta, bin);
    if (arbol.veredicto != SoloDelUsuario::Arbol::Veredicto::seguro)
        return {.programa = std::nullopt, .rechazo = std::move(arbol)};
    return {.programa = std::move(bin), .rechazo = std::nullopt};
}

}  // namespace

fs::path carpetaPropia() { return Carpetas::aplicacion() / "hyperframes"; }

Copia revisarCopia(const fs::path& carpeta) {
    auto r = revisar(carpeta);
    if (!r.rechazo) return {.programa = std::move(r.programa), .rechazo = std::nullopt};
    return {.programa = std::nullopt,
            .rechazo = "La copia de la herramienta de vídeo en " + carpeta.string() + " " +
                       SoloDelUsuario::porQueRechazada(*r.rechazo, true) +
                       ": no se usa. Bórrala y vuelve a intentarlo."};
}

std::optional<fs::path> programa(const fs::path& carpeta) { return revisarCopia(carpeta).programa; }

std::optional<std::string> copiaRechazada(const fs::path& carpeta) { return revisarCopia(carpeta).rechazo; }

bool instalada() { return programa(carpetaPropia()).has_value(); }

std::string textoAvance(const Avance& a) {
    if (a.instalando) return "Instalando la herramienta de vídeo…";
    if (a.total == 0) return "Descargando la herramienta de vídeo…";
    const std::size_t porcentaje = std::min<std::size_t>(99, a.descargados * 100 / a.total);
    return "Descargando la herramienta de vídeo… " + std::to_string(porcentaje) + " %";
}

std::optional<std::string> descargar(const Descarga& d, const std::function<void(const Avance&)>& avance) {
    // npm's file, read within the bounds of other programs' files.
    const std::string candado =
        JsonAcotado::bytesDe(d.manifiesto / "package-lock.json", JsonAcotado::ajenos.bytes).value_or("");
    if (candado.empty() || !fs::exists(d.manifiesto / "package.json")) return textoSinManifiesto;
    std::error_code ec;
    fs::create_directories(d.destino.parent_path(), ec);
    // The copies are kept where no other account can pass: only there may
    // the record of a clean walk spare the next one (arbol_del_usuario.h).
    // Should that fail, the copy is walked at every start instead.
    (void)asegurarCarpetaPrivada(d.destino.parent_path(), ::geteuid());
    const fs::path nueva = d.destino.string() + ".descarga";
    fs::remove_all(nueva, ec);
    fs::create_directories(nueva, ec);
    for (const char* archivo : {"package.json", "package-lock.json"})
        if (!ec) fs::copy_file(d.manifiesto / archivo, nueva / archivo, ec);
    if (ec) return "No se puede preparar la carpeta de la herramienta de vídeo (" + ec.message() + ").";

    Avance a{.descargados = 0, .total = LecturasVideo::paquetesDelCandado(candado, arquitectura), .instalando = false};
    avance(a);
    // Install scripts off: the tool needs none. umask 022: files no other
    // account may write, or programa() would refuse the new copy.
    const std::string npm = "command -v npm >/dev/null 2>&1 || exit 127; umask 022; exec npm ci --prefix " +
                            comillasShell(nueva.string()) +
                            " --ignore-scripts --no-audit --no-fund --loglevel=http 1>&2";
    const auto c = correrPorLineas(npm, d, [&](std::string_view linea) {
        if (!LecturasVideo::paqueteDescargado(linea)) return;
        ++a.descargados;
        a.instalando = a.total > 0 && a.descargados >= a.total;
        avance(a);
    });
    std::optional<std::string> fallo;
    if (!c.estado) fallo = textoSinTiempo;
    else if (*c.estado == 127) fallo = textoSinNpm;
    else if (*c.estado != 0) fallo = falloDeNpm(c.cola);
    else if (const auto copia = revisar(nueva); copia.rechazo)
        fallo = "La herramienta de vídeo descargada " + SoloDelUsuario::porQueRechazada(*copia.rechazo, true) +
                ": no se usa. Vuelve a intentarlo.";
    else if (!copia.programa)
        fallo = "La herramienta de vídeo descargada no es la versión " + std::string(version) + ". Vuelve a intentarlo.";
    else fallo = ponerEnSuSitio(nueva, d.destino);
    fs::remove_all(nueva, ec);
    fs::remove(SoloDelUsuario::registroJunto(nueva), ec);
    // The copy in place is walked now, as part of the fetch: its record
    // spares the studio's start the walk.
    if (!fallo) revisarCopia(d.destino);
    return fallo;
}

}  // namespace sorvenia::HerramientaVideo
