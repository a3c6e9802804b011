// The remote file browser: list, view, download, upload, create, rename and
// delete, each one non-interactive command or copy over the server's alias.
// An action names an entry by the path the last listing gave (RutasListadas)
// and nothing else is acted on; paths reach the server as single shell
// words; deletions of the system's folders are refused however the path is
// written; a download never replaces a file already in Descargas.

#include <glib.h>

#include <filesystem>

#include "comun/lectura_mensajes.h"
#include "plataforma/correr_corto.h"
#include "plataforma/gui/canal_pruebas.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "servidores/acceso_vps.h"
#include "servidores/archivos_remotos.h"
#include "servidores/gui/elegir_archivos.h"
#include "servidores/gui/servidores_modelo.h"
#include "servidores/identidad_ssh.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
namespace A = ArchivosRemotos;
using Json = nlohmann::json;

// The length passed to detalle::cola when the output of a failed copy or remote command is quoted
// in a warning.
constexpr std::size_t colaError = 120;
constexpr const char* noListado = "Ese elemento ya no está en la lista: vuelve a abrir la carpeta.";
constexpr const char* nombreNoVale = "Ese nombre no vale: no puede estar vacío, llevar «/» ni ser «.» o «..».";

// Uses the user's download folder as GLib reports it, unless that is unset, empty or the home
// folder itself; in those cases it uses home/Downloads.
fs::path carpetaDescargas() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (xdg != nullptr && *xdg != '\0' && fs::path(xdg) != fs::path(g_get_home_dir())) return xdg;
    return fs::path(g_get_home_dir()) / "Downloads";
}

// Runs scp with the arguments argumentosScp builds around the application's ssh configuration
// file, inside enSegundoPlano, whose result the caller awaits. The sources and the destination go
// in as given, each either a local path or a remote one from A::remota.
Tarea<AccesoVPS::ParSalida> copiar(std::vector<std::string> fuentes, std::string destino) {
    co_return co_await enSegundoPlano([fuentes = std::move(fuentes), destino = std::move(destino)] {
        return Hijos::correr("/usr/bin/scp", A::argumentosScp(IdentidadSSH::rutaConfiguracion(), fuentes, destino), {},
                             std::nullopt);
    });
}

}  // namespace

void ServidoresModelo::pedirArchivos(const Json& m) {
    const auto servidor = Mensaje::entero(m, "servidor");
    // With no "ruta", the listing starts at /root.
    const auto ruta = Mensaje::texto(m, "ruta").value_or("/root");
    // A listed folder is entered by its bytes; any other path is one the
    // user typed, and listing it only reads.
    lanzar(listar(servidor, listadas_.entrada(servidor, ruta).value_or(ruta)));
}

// Viewing and downloading act only on an entry the server's last listing holds; entradaPedida
// warns the page otherwise.
void ServidoresModelo::pedirVer(const Json& m) {
    const auto servidor = Mensaje::entero(m, "servidor");
    if (const auto ruta = entradaPedida(servidor, m)) lanzar(ver(servidor, *ruta));
}

void ServidoresModelo::pedirDescarga(const Json& m) {
    const auto servidor = Mensaje::entero(m, "servidor");
    if (const auto ruta = entradaPedida(servidor, m)) lanzar(descargar(servidor, *ruta));
}

void ServidoresModelo::pedirSubida(const Json& m) {
    const auto servidor = Mensaje::entero(m, "servidor");
    const auto pedida = Mensaje::texto(m, "ruta");
    if (!pedida) return;
    // An upload needs a listed folder, found by carpeta rather than entrada, and the files go into
    // that folder's listed bytes.
    if (auto carpeta = listadas_.carpeta(servidor, *pedida)) lanzar(subir(servidor, std::move(*carpeta)));
    else js("aviso", {{"texto", noListado}});
}

void ServidoresModelo::operacion(const Json& m) {
    const auto tipo = Mensaje::texto(m, "tipo").value_or("");
    const auto servidor = Mensaje::entero(m, "servidor");
    // Shared by "carpeta", "renombrar" and "borrar". ordenDe gives the remote command and the
    // folder to list again, or nothing once the page has been warned.
    if (auto o = ordenDe(tipo, servidor, m)) lanzar(operar(tipo, servidor, std::move(o->first), std::move(o->second)));
}

std::optional<std::string> ServidoresModelo::entradaPedida(std::int64_t servidor, const Json& m) {
    const auto pedida = Mensaje::texto(m, "ruta");
    if (!pedida) return std::nullopt;
    auto ruta = listadas_.entrada(servidor, *pedida);
    if (!ruta) js("aviso", {{"texto", noListado}});
    return ruta;
}

