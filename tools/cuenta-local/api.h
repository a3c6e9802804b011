#pragma once
// The account API endpoint: which action a request names. Its actions are
// routes of the table (rutas.h), one handler each (acciones.h).

#include <string>

#include "estado.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

// "/api/v1/tarvel", with or without the final slash.
bool esRutaAPI(const std::string& ruta);

// The action's name, for the table, the log and the switches: the "accion"
// item, or "cuenta" for the bare GET (refresh and VPS list) and "abrir" for
// the GET with only "id".
std::string nombreDeAccion(const Peticion& p);

// The answer to a missing or unknown key (401, "clave_invalida").
Respuesta claveNoValida();

}  // namespace sorvenia::cuenta_local
