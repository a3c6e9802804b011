/*
 * Gathers the customer's VPS servers as one typed list: the account's, converted field by field,
 * followed by the hand-entered ones. An account failure becomes a message in the result instead of
 * failing the task.
 */
#include "servidores/lista_vps.h"

#include <exception>

#include "cuenta/cuenta.h"
#include "servidores/vps_propios.h"

namespace sorvenia::ListaVPS {
namespace {

// Fields the account leaves out become empty text or 0; propio keeps its default false.
Servidor deCuenta(const Cuenta::VPS& v) {
    return {.id = v.id,
            .nombre = v.nombre,
            .ip = v.ip,
            .so = v.so,
            .familia = v.familia.value_or(""),
            .cpu = v.cpu.value_or(0),
            .ram_mb = v.ram_mb.value_or(0),
            .disco_gb = v.disco_gb.value_or(0),
            .ubicacion = v.ubicacion.value_or(""),
            .pais = v.pais.value_or("")};
}

}  // namespace

Tarea<Lista> leer(std::shared_ptr<Cuenta> cuenta) {
    Lista lista;
    if (cuenta) {
        try {
            // If listarVPS throws, its message is stored in error and no account server is added.
            for (const auto& v : co_await cuenta->listarVPS()) lista.servidores.push_back(deCuenta(v));
        } catch (const std::exception& e) {
            lista.error = e.what();
        }
    }
    // Read after the account has answered, so own servers always follow the account's, with or
    // without an account or an error.
    for (auto& propio : VPSPropios::leer()) lista.servidores.push_back(std::move(propio));
    co_return lista;
}

}  // namespace sorvenia::ListaVPS
