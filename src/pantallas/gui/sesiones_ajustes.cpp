// Ajustes → Agentes: which command-line tools found have a session with
// their provider, and signing in to one from there, as on the home screen.

#include <algorithm>

#include "comun/lectura_mensajes.h"
#include "ias/deteccion.h"
#include "integraciones/estado_agentes.h"
#include "pantallas/gui/ajustes_modelo.h"
#include "pantallas/gui/sesion_desde_pagina.h"

namespace sorvenia {

Tarea<void> AjustesModelo::detectarSesiones(std::weak_ptr<AjustesModelo> debil) {
    {
        const auto yo = debil.lock();
        if (!yo || yo->detectando_) co_return;
        yo->detectando_ = true;
    }
    auto ias = co_await IAsLocales::detectar();
    const auto yo = debil.lock();
    if (!yo) co_return;
    yo->detectando_ = false;
    yo->ias_ = std::move(ias);
    auto sesiones = Json::object();
    for (const IA& ia : yo->ias_)
        if (const auto agente = EstadoAgentes::agenteDe(ia.tipo)) sesiones[std::string(texto(*agente))] = ia.sesion;
    yo->js("sesiones", sesiones);
}

void AjustesModelo::conectarIA(const Json& m) {
    // Only a tool the last search found can be signed in to.
    const auto agente = agenteDesde(Mensaje::texto(m, "id").value_or(""));
    const auto tipo = agente ? EstadoAgentes::tipoDe(*agente) : std::nullopt;
    const auto it = tipo ? std::ranges::find(ias_, *tipo, &IA::tipo) : ias_.end();
    if (it == ias_.end()) return;
    // Whatever the login's end, the tools are searched again so that the
    // page shows the new state.
    const std::weak_ptr<AjustesModelo> debil = weak_from_this();
    iniciarSesionDesdePagina(*it, debil, [debil] { lanzar(detectarSesiones(debil)); });
}

}  // namespace sorvenia
