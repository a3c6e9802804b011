/*
 * Coroutine that asks the user whether to save a connection the agent proposes. It reads the
 * stored connections off the main thread, builds the proposal against them and, when the proposal
 * has an error, answers without asking. Otherwise it shows a Guardar/No alert and saves in the
 * background on Guardar.
 */
#include "integraciones/gui/proponer_conexion.h"

#include "integraciones/conexiones.h"
#include "plataforma/gui/alerta.h"

namespace sorvenia {

Tarea<nlohmann::json> proponerConexion(nlohmann::json argumentos, GtkWindow* padre) {
    const auto existentes = co_await enSegundoPlano([] { return Conexiones::lista(); });
    const auto propuesta = Conexiones::propuesta(argumentos, existentes);
    // What could never be stored is not put to the user.
    if (propuesta.error) co_return Conexiones::noValida(*propuesta.error);
    const auto boton = co_await alerta(padre, propuesta.mensaje, propuesta.informativo, {"Guardar", "No"});
    // Any answer but the first button, including closing the alert, counts as refusal.
    if (boton != std::optional<std::size_t>(0)) co_return Conexiones::rechazada();
    auto item = co_await enSegundoPlano([propuesta] { return Conexiones::guardarPropuesta(propuesta); });
    const bool guardada = !item.at(0).contains("error");
    if (guardada)
        if (auto ultima = Conexiones::ultimaGuardada()) lanzar(Conexiones::buscarLogo(std::move(*ultima)));
    co_return item;
}

}  // namespace sorvenia
