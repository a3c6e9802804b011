#include "navegacion/argumentos_lanzamiento.h"

#include <utility>

#include "plataforma/argumentos.h"

namespace sorvenia {
namespace {

LanzamientoEnPruebas& lanzamientoEnPruebas() {
    static LanzamientoEnPruebas regla;
    return regla;
}

}  // namespace

void fijarLanzamientoEnPruebas(LanzamientoEnPruebas regla) { lanzamientoEnPruebas() = std::move(regla); }

void aplicarArgumentosLanzamiento(const std::vector<std::string>& argumentos, bool conectado, Navegacion& nav) {
    if (!conectado) return;
    if (const auto& enPruebas = lanzamientoEnPruebas(); enPruebas) {
        if (auto pantalla = enPruebas(argumentos)) {
            nav.fijarPantalla(std::move(*pantalla));
            return;
        }
    }
    if (Argumentos::contiene(argumentos, "--servidores")) {
        nav.fijarPantalla(Navegacion::Pantalla::servidores());
    } else if (Argumentos::contiene(argumentos, "--nuevo")) {
        const std::string id = Argumentos::valorTras(argumentos, "--nuevo").value_or("escritorio");
        nav.fijarPantalla(Navegacion::Pantalla::editor(std::nullopt, Plantilla::conId(id)));
    } else if (const auto id = Argumentos::valorTras(argumentos, "--abrir")) {
        nav.fijarPantalla(Navegacion::Pantalla::editor(*id, std::nullopt));
    }
}

}  // namespace sorvenia
