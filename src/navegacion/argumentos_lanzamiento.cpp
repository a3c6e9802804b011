/*
 * Checks and applies the launch arguments that open a screen. comprobarArgumentosLanzamiento
 * refuses an unknown template or an "--abrir" without its id. aplicarArgumentosLanzamiento runs
 * that same check, asks the test rule first, then tries servidores, nuevo and abrir in that order,
 * and gives back only the abrir id. Both go through valorDe, so "--nuevo --servidores" counts as
 * "--nuevo" with no template.
 */
#include "navegacion/argumentos_lanzamiento.h"

#include <string_view>
#include <utility>

#include "plataforma/argumentos.h"

namespace sorvenia {
namespace {

LanzamientoEnPruebas& lanzamientoEnPruebas() {
    // A function-local static, built on the first call, so the setter and
    // aplicarArgumentosLanzamiento share one rule for the whole run.
    static LanzamientoEnPruebas regla;
    return regla;
}

// The value of the first `opcion`: the argument after it, unless there is
// none or it is another option ("--nuevo --servidores" asks for no template).
std::optional<std::string> valorDe(const std::vector<std::string>& argumentos, std::string_view opcion) {
    auto valor = Argumentos::valorTras(argumentos, opcion);
    // An empty value counts as missing too, so "--abrir" followed by "" is refused by the check.
    if (!valor || valor->empty() || valor->starts_with('-')) return std::nullopt;
    return valor;
}

// The template "--nuevo" asks for: escritorio when it names none.
std::string plantillaPedida(const std::vector<std::string>& argumentos) {
    return valorDe(argumentos, "--nuevo").value_or("escritorio");
}

}  // namespace

void fijarLanzamientoEnPruebas(LanzamientoEnPruebas regla) { lanzamientoEnPruebas() = std::move(regla); }

Hecho comprobarArgumentosLanzamiento(const std::vector<std::string>& argumentos) {
    if (Argumentos::contiene(argumentos, "--nuevo")) {
        // Uses the same default as the apply step, so a bare "--nuevo" is checked as "escritorio",
        // and that id must be in the table.
        if (const std::string id = plantillaPedida(argumentos); !Plantilla::buscar(id))
            return Fallo{"No hay ninguna plantilla «" + id + "». Las plantillas son: " + Plantilla::ids() + ".",
                         "argumentos"};
    }
    if (Argumentos::contiene(argumentos, "--abrir") && !valorDe(argumentos, "--abrir"))
        return Fallo{"Falta el identificador del diseño: escribe «--abrir» seguido del identificador de un diseño de "
                     "tu cuenta.",
                     "argumentos"};
    return hecho();
}

std::optional<std::string> aplicarArgumentosLanzamiento(const std::vector<std::string>& argumentos, bool conectado,
                                                        Navegacion& nav) {
    // A refused list changes nothing here; the refusal sentence comes only from
    // comprobarArgumentosLanzamiento.
    if (!conectado || !comprobarArgumentosLanzamiento(argumentos)) return std::nullopt;
    if (const auto& enPruebas = lanzamientoEnPruebas(); enPruebas) {
        // A screen from the test rule ends the rules; nothing from it lets the product's rules
        // run.
        if (auto pantalla = enPruebas(argumentos)) {
            nav.fijarPantalla(std::move(*pantalla));
            return std::nullopt;
        }
    }
    // Servidores wins over the others, so "--abrir x --servidores" opens the servers screen and
    // drops the id.
    if (Argumentos::contiene(argumentos, "--servidores")) {
        nav.fijarPantalla(Navegacion::Pantalla::servidores());
    } else if (Argumentos::contiene(argumentos, "--nuevo")) {
        nav.fijarPantalla(Navegacion::Pantalla::editor(std::nullopt, Plantilla::conId(plantillaPedida(argumentos))));
    } else {
        // The check has passed, so a present "--abrir" has its id here; without any option this
        // gives nothing as well.
        return valorDe(argumentos, "--abrir");
    }
    return std::nullopt;
}

}  // namespace sorvenia
