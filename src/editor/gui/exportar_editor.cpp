/*
 * Carries out the page's two export requests. exportarMesa asks for a target file, turns the sent
 * HTML into a standalone document or a PNG through the shared renderer, and writes it off the main
 * thread. exportarWeb asks for a parent folder and confirms before reusing an existing subfolder
 * named after the design. It then writes the pages there off the main thread and reveals
 * index.html when any page was written. A dismissed chooser or question is answered with
 * exportarCancelado; results and failures reach the page as an "aviso" notice.
 */
#include "editor/gui/exportar_editor.h"

#include <algorithm>
#include <system_error>

#include "comun/lectura_mensajes.h"
#include "editor/archivos_web.h"
#include "editor/exportacion.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/renderizador.h"
#include "editor/nombres_editor.h"
#include "plataforma/gui/alerta.h"
#include "plataforma/gui/elegir_rutas.h"
#include "plataforma/gui/mostrar_en_carpeta.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Mensaje::texto;

// Without a page view the chooser and the question get no parent window.
GtkWindow* ventana(const MarcoEditor& e) { return e.web() != nullptr ? ventanaDe(e.web()->widget()) : nullptr; }

void avisar(MarcoEditor& e, const std::string& texto) { e.js("aviso", {{"texto", texto}}); }

// The user dismissed a chooser or a question: the page frees its export
// button, with nothing to tell.
void cancelado(MarcoEditor& e) { e.js("exportarCancelado", Json::object()); }

// A side of the mesa as the page sends it; the page's default when absent.
int lado(const Json& m, const char* clave, int porDefecto) {
    const auto v = Mensaje::entero(m, clave);
    // Anything outside 1..16384 gives the default: w = 20000 yields 1440, and w = 800 stays 800.
    return v > 0 && v <= 16384 ? static_cast<int>(v) : porDefecto;
}

Tarea<std::optional<std::string>> contenidoMesa(MarcoEditor& e, const std::string& formato, const Json& m,
                                                const std::string& html) {
    // HTML needs no rendering; the document's name falls back to "diseño" when the page sends
    // none.
    if (formato == "html") co_return Renderizador::documento(html, texto(m, "nombre").value_or("diseño"), true);
    const int ancho = lado(m, "w", 1440);
    const auto png = co_await Renderizador::compartido().png(html, ancho, lado(m, "h", 900), ancho, false, e.diseno().id);
    // A failed render yields nullopt, which exportarMesa reports as a notice; otherwise the PNG
    // bytes are copied into a string for the writer.
    if (!png) co_return std::nullopt;
    co_return std::string(png->begin(), png->end());
}

// Every entry must be an object, so an empty or mixed list makes exportarWeb drop the request.
bool listaDePaginas(const Json& paginas) {
    return paginas.is_array() && !paginas.empty() &&
           std::ranges::all_of(paginas, [](const Json& p) { return p.is_object(); });
}

}  // namespace

Tarea<void> exportarMesa(std::shared_ptr<MarcoEditor> e, Json m) {
    const auto formato = texto(m, "formato");
    const auto html = texto(m, "html");
    // A request with another format or without HTML is dropped, and the page gets no answer.
    if (!html || (formato != "png" && formato != "html")) co_return;
    PeticionRutas peticion{.modo = ModoEleccion::guardar,
                           .titulo = formato == "png" ? "Exportar la mesa como imagen" : "Exportar la mesa como HTML",
                           .boton = "Exportar"};
    peticion.carpetaInicial = Exportacion::carpetaInicial();
    // The suggestion ends in the format as its extension, so with no name it starts from "diseño"
    // and ends in ".png" or ".html".
    peticion.nombreSugerido = nombreSeguro(texto(m, "nombre"), "diseño") + "." + *formato;
    const auto rutas = co_await elegirRutas(ventana(*e), std::move(peticion));
    if (!rutas) {
        cancelado(*e);
        co_return;
    }
    const fs::path destino = rutas->front();
    const auto contenido = co_await contenidoMesa(*e, *formato, m, *html);
    if (!contenido) {
        avisar(*e, "No se ha podido sacar la imagen de la mesa.");
        co_return;
    }
    // The content moves into the worker, which writes the file off the main thread.
    const Hecho escrito = co_await enSegundoPlano(
        [destino, bytes = std::move(*contenido)] { return Exportacion::escribirArchivo(destino, bytes); });
    avisar(*e, escrito ? "Mesa exportada en " + destino.filename().string() + "." : escrito.fallo().mensaje);
}

Tarea<void> exportarWeb(std::shared_ptr<MarcoEditor> e, Json m) {
    const auto paginas = m.find("paginas");
    if (paginas == m.end() || !listaDePaginas(*paginas)) co_return;
    PeticionRutas peticion{
        .modo = ModoEleccion::carpeta, .titulo = "Elige la carpeta donde guardar la web", .boton = "Exportar aquí"};
    peticion.carpetaInicial = Exportacion::carpetaInicial();
    const auto rutas = co_await elegirRutas(ventana(*e), std::move(peticion));
    if (!rutas) {
        cancelado(*e);
        co_return;
    }
    const std::string nombre = nombreSeguro(texto(m, "nombre"), "web");
    // The site goes into a subfolder of the chosen folder, named after the design with "web" as
    // the fallback.
    const fs::path carpeta = rutas->front() / nombre;
    std::error_code ec;
    // If the check itself fails, exists returns false, so the export goes ahead without asking.
    if (fs::exists(carpeta, ec)) {
        // Never written into without asking: the folder may hold the user's
        // own work.
        const auto respuesta = co_await alerta(ventana(*e), "Ya hay una carpeta «" + nombre + "» ahí.",
                                               "Las páginas con el mismo nombre se reemplazarán; lo demás se queda.",
                                               {"Reemplazar", "Cancelar"});
        // Only the first button, "Reemplazar", continues; "Cancelar" or closing the dialog without
        // a choice cancels.
        if (respuesta != std::optional<std::size_t>(0)) {
            cancelado(*e);
            co_return;
        }
    }
    auto archivos = archivosWeb(*paginas, nombre);
    const auto web = co_await enSegundoPlano([carpeta, archivos = std::move(archivos), doc = e->diseno().id] {
        return Exportacion::escribirWeb(carpeta, archivos, doc);
    });
    // The folder is shown only when at least one page was written, but the notice is sent either
    // way.
    if (web.escritas > 0) mostrarEnCarpeta(carpeta / "index.html");
    avisar(*e, Exportacion::aviso(web));
}

}  // namespace sorvenia
