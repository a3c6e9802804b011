// Where each tool call goes.
#include "centro/centro.h"
#include "centro/editor_modelo.h"
#include "centro/items_centro.h"
#include "centro/trabajos.h"
#include "comun/herramientas_tarvel.h"
#include "comun/lectura_mensajes.h"
#include "integraciones/buscar_fotos.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

}  // namespace

Tarea<Json> Centro::propia(std::string nombre, Json argumentos, std::optional<std::string> clave) {
    if (nombre == "guia") co_return unTexto(guia(Mensaje::texto(argumentos, "tema").value_or("encargo")));
    if (nombre == "disenos") co_return co_await disenos(std::move(argumentos), std::move(clave));
    // The photo search needs neither a route key nor an open design.
    if (nombre == "buscar_fotos") co_return co_await BuscarFotos::herramienta(std::move(argumentos));
    if (nombre == "proponer_conexion") {
        if (!proponerConexion) co_return unError("Ahora mismo no se pueden guardar conexiones en Sorvenia Code.");
        co_return co_await proponerConexion(std::move(argumentos));
    }
    // A tool the catalogue gives the hub with no handler here: the
    // dispatcher's tests call every one, so this is never reached.
    co_return unError("Herramienta desconocida: " + nombre);
}

Tarea<Json> Centro::ejecutar(std::string nombre, Json argumentos, std::optional<std::string> clave) {
    // The catalogue says who answers: the hub its own tools, the editor
    // every other name, even one no tool of the catalogue bears.
    if (HerramientasTarvel::quienResponde(nombre) == HerramientasTarvel::Responde::centro)
        co_return co_await propia(std::move(nombre), std::move(argumentos), std::move(clave));

    if (clave) {
        // An agent of one editor always reaches that editor, parked or not.
        const auto modelo = Trabajos::compartido().modelo(*clave);
        if (!modelo)
            co_return unError(
                "El diseño en el que trabajabas ya se ha cerrado en Sorvenia Code. Para aquí y dile al usuario que "
                "vuelva a abrirlo y te lo pida otra vez.");
        co_return co_await modelo->herramienta(std::move(nombre), std::move(argumentos), std::nullopt);
    }
    if (auto motivo = descartarSinCargar()) co_return unError(*motivo + " " + textoSinDiseno);
    const auto abierto = editor.lock();
    if (!abierto) co_return unError(textoSinDiseno);
    co_return co_await abierto->herramienta(std::move(nombre), std::move(argumentos), clienteExterno_);
}

}  // namespace sorvenia
