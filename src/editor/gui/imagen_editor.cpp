// The page's image request: the customer's image service, answered with the
// picture's address or why there is none.
#include <cstdint>
#include <limits>
#include <utility>

#include "comun/lectura_mensajes.h"
#include "cuenta/error_api.h"
#include "editor/gui/imagenes_editor.h"
#include "editor/gui/marco_editor.h"
#include "integraciones/servicios_cliente.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// The bounds of any whole number of the message.
constexpr auto enteroMinimo = std::numeric_limits<std::int64_t>::min();
constexpr auto enteroMaximo = std::numeric_limits<std::int64_t>::max();

}  // namespace

Tarea<void> generarImagenPedida(std::shared_ptr<MarcoEditor> editor, Json m) {
    // The answer goes only to an editor still there.
    const std::weak_ptr<MarcoEditor> yo = std::exchange(editor, nullptr);
    const std::int64_t req = Mensaje::enteroEntre(m, "req", enteroMinimo, enteroMaximo).value_or(0);
    Json respuesta;
    try {
        std::string src =
            co_await ServiciosCliente::imagen(Mensaje::texto(m, "prompt").value_or(""), Mensaje::texto(m, "imagen"),
                                              Mensaje::enteroEntre(m, "w", enteroMinimo, enteroMaximo).value_or(1600),
                                              Mensaje::enteroEntre(m, "h", enteroMinimo, enteroMaximo).value_or(1000));
        respuesta = {{"req", req}, {"src", std::move(src)}};
    } catch (const ErrorAPI& e) {
        respuesta = {{"req", req}, {"error", e.mensaje}};
        // No image key at all: the page offers the settings where one goes.
        if (e.codigo == "sin_clave") respuesta["ajustes"] = true;
    } catch (const std::exception& e) {
        respuesta = {{"req", req}, {"error", e.what()}};
    }
    if (const auto e = yo.lock()) e->js("imagenGenerada", respuesta);
}

}  // namespace sorvenia
