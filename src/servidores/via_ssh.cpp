/*
 * Implements the ssh way to the servers on top of AccesoVPS, recording each server it touches in
 * usados_ so that cerrar can end their shared connections in one call. estado runs the remote
 * status command and passes EstadoServidor::leer the sample kept from the previous read of that
 * server, storing any new sample for the next call.
 */
#include "servidores/via_ssh.h"

#include <glib.h>

#include <utility>
#include <vector>

#include "aplicaciones/publicar_vps.h"
#include "servidores/identidad_ssh.h"

namespace sorvenia {

Tarea<AccesoVPS::Acceso> ViaSSH::asegurar(std::int64_t servidor, std::string ip, std::optional<std::string> password) {
    // The callback holds only a weak reference, so a pending connection does not keep the object
    // alive; if it has gone, the server is simply not recorded.
    return AccesoVPS::asegurar(servidor, std::move(ip), std::move(password), [debil = weak_from_this(), servidor] {
        if (const auto via = debil.lock()) via->usar(servidor);
    });
}

Tarea<nlohmann::json> ViaSSH::estado(std::int64_t servidor) {
    // Keeps the object alive across the co_await below, since members are used after it resumes.
    const auto yo = shared_from_this();
    usar(servidor);
    const auto [ok, salida] = co_await AccesoVPS::remoto(servidor, EstadoServidor::ordenRemota);
    if (!ok) co_return nlohmann::json{{"servidor", servidor}, {"error", "No se ha podido leer el estado."}};
    const auto anterior = anterior_.find(servidor);
    // Monotonic microseconds turned into seconds, the time base for the rates against the earlier
    // sample.
    const double ahora = static_cast<double>(g_get_monotonic_time()) / 1e6;
    auto lectura =
        EstadoServidor::leer(servidor, salida, anterior == anterior_.end() ? nullptr : &anterior->second, ahora);
    // Without a new sample, the previous one stays in place for the next read.
    if (lectura.muestra) anterior_[servidor] = std::move(*lectura.muestra);
    co_return std::move(lectura.respuesta);
}

ViaServidor::Terminal ViaSSH::terminal(std::int64_t servidor) {
    return {.programa = "/usr/bin/ssh",
            .argumentos = PublicarVPS::argumentosSsh({"-tt", IdentidadSSH::alias(servidor)})};
}

void ViaSSH::cerrar() {
    AccesoVPS::cerrarMaestros(std::vector<std::int64_t>(usados_.begin(), usados_.end()));
    usados_.clear();
}

}  // namespace sorvenia
