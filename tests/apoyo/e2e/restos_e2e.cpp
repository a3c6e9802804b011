/*
 * Saves what a failed test leaves behind. `carpetaRestos` makes a fresh folder for each test and
 * process. `guardarRegistros` walks the test folder, prunes folders that cannot hold logs and
 * copies the log files it finds. `AppE2E::guardarRestos` calls both; if the application still
 * runs, it first dumps the views, each page's text and the window pictures. It then copies the
 * application's error file and prints where everything went.
 */
#include "restos_e2e.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include "app_e2e.h"

namespace sorvenia::prueba {

namespace fs = std::filesystem;

namespace {

// 16 << 20 is 16 MiB; larger files are not copied.
constexpr std::uintmax_t tamanoMaximo = std::uintmax_t{16} << 20;

// The parts of the test's folder that hold logs: its own files, the account
// service's data, the preferences and the test channel's folder; the rest
// (the home, the data and cache folders the engine fills) is left out.
bool esDelCanal(const std::vector<fs::path>& partes) {
    // True for paths under cache/SorveniaTarvelPruebas.
    return partes.size() >= 2 && partes[0] == "cache" && partes[1] == "SorveniaTarvelPruebas";
}

// For example, "config/a/b.ini" gives {"config", "a", "b.ini"}.
std::vector<fs::path> partesDe(const fs::path& relativa) { return {relativa.begin(), relativa.end()}; }

bool esRegistro(const fs::path& archivo) {
    const auto partes = partesDe(archivo);
    // Files directly in the root, anything under cuenta-local or config, and files below the
    // channel's folder (more than two parts, so not the folder itself).
    return partes.size() == 1 || partes[0] == "cuenta-local" || partes[0] == "config" ||
           (partes.size() > 2 && esDelCanal(partes));
}

bool puedeTenerRegistros(const fs::path& carpeta) {
    const auto partes = partesDe(carpeta);
    // The iterator yields only entries below the root, so there is always a first part; "cache"
    // alone is entered only to reach the channel's folder.
    return partes[0] == "cuenta-local" || partes[0] == "config" || (partes[0] == "cache" && partes.size() == 1) ||
           esDelCanal(partes);
}

}  // namespace

fs::path carpetaRestos(std::string prueba) {
    // A name such as "Suite/Caso" becomes one folder name; the pid suffix keeps runs of the same
    // test apart.
    std::ranges::replace(prueba, '/', '-');
    const fs::path carpeta = fs::path(SORVENIA_RESTOS_E2E) / (prueba + "-" + std::to_string(::getpid()));
    std::error_code ec;
    // Leftovers of an earlier run under the same name and pid are cleared; errors are ignored.
    fs::remove_all(carpeta, ec);
    fs::create_directories(carpeta, ec);
    return carpeta;
}

void guardarRegistros(const fs::path& raiz, const fs::path& destino) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(raiz, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path relativa = it->path().lexically_relative(raiz);
        std::error_code e;
        // Pruning happens before recursion, so the engine's large folders are never walked.
        if (it->is_directory(e) && !it->is_symlink(e) && !puedeTenerRegistros(relativa)) {
            it.disable_recursion_pending();
            continue;
        }
        // Symlinks, special files, non-log paths and files over the size cap are skipped.
        if (it->is_symlink(e) || !it->is_regular_file(e) || !esRegistro(relativa) || it->file_size(e) > tamanoMaximo)
            continue;
        fs::create_directories((destino / relativa).parent_path(), e);
        fs::copy_file(it->path(), destino / relativa, fs::copy_options::overwrite_existing, e);
    }
}

void avisarRestos(const fs::path& carpeta) {
    std::cerr << "Lo que ha dejado esta prueba fallida está en:\n  " << carpeta.string() << "\n";
}

}  // namespace sorvenia::prueba

// The fixture's part: what the application showed as the test failed.
namespace sorvenia::prueba {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// What the page of one view shows, as its page reads it, in one text file.
std::string textoDeVista(const json& vista, const std::optional<json>& respuesta) {
    std::string texto = "Vista «" + vista.value("nombre", "") +
                        "»\nDirección según el motor: " + vista.value("direccion", json("(ninguna)")).dump() + "\n";
    // No reply, or a reply whose "ok" is false, gives the error text instead of the page contents.
    if (!respuesta || !respuesta->value("ok", false))
        return texto + "Su página no ha respondido: " +
               (respuesta ? respuesta->value("error", json("(sin error)")).dump() : "(sin respuesta)") + "\n";
    const json valor = respuesta->value("valor", json::object());
    return texto + "Dirección según la página: " + valor.value("direccion", json()).dump() +
           "\nTítulo: " + valor.value("titulo", json()).dump() + "\n\n" + valor.value("texto", "") + "\n";
}

}  // namespace

void AppE2E::guardarRestos() {
    const fs::path destino = carpetaRestos(nombrePrueba_);
    // Only a running application is asked, since orders to a dead one would only wait.
    if (app_ && app_->vivo()) guardarLoQueSeVe(destino);
    guardarRegistros(raiz_, destino / "registros");
    std::error_code ec;
    // The error file is not under the test folder's log paths, so it is copied separately.
    if (!erroresApp_.empty())
        fs::copy_file(erroresApp_, destino / "registros" / fs::path(erroresApp_).filename(),
                      fs::copy_options::overwrite_existing, ec);
    avisarRestos(destino);
}

// Each order and picture waits a short while: the application may be the
// reason the test failed.
void AppE2E::guardarLoQueSeVe(const fs::path& destino) {
    const auto mostrado = vistas();
    if (!mostrado) {
        std::ofstream(destino / "vistas.txt") << "La aplicación no ha dicho qué mostraba.\n";
        return;
    }
    std::ofstream(destino / "vistas.json") << mostrado->dump(2) << "\n";
    for (const json& vista : mostrado->value("webs", json::array())) {
        // A view with a null window has no page to ask.
        if (vista.value("ventana", json()).is_null()) continue;
        const std::string nombre = vista.value("nombre", "");
        const auto respuesta = ordenHasta(
            "return {direccion: location.href, titulo: document.title,"
            " texto: document.body ? document.body.innerText : ''};",
            nombre, std::chrono::steady_clock::now() + holgura(5s));
        std::ofstream(destino / ("vista-" + nombre + ".txt")) << textoDeVista(vista, respuesta);
    }
    for (const json& ventana : mostrado->value("ventanas", json::array())) {
        const std::string numero = std::to_string(ventana.value("numero", 0));
        // Each window's picture gets up to 10 s.
        pedirCaptura("ventana#" + numero, destino / ("ventana-" + numero + ".png"), 10s);
    }
}

}  // namespace sorvenia::prueba
