/*
 * Starts a tool's login with empty options, running alTerminar on any outcome and handing sign-in
 * links to the page only while it exists.
 */
#include "pantallas/gui/sesion_desde_pagina.h"

#include <string>

#include "ias/inicio_sesion.h"

namespace sorvenia {

void iniciarSesionDesdePagina(const IA& ia, std::weak_ptr<PaginaNativa> pagina, std::function<void()> alTerminar) {
    (void)IAsLocales::iniciarSesion(
        ia, {}, {}, [alTerminar = std::move(alTerminar)](bool) { alTerminar(); },
        [pagina = std::move(pagina)](const std::string& url) {
            const auto p = pagina.lock();
            // A page that is gone reports the link as not opened.
            return p && p->abrirEnlace(url);
        });
}

}  // namespace sorvenia
