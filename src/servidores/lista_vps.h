#pragma once
// The customer's VPS servers as every screen lists them: the account's, then
// their own (vps_propios.h), typed, so the screens only choose which fields
// their page gets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/tarea.h"

namespace sorvenia {
class Cuenta;
}

namespace sorvenia::ListaVPS {

// One server. What the account does not say is empty or 0; an own server
// has only its id, name, address and system.
struct Servidor {
    std::int64_t id = 0;
    std::string nombre;
    std::string ip;
    std::string so;
    std::string familia;
    std::int64_t cpu = 0;
    std::int64_t ram_mb = 0;
    std::int64_t disco_gb = 0;
    std::string ubicacion;
    std::string pais;
    bool propio = false;  // entered by hand, not the account's
    bool operator==(const Servidor&) const = default;
};

struct Lista {
    std::vector<Servidor> servidores;
    // The account's sentence when its list could not be read (the own
    // servers are there all the same).
    std::optional<std::string> error;
};

// The account's servers (none without an account) followed by the own ones,
// read once the account has answered.
Tarea<Lista> leer(std::shared_ptr<Cuenta> cuenta);

}  // namespace sorvenia::ListaVPS
