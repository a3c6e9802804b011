/*
 * Routes every keyring call through one shared store, the system's by default, using the
 * application's identifier as the service name. A mutex guards the store pointer only while it is
 * read or replaced. Each call takes its own shared_ptr copy, so a store swapped out by usarAlmacen
 * stays alive until the calls already using it return.
 */
#include "cuenta/llavero.h"

#include <mutex>
#include <utility>

#include "cuenta/llavero_sistema.h"
#include "plataforma/identidad.h"

namespace sorvenia {
namespace {

std::mutex& mutexAlmacen() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Llavero::Almacen>& almacenActual() {
    // Created on the first call, so the system store is built only when the keyring is first
    // touched.
    static std::shared_ptr<Llavero::Almacen> almacen = almacenDelSistema();
    return almacen;
}

std::shared_ptr<Llavero::Almacen> almacen() {
    std::lock_guard bloqueo(mutexAlmacen());
    return almacenActual();
}

}  // namespace

const std::string& Llavero::servicio() {
    static const std::string valor = idAplicacion();
    return valor;
}

std::optional<std::string> Llavero::leer(const std::string& cuenta) { return almacen()->leer(servicio(), cuenta); }

Resultado<std::optional<std::string>> Llavero::leerComprobando(const std::string& cuenta) {
    return almacen()->leerComprobando(servicio(), cuenta);
}

bool Llavero::guardar(const std::string& valor, const std::string& cuenta) {
    return almacen()->guardar(servicio(), cuenta, valor);
}

Hecho Llavero::guardarComprobando(const std::string& valor, const std::string& cuenta) {
    return almacen()->guardarComprobando(servicio(), cuenta, valor);
}

Hecho Llavero::Almacen::guardarComprobando(const std::string& servicio, const std::string& cuenta,
                                          const std::string& valor) {
    // The checked save is built from the plain guardar. A refusal therefore carries no detail
    // beyond this one sentence and the code "llavero".
    if (guardar(servicio, cuenta, valor)) return hecho();
    return Fallo{"No se pudo usar el llavero del sistema: no ha aceptado el secreto.", "llavero"};
}

void Llavero::borrar(const std::string& cuenta) { almacen()->borrar(servicio(), cuenta); }

std::shared_ptr<Llavero::Almacen> Llavero::usarAlmacen(std::shared_ptr<Almacen> nuevo) {
    std::lock_guard bloqueo(mutexAlmacen());
    // Returns the store being replaced, so a caller can put it back afterwards.
    return std::exchange(almacenActual(), std::move(nuevo));
}

}  // namespace sorvenia
