/*
 * Turns the account's domain search into the page's "dominios" call: buscarDominios waits on the
 * account while it lives, and respuestaDominios shapes the domains and offered pack, or an error
 * text stands in their place.
 */
#include "editor/gui/dominios_editor.h"

#include "cuenta/cuenta.h"
#include "editor/gui/marco_editor.h"

namespace sorvenia {

nlohmann::json respuestaDominios(const std::vector<RegistrosCuenta::DominioPack>& dominios,
                                 const RegistrosCuenta::Pack& pack) {
    nlohmann::json lista = nlohmann::json::array();
    // A domain the service says nothing about is not offered as free.
    for (const auto& d : dominios)
        lista.push_back({{"dominio", d.dominio}, {"tld", d.tld}, {"libre", d.libre.value_or(false)}});
    return {{"dominios", lista},
            {"pack", {{"mes", pack.mes}, {"meses", pack.meses}, {"base", pack.base}, {"plan", pack.plan}}}};
}

Tarea<void> buscarDominios(std::shared_ptr<MarcoEditor> editor, std::weak_ptr<Cuenta> cuenta, std::string q) {
    // With the account gone, the page gets no answer at all.
    const auto c = cuenta.lock();
    if (!c) co_return;
    nlohmann::json respuesta;
    try {
        const auto [dominios, pack] = co_await c->buscarDominios(std::move(q));
        respuesta = respuestaDominios(dominios, pack);
    } catch (...) {
        // Any exception, whatever its type, becomes the answer's error text rather than leaving
        // the task.
        respuesta = {{"error", descripcionDe(std::current_exception())}};
    }
    editor->js("dominios", std::move(respuesta));
}

}  // namespace sorvenia
