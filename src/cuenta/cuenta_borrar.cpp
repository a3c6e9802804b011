// Deleting a design from the account, and everything this computer keeps
// about it.

#include "cuenta/cuenta.h"
#include "plataforma/ajustes.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

LlamadaCuenta pedirBorrar(std::string id) { return llamadaPOST({{"accion", "borrar"}}, 30, {{"id", std::move(id)}}); }

// Removes `id` from the dictionary of a setting; a setting that is not a
// dictionary, or has no such entry, is not rewritten.
void quitarEntrada(Preferencias& preferencias, const Ajuste<nlohmann::json>& ajuste, const std::string& id) {
    auto valor = preferencias.leerSiHay(ajuste);
    if (!valor || !valor->contains(id)) return;
    valor->erase(id);
    preferencias.fijar(ajuste, *valor);
}

}  // namespace

Tarea<void> Cuenta::borrar(std::string id) {
    auto yo = shared_from_this();
    ponerError(std::nullopt);
    try {
        // "ok" must be there, but false counts too: the user asked for the
        // deletion, and the service reports real failures with a status.
        (void)co_await llamar<RespuestaBorrar>(pedirBorrar(id));
    } catch (...) {
        ponerError(descripcionDe(std::current_exception()));
        co_return;
    }
    auto lista = disenos_;
    std::erase_if(lista, [&](const DisenoResumen& d) { return d.id == id; });
    ponerDisenos(std::move(lista));
    borrarCopiaLocal(id, std::nullopt);
    quitarEntrada(preferencias(), Ajustes::vpsPublicado, id);
    quitarEntrada(preferencias(), Ajustes::videoDeDiseno, id);
}

}  // namespace sorvenia
