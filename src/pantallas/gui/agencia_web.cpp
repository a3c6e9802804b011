/*
 * Builds the agency screen by making a model over the agency file and a web view for it, and
 * handing the model the account, the navigation and the view. It sends the page the designs again
 * when the account's designs change and the jobs when the job list changes. The destructor
 * detaches the view before the model's exit step.
 */
#include "pantallas/gui/agencia_web.h"

#include "pantallas/gui/agencia_modelo.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
AgenciaWeb::AgenciaWeb(std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav, FicheroAgencia fichero)
    : modelo_(std::make_shared<AgenciaModelo>(std::move(fichero))), vista_(PaginaNativa::crearVista(modelo_)) {
    modelo_->fijarCuenta(cuenta);
    modelo_->fijarNav(nav);
    modelo_->fijarWeb(vista_.get());
    // Both subscriptions hold the model only weakly, so a notice that arrives after the screen is
    // gone finds nothing and does nothing.
    const std::weak_ptr<AgenciaModelo> debil = modelo_;
    suscripcionCuenta_ = cuenta->observar([debil](Cuenta::Cambio cambio) {
        if (cambio != Cuenta::Cambio::disenos) return;
        // From the main loop, once the account has finished its change.
        enPrincipal([debil] {
            if (const auto m = debil.lock()) m->enviarDisenos();
        });
    });
    suscripcionTrabajos_ = Trabajos::compartido().observar([debil] {
        if (const auto m = debil.lock()) m->enviarTrabajos();
    });
    modelo_->cargarEn(*vista_);
}

AgenciaWeb::~AgenciaWeb() {
    // The view is detached first so the model stops calling into it before the view member is
    // destroyed.
    modelo_->fijarWeb(nullptr);
    modelo_->alSalir();
}

GtkWidget* AgenciaWeb::widget() const { return vista_->widget(); }

}  // namespace sorvenia
