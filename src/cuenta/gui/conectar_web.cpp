/*
 * Builds the sign-in screen and keeps it in step with the account. The constructor creates the
 * model and its web view, points the model at the view, loads the page and subscribes to account
 * changes. Each relevant change rebuilds the whole state from the account and hands it to the
 * model. Both this screen and the model hold the account only weakly, so once the account is gone,
 * updates and page actions stop.
 */
#include "cuenta/gui/conectar_web.h"

#include "plataforma/gui/web_vista.h"

namespace sorvenia {

ConectarWeb::ConectarWeb(std::shared_ptr<Cuenta> cuenta)
    : cuenta_(cuenta), modelo_(std::make_shared<ConectarModelo>()), vista_(PaginaNativa::crearVista(modelo_)) {
    modelo_->fijarWeb(vista_.get());
    modelo_->cargarEn(*vista_);
    modelo_->fijarCuenta(cuenta);
    suscripcion_ = cuenta->observar([this](Cuenta::Cambio cambio) {
        // Only these four sign-in changes refresh the page; every other kind of account change is
        // ignored.
        if (cambio == Cuenta::Cambio::conectando || cambio == Cuenta::Cambio::error ||
            cambio == Cuenta::Cambio::enlaceConexion || cambio == Cuenta::Cambio::llavero)
            enviarEstado();
    });
    enviarEstado();  // the current state at once
}

// The model is shared with the view it created and may outlive this screen. Clearing its view
// pointer makes any later mandar find no page instead of a destroyed view.
ConectarWeb::~ConectarWeb() { modelo_->fijarWeb(nullptr); }

GtkWidget* ConectarWeb::widget() const { return vista_->widget(); }

void ConectarWeb::enviarEstado() {
    const auto cuenta = cuenta_.lock();
    if (!cuenta) return;
    // The link is passed only while no browser could be opened, so the page offers the copyable
    // link only in that case.
    modelo_->enviar({.conectando = cuenta->conectando(),
                     .error = cuenta->error(),
                     .enlace = cuenta->sinNavegador() ? cuenta->enlaceConexion() : std::nullopt,
                     .caducado = cuenta->enlaceCaducado(),
                     .llavero = llavero(*cuenta)});
}

nlohmann::json ConectarWeb::llavero(const Cuenta& cuenta) {
    switch (cuenta.llavero()) {
        case Cuenta::EstadoLlavero::listo: return nullptr;
        case Cuenta::EstadoLlavero::leyendo: return {{"estado", "leyendo"}};
        case Cuenta::EstadoLlavero::guardando: return {{"estado", "guardando"}};
        // A closed keyring leaves the switch and builds the object below, where "cliente" and
        // "motivo" are added only when the account has them.
        case Cuenta::EstadoLlavero::cerrado: break;
    }
    nlohmann::json cerrado = {{"estado", "cerrado"}};
    if (const auto& guardado = cuenta.clienteGuardado()) cerrado["cliente"] = guardado->nombre;
    if (const auto& motivo = cuenta.motivoLlavero()) cerrado["motivo"] = *motivo;
    return cerrado;
}

}  // namespace sorvenia
