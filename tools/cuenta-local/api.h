#pragma once
// The account API endpoint: which action a request names, and its answer.

#include <string>

#include "estado.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

// "/api/v1/tarvel", with or without the final slash.
bool esRutaAPI(const std::string& ruta);

// The action's name, for the log and the switches: the "accion" item, or
// "cuenta" for the bare GET (refresh and VPS list) and "abrir" for the GET
// with only "id".
std::string nombreDeAccion(const Peticion& p);

// Whether the action needs the bearer key: every action but the sign-in's
// ("invitacion", asked before the browser opens; "canjear", which gives
// the key). The service refuses such a request
// without a valid key before it reads its body (servicio.cpp).
bool pideClave(const std::string& accion);

// The answer to a missing or unknown key (401, "clave_invalida").
Respuesta claveNoValida();

// Checks the method and the key, then runs the action under the data lock.
Respuesta atenderAPI(Estado& estado, const Peticion& p, const std::string& nombre);

}  // namespace sorvenia::cuenta_local