std::optional<std::pair<std::string, std::string>> ServidoresModelo::ordenDe(const std::string& tipo,
                                                                             std::int64_t servidor, const Json& m) {
    const auto nombre = Mensaje::texto(m, "nombre");
    if (tipo == "carpeta") {
        const auto pedida = Mensaje::texto(m, "carpeta");
        if (!pedida || !nombre) return std::nullopt;
        const auto carpeta = listadas_.carpeta(servidor, *pedida);
        // A new folder goes inside a listed folder. When the folder is not listed, the warning is
        // about the listing, whatever the name.
        if (!carpeta || !A::nombreValido(*nombre)) {
            js("aviso", {{"texto", carpeta ? nombreNoVale : noListado}});
            return std::nullopt;
        }
        return std::pair{A::ordenCarpeta(A::unir(*carpeta, *nombre)), *carpeta};
    }
    // System folders are judged in their canonical spelling: "/etc/",
    // "//etc" and "/usr/../etc" are all /etc.
    const auto pedida = Mensaje::texto(m, "ruta").value_or("");
    const auto normal = A::normalizar(pedida);
    // An unparsable path and the root are refused with no warning, as is a rename with no name.
    if (!normal || *normal == "/" || (tipo == "renombrar" && !nombre)) return std::nullopt;
    // The check runs on the normalized path before any listing lookup, so a protected folder is
    // refused even when it is listed.
    if (tipo == "borrar" && A::protegida(*normal)) {
        js("aviso", {{"texto", "Esa carpeta es del sistema: no se borra desde aquí."}});
        return std::nullopt;
    }
    // The listing is looked up by the path as the page sent it, not by the normalized one.
    const auto ruta = listadas_.entrada(servidor, pedida);
    if (!ruta || (tipo == "renombrar" && !A::nombreValido(*nombre))) {
        js("aviso", {{"texto", ruta ? nombreNoVale : noListado}});
        return std::nullopt;
    }
    // After a delete or a rename, the entry's parent is listed again. A rename keeps the entry in
    // that same folder.
    const auto padre = A::padreDe(*ruta);
    if (tipo == "borrar") return std::pair{A::ordenBorrar(*ruta), padre};
    return std::pair{A::ordenRenombrar(*ruta, A::unir(padre, *nombre)), padre};
}

Tarea<void> ServidoresModelo::listar(std::int64_t servidor, std::string ruta) {
    // Each task holds the screen only weakly and locks it after every await, so a screen that is
    // gone gets no message.
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    usar(servidor);
    const auto [ok, salida] = co_await AccesoVPS::remoto(servidor, A::ordenListar(ruta));
    const auto m = yo.lock();
    if (!m) co_return;
    // A failed command and an output leerListado cannot read both give the same error.
    const auto listado = ok ? A::leerListado(salida) : std::nullopt;
    if (!listado) {
        m->js("archivos", {{"servidor", servidor}, {"error", "No se ha podido leer la carpeta."}});
        co_return;
    }
    // Recorded before the page gets the listing, so the actions the page then sends can find its
    // entries.
    m->listadas_.recordar(servidor, *listado);
    auto pagina = A::paraPagina(*listado);
    pagina["servidor"] = servidor;
    m->js("archivos", pagina);
}

Tarea<void> ServidoresModelo::ver(std::int64_t servidor, std::string ruta) {
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    usar(servidor);
    const auto tipo = co_await AccesoVPS::remoto(servidor, A::ordenTipo(ruta));
    // The type is asked for first. When verBinario gives an answer for it, the file is never read;
    // otherwise a second command reads it as text.
    if (const auto binario = A::verBinario(ruta, tipo.second)) {
        if (const auto m = yo.lock()) m->js("verArchivo", *binario);
        co_return;
    }
    auto [ok, texto] = co_await AccesoVPS::remoto(servidor, A::ordenLeer(ruta));
    if (const auto m = yo.lock()) m->js("verArchivo", A::leerTexto(ruta, tipo.second, ok, std::move(texto)));
}

Tarea<void> ServidoresModelo::descargar(std::int64_t servidor, std::string ruta) {
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    usar(servidor);
    const fs::path carpeta = carpetaDescargas();
    std::error_code ec;
    fs::create_directories(carpeta, ec);
    // A free name is chosen now and given to scp whole, so nothing already
    // in the folder is replaced or merged into.
    const fs::path destino = A::destinoLibre(carpeta, A::nombreDe(ruta));
    const auto [ok, salida] = co_await copiar({A::remota(IdentidadSSH::alias(servidor), ruta)}, destino.string());
    const auto m = yo.lock();
    if (!m) co_return;
    if (!ok) {
        m->js("aviso", {{"texto", "No se ha podido descargar: " + AccesoVPS::detalle::cola(salida, colaError)}});
        co_return;
    }
    // Only a successful download is shown in its folder and named in the warning.
    mostrarEnCarpeta(destino);
    m->js("aviso", {{"texto", "Descargado en Descargas: " + destino.filename().string()}});
}

Tarea<void> ServidoresModelo::subir(std::int64_t servidor, std::string ruta) {
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    GtkWidget* padre = web() != nullptr ? web()->widget() : nullptr;
    const auto elegidos = co_await elegirArchivos(padre, "Elige lo que quieres subir a " + ruta);
    // Nothing is copied when the picker returns no files.
    if (elegidos.empty()) co_return;
    if (const auto m = yo.lock()) {
        m->js("aviso", {{"texto", A::avisoSubiendo(elegidos.size())}});
        m->usar(servidor);
    }
    // The trailing slash makes the remote path a folder target for every chosen file.
    const auto [ok, salida] = co_await copiar(elegidos, A::remota(IdentidadSSH::alias(servidor), ruta) + "/");
    const auto m = yo.lock();
    if (!m) co_return;
    m->js("aviso", {{"texto", ok ? "Subido a " + ruta
                                 : "No se ha podido subir: " + AccesoVPS::detalle::cola(salida, colaError)}});
    // The folder is listed again whether or not the copy worked.
    co_await m->listar(servidor, ruta);
}

Tarea<void> ServidoresModelo::operar(std::string tipo, std::int64_t servidor, std::string orden, std::string carpeta) {
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    usar(servidor);
    const auto [ok, salida] = co_await AccesoVPS::remoto(servidor, orden);
    const auto m = yo.lock();
    if (!m) co_return;
    m->js("aviso",
          {{"texto", ok ? A::avisoHecho(tipo) : "No se ha podido: " + AccesoVPS::detalle::cola(salida, colaError)}});
    // The folder ordenDe chose is listed again after success or failure alike.
    co_await m->listar(servidor, std::move(carpeta));
}

}  // namespace sorvenia
