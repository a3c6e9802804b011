#pragma once
// The native side of the sign-in page ("conectar.html"): passes the
// account's sign-in state into the page and turns the page's messages into
// the account's sign-in operations.
//
//   native → page: window.conectar && window.conectar.estado({"conectando": bool, "error": text or null,
//                  "enlace": the link to copy, only while no browser could be opened,
//                  "caducado": true, only while the service no longer takes the link under way,
//                  "llavero": the keyring's step, only while it has one: {"estado": "leyendo" |
//                  "guardando" | "cerrado", and when closed "cliente" (the stored name) and "motivo"}})
//   page → native: {"tipo": "listo" | "conectar" | "reabrir" | "copiar" | "cancelar" | "registro" |
//                  "reintentarLlavero"}, each ignored while the account is gone

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "plataforma/gui/pagina_nativa.h"

namespace sorvenia {

class Cuenta;

// The account's sign-in state as the page shows it.
struct EstadoConectar {
    bool conectando = false;
    std::optional<std::string> error;
    // The sign-in link the user must open by hand, when no browser could be.
    std::optional<std::string> enlace;
    // The service no longer takes the link under way: the page offers a new one.
    bool caducado = false;
    // The keyring's step; null when it has none.
    nlohmann::json llavero = nullptr;
};

class ConectarModelo : public PaginaNativa {
public:
    // Registers the page's handlers.
    ConectarModelo();

    void fijarCuenta(std::weak_ptr<Cuenta> cuenta) { cuenta_ = std::move(cuenta); }

    // Makes the state the page's last one and sends it.
    void enviar(const EstadoConectar& estado);
    // Sends the last state (or {"conectando": false} before any); nothing
    // while there is no page.
    void mandar();

    const nlohmann::json& ultimo() const { return ultimo_; }

private:
    // The handler of `tipo` acts on the account, and only while it lives.
    void manejarConCuenta(std::string tipo, std::function<void(Cuenta&)> accion);

    std::weak_ptr<Cuenta> cuenta_;
    nlohmann::json ultimo_ = {{"conectando", false}};
};

}  // namespace sorvenia
