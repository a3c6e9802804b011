// Ajustes → Agentes: following the AI tools' shared state (which tools are
// found, which have a session with their provider), and signing in to one
// from there, as on the home screen.

#include <algorithm>

#include "comun/lectura_mensajes.h"
#include "ias/estado_ias.h"
#include "integraciones/estado_agentes.h"
#include "pantallas/gui/ajustes_modelo.h"
#include "pantallas/gui/sesion_desde_pagina.h"

namespace sorvenia {

void AjustesModelo::seguirIAs() {
    if (suscripcionIAs_) return;
    const std::weak_ptr<AjustesModelo> debil = weak_from_this();
    suscripcionIAs_ = EstadoIAs::compartido().observar([debil] {
        if (const auto yo = debil.lock()) lanzar(yo->enviar());
    });
}

void AjustesModelo::conectarIA(const Json& m) {
    // Only a tool the last detection found can be signed in to.
    const auto& ias = EstadoIAs::compartido().ias();
    const auto agente = agenteDesde(Mensaje::texto(m, "id").value_or(""));
    const auto tipo = agente ? EstadoAgentes::tipoDe(*agente) : std::nullopt;
    const auto it = tipo ? std::ranges::find(ias, *tipo, &IA::tipo) : ias.end();
    if (it == ias.end()) return;
    // Whatever the login's end, the tools are detected again: this page and
    // every other screen show the new state.
    const std::weak_ptr<AjustesModelo> debil = weak_from_this();
    iniciarSesionDesdePagina(*it, debil, [] { lanzar(EstadoIAs::compartido().detectar()); });
}

}  // namespace sorvenia
