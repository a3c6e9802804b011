#pragma once
// The application's way to the customer's servers (via_servidor.h): ssh as
// root with its own key and configuration (AccesoVPS), the status read by
// the status script with the rates taken from the sample before, ssh in a
// terminal, and the shared connections of the servers used ended at the
// end.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "servidores/estado_servidor.h"
#include "servidores/via_servidor.h"

namespace sorvenia {

class ViaSSH final : public ViaServidor, public std::enable_shared_from_this<ViaSSH> {
public:
    Tarea<AccesoVPS::Acceso> asegurar(std::int64_t servidor, std::string ip,
                                      std::optional<std::string> password) override;
    Tarea<nlohmann::json> estado(std::int64_t servidor) override;
    Terminal terminal(std::int64_t servidor) override;
    void usar(std::int64_t servidor) override { usados_.insert(servidor); }
    void cerrar() override;

private:
    std::set<std::int64_t> usados_;  // servers reached over ssh: their shared connections end at cerrar
    std::map<std::int64_t, EstadoServidor::Muestra> anterior_;
};

}  // namespace sorvenia
