// The sweep at start: what earlier runs of the application left running.
#include <unistd.h>

#include <vector>

#include "plataforma/guardia_hijos.h"
#include "plataforma/procesos.h"

namespace sorvenia::GuardiaHijos {
namespace {

// The value of the mark in an environment block ("A=1\0B=2\0..."), if any.
std::optional<std::string_view> valorDeMarca(std::string_view entorno) {
    const std::string prefijo = std::string(variableInstancia) + "=";
    while (!entorno.empty()) {
        const auto fin = std::min(entorno.find('\0'), entorno.size());
        const auto entrada = entorno.substr(0, fin);
        if (entrada.starts_with(prefijo)) return entrada.substr(prefijo.size());
        entorno.remove_prefix(std::min(fin + 1, entorno.size()));
    }
    return std::nullopt;
}

}  // namespace

int barrerRestos(double segundos) {
    std::vector<Procesos::Identidad> restos;
    for (const pid_t pid : Procesos::propios()) {
        if (pid == ::getpid()) continue;
        // The identity before the environment: should the id be reused in
        // between, the process it names is gone and nothing is signalled.
        const auto proceso = Procesos::identidad(pid);
        if (!proceso) continue;
        const std::string entorno = Procesos::leer(pid, "environ");
        const auto valor = valorDeMarca(entorno);
        const auto instancia = valor ? instanciaDe(*valor) : std::nullopt;
        if (!instancia || Procesos::sigue({instancia->pid, instancia->inicio})) continue;
        restos.push_back(*proceso);
    }
    if (!restos.empty()) Procesos::terminar(restos, segundos);
    return static_cast<int>(restos.size());
}

}  // namespace sorvenia::GuardiaHijos
