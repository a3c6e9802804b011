/*
 * Asks the user for one image file, reads it off the main thread into a data URL and answers the
 * page with "imagenElegida" under the same req. The answer is marked cancelled when the chooser is
 * dismissed or the file is refused.
 */
#include "editor/gui/elegir_imagen_editor.h"

#include "editor/gui/marco_editor.h"
#include "editor/imagen_elegida.h"
#include "plataforma/gui/elegir_rutas.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {

Tarea<void> elegirImagen(std::shared_ptr<MarcoEditor> e, nlohmann::json m) {
    const auto req = m.find("req");
    // Without an integer req the page could not match an answer, so nothing is sent.
    if (req == m.end() || !req->is_number_integer()) co_return;
    const nlohmann::json pedido = *req;
    PeticionRutas peticion{.modo = ModoEleccion::abrir, .titulo = "Elige una imagen", .boton = "Elegir"};
    peticion.nombreFiltro = "Imágenes";
    peticion.patrones = {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.webp", "*.svg",
                         "*.PNG", "*.JPG", "*.JPEG", "*.GIF", "*.WEBP", "*.SVG"};
    GtkWindow* padre = e->web() != nullptr ? ventanaDe(e->web()->widget()) : nullptr;
    const auto rutas = co_await elegirRutas(padre, std::move(peticion));
    if (!rutas) {
        e->js("imagenElegida", {{"req", pedido}, {"cancelado", true}});
        co_return;
    }
    // Only the first chosen path is used, since the chooser opens in single-file mode.
    const auto ruta = rutas->front();
    const auto url = co_await enSegundoPlano([ruta] { return ImagenElegida::leer(ruta); });
    if (!url) {
        // A refused file gets both a notice and a cancelled answer, so the page stops waiting.
        e->js("aviso", {{"texto", url.fallo().mensaje}});
        e->js("imagenElegida", {{"req", pedido}, {"cancelado", true}});
        co_return;
    }
    e->js("imagenElegida", {{"req", pedido}, {"src", *url}, {"nombre", ruta.filename().string()}});
}

}  // namespace sorvenia
