/*
 * Builds the servers screen's model and web view, wires the model to the account, navigation and
 * view, then loads the page. The model's terminals end either when the application shuts down or
 * when this object is destroyed, whichever comes first.
 */
#include "servidores/gui/servidores_web.h"

#include "plataforma/gui/web_vista.h"
#include "servidores/gui/servidores_modelo.h"

namespace sorvenia {
namespace {

void alApagar(GApplication*, gpointer datos) { static_cast<ServidoresModelo*>(datos)->cerrarTodo(); }

}  // namespace

ServidoresWeb::ServidoresWeb(std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav)
    : modelo_(std::make_shared<ServidoresModelo>()), vista_(PaginaNativa::crearVista(modelo_)) {
    modelo_->fijarCuenta(cuenta);
    modelo_->fijarNav(nav);
    modelo_->fijarWeb(vista_.get());
    // Quitting ends the terminals even if the window outlives the loop.
    if (GApplication* app = g_application_get_default())
        alSalir_ = g_signal_connect(app, "shutdown", G_CALLBACK(alApagar), modelo_.get());
    // The view pointer is set before loading, so the model can already reach the view while the
    // page loads.
    modelo_->cargarEn(*vista_);
}

ServidoresWeb::~ServidoresWeb() {
    // The shutdown handler is disconnected first so it cannot later call into a destroyed model;
    // cerrarTodo runs before the view pointer is cleared.
    if (GApplication* app = g_application_get_default(); app != nullptr && alSalir_ != 0)
        g_signal_handler_disconnect(app, alSalir_);
    modelo_->cerrarTodo();
    modelo_->fijarWeb(nullptr);
}

GtkWidget* ServidoresWeb::widget() const { return vista_->widget(); }

}  // namespace sorvenia
