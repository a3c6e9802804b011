/*
 * Keeps the settings sheet in step with the navigation's ajustes and agentes flags, and feeds it
 * integration data. The constructor gives the navigation a provider for integration states, starts
 * one background reread, and sends proposed connections to a dialog over the main window. The
 * navigation's changes drive seguir, which holds at most one sheet.
 */
#include "app/presentador_ajustes.h"

#include "centro/centro.h"
#include "integraciones/gui/proponer_conexion.h"
#include "integraciones/integraciones.h"
#include "pantallas/gui/ajustes_hoja.h"
#include "plataforma/ajustes.h"

namespace sorvenia {

PresentadorAjustes::PresentadorAjustes(std::shared_ptr<Navegacion> nav, GtkWindow* padre) : nav_(nav), padre_(padre) {
    nav->integraciones = [] { return Integraciones::estadoActual(); };
    lanzar([]() -> Tarea<void> { co_await Integraciones::releer(); }());
    // A proposed connection is asked over the main window.
    Centro::compartido().proponerConexion = [padre](nlohmann::json argumentos) {
        return proponerConexion(std::move(argumentos), padre);
    };
    suscripcion_ = nav->observar([this](Navegacion::Cambio cambio) {
        if (cambio == Navegacion::Cambio::ajustes || cambio == Navegacion::Cambio::agentes) seguir();
    });
    // The video card follows the switch while the sheet is still open.
    suscripcionVideos_ = Preferencias::estandar().observar(Ajustes::videosIA, [navDebil = nav_] {
        if (const auto n = navDebil.lock()) n->mostrarIntegraciones();
    });
}

PresentadorAjustes::~PresentadorAjustes() = default;

void PresentadorAjustes::seguir() {
    const auto nav = nav_.lock();
    if (!nav) return;
    const bool abierta = nav->ajustes() || nav->agentes();
    // If both flags are set, ajustes wins and the integrations tab shows.
    const bool agentes = !nav->ajustes() && nav->agentes();
    if (!abierta) {
        hoja_.reset();
        return;
    }
    // The same tab already open is left alone; switching tabs rebuilds the sheet.
    if (hoja_ && enAgentes_ == agentes) return;
    enAgentes_ = agentes;
    // The old sheet goes before the new one is made, so two never exist at once.
    hoja_.reset();
    // The close callback holds only a weak reference, so it does nothing once the navigation is
    // gone.
    hoja_ = std::make_unique<AjustesHoja>(padre_, agentes ? "agentes" : "integraciones", [navDebil = nav_, agentes] {
        if (const auto n = navDebil.lock()) {
            if (agentes) n->fijarAgentes(false);
            else n->fijarAjustes(false);
        }
    });
}

}  // namespace sorvenia
