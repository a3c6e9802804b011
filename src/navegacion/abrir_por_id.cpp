#include "navegacion/abrir_por_id.h"

#include <utility>

namespace sorvenia {

std::string avisoSinDiseno(const std::string& id) {
    return "No hay ningún diseño con el identificador «" + id + "» en tu cuenta. Comprueba que está bien escrito.";
}

std::string avisoSinCuenta(const std::string& id, const std::string& motivo) {
    return "No se ha podido consultar tu cuenta de Sorvenia, así que no se ha abierto el diseño «" + id + "». " +
           motivo + " Vuelve a intentarlo en un momento.";
}

Tarea<void> abrirPorId(std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav, std::string id) {
    const auto peticion = nav->peticion();
    const auto enLaCuenta = co_await cuenta->tieneDiseno(id);
    // A key the account refused signs the customer out: the sign-in page
    // shows, and a launch argument means nothing without a customer.
    if (!cuenta->cliente()) co_return;
    if (!enLaCuenta) {
        nav->avisar({avisoSinCuenta(id, cuenta->error().value_or("")), true});
    } else if (!*enLaCuenta) {
        nav->avisar({avisoSinDiseno(id)});
    } else if (nav->peticion() == peticion) {
        nav->abrirDiseno(id);
    }
}

}  // namespace sorvenia
