// Ajustes → Agentes: which command-line tools found have a session with
// their provider, and signing in to one from there, as on the home screen.

#include <algorithm>

#include "comun/lectura_mensajes.h"
#include "ias/deteccion.h"
#include "ias/inicio_sesion.h"
#include "integraciones/estado_ias.h"
#include "pantallas/gui/ajustes_modelo.h"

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
        if (const auto agente = EstadoIAs::agenteDe(ia.tipo)) sesiones[std::string(texto(*agente))] = ia.sesion;
    yo->js("sesiones", sesiones);
}

void AjustesModelo::conectarIA(const Json& m) {
    // Only a tool the last search found can be signed in to.
    const auto agente = agenteDesde(Mensaje::texto(m, "id").value_or(""));
    const auto tipo = agente ? EstadoIAs::tipoDe(*agente) : std::nullopt;
    const auto it = tipo ? std::ranges::find(ias_, *tipo, &IA::tipo) : ias_.end();
    if (it == ias_.end()) return;
    // The login is left to the browser; whatever its end, the tools are
    // searched again so the page shows the new state. Quitting the
    // application ends a login still running.
    const std::weak_ptr<AjustesModelo> debil = weak_from_this();
    (void)IAsLocales::iniciarSesion(
        *it, {}, {}, [debil](bool) { lanzar(detectarSesiones(debil)); },
        [debil](const std::string& url) {
            const auto yo = debil.lock();
            return yo && yo->abrirEnlace(url);
        });
}

}  // namespace sorvenia
