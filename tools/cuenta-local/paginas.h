#pragma once
// The account site's pages around the API and the panel (panel.h): the home
// page, the sign-in notice, the previews, the sites published to hosting
// services, the downloads and the stand-in photos. Each is a route of the
// table (rutas.h).

#include <string>

#include "estado.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

// The frame every page of the site is written in: `titulo` (plain text) as
// its title and heading, then `cuerpo` (HTML).
std::string documento(const std::string& titulo, const std::string& cuerpo);
// 404, a page saying nothing is there.
Respuesta noEncontrada();

Respuesta paginaDeInicio(Estado& e, const Peticion& p);
Respuesta paginaDeEntrada(Estado& e, const Peticion& p);  // "/login/"
// "/fotos/<n>.svg?q=words": an SVG picture with the words.
Respuesta foto(Estado& e, const Peticion& p);
// Files as they lie in the data folder: "/p/<slug>/…" (a preview),
// "/sitios/<hosting>/…" (a published site), "/descargas/…"; a path that
// ends in "/" names the folder's index.html.
Respuesta ficheroDePrevia(Estado& e, const Peticion& p);
Respuesta ficheroDeSitio(Estado& e, const Peticion& p);
Respuesta descarga(Estado& e, const Peticion& p);

}  // namespace sorvenia::cuenta_local
