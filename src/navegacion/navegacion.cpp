/*
 * Carries out Navegacion's changes of screen, sheets and notice. Each one stores the member first
 * and only then publishes its Cambio, so observers read the new value. Closing a sheet also pushes
 * the integration cards to the open editor.
 */
#include "navegacion/navegacion.h"

#include <utility>

#include "centro/centro.h"
#include "centro/editor_modelo.h"

namespace sorvenia {

Navegacion::Pantalla Navegacion::Pantalla::editor(std::optional<std::string> id, std::optional<Plantilla> plantilla) {
    Pantalla p(Caso::editor);
    p.id_ = std::move(id);
    p.plantilla_ = std::move(plantilla);
    return p;
}

void Navegacion::fijarPantalla(Pantalla p) {
    pantalla_ = std::move(p);
    // Counted before observers hear. abrirPorId compares this number to the one it saw earlier to
    // learn whether another screen was asked for meanwhile.
    ++peticion_;
    observadores_.avisar(Cambio::pantalla);
}

void Navegacion::abrirDiseno(const std::string& id) { fijarPantalla(Pantalla::editor(id, std::nullopt)); }

void Navegacion::crearDisenoWeb() { fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::web())); }

void Navegacion::avisar(Aviso aviso) {
    // Replaces a notice that has not been taken yet.
    aviso_ = std::move(aviso);
    observadores_.avisar(Cambio::aviso);
}

// The exchange leaves no notice behind, so each one is taken at most once.
std::optional<Navegacion::Aviso> Navegacion::tomarAviso() { return std::exchange(aviso_, std::nullopt); }

void Navegacion::fijarAjustes(bool abierto) {
    ajustes_ = abierto;
    observadores_.avisar(Cambio::ajustes);
    // Observers hear of the sheet first; the cards are sent after.
    alCerrarHoja(abierto);
}

void Navegacion::fijarAgentes(bool abierto) {
    agentes_ = abierto;
    observadores_.avisar(Cambio::agentes);
    alCerrarHoja(abierto);
}

void Navegacion::alCerrarHoja(bool abierto) const {
    // Keys may have been added or removed in the sheet: the open design's
    // page shows the integrations as they are now.
    if (!abierto) mostrarIntegraciones();
}

void Navegacion::mostrarIntegraciones() const {
    if (!integraciones) return;
    // The editor is held weakly, so when no design is open nothing is sent.
    if (const auto editor = Centro::compartido().editor.lock()) editor->js("integraciones", integraciones());
}

Navegacion::Suscripcion Navegacion::observar(std::function<void(Cambio)> observador) {
    return observadores_.observar(std::move(observador));
}

void Navegacion::tutorial(const std::vector<DisenoResumen>& disenos) {
    const DisenoResumen* elegido = nullptr;
    for (const auto& d : disenos) {
        if (d.nombre != Plantilla::nombreBienvenida) continue;
        // Strictly later only: among equal dates the first one stays.
        if (elegido == nullptr || d.modificado > elegido->modificado) elegido = &d;
    }
    // A found design still opens with the welcome template, beside its id.
    if (elegido == nullptr) fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::bienvenida()));
    else fijarPantalla(Pantalla::editor(elegido->id, Plantilla::bienvenida()));
}

std::optional<Navegacion::Pendiente> Navegacion::tomarPendiente() {
    // With an empty prompt, the resources and IA stay in place for a later call.
    if (!promptPendiente || promptPendiente->empty()) return std::nullopt;
    // After the moves the members are reset and cleared by hand, because a moved-from optional
    // still holds a value.
    Pendiente p{std::move(*promptPendiente), std::move(recursosPendientes), std::move(iaPendiente)};
    promptPendiente.reset();
    recursosPendientes.clear();
    iaPendiente.reset();
    return p;
}

}  // namespace sorvenia
