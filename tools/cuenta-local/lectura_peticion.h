#pragma once
// What the service reads of a request's header block (as the local HTTP
// server hands it over, comun/servidor_http/): the request as its handlers
// see it, how its body comes, and the header lines the log keeps.

#include <map>
#include <string>
#include <string_view>

#include "cuerpo_admitido.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

// The request of this header block and body: the method; the path
// percent-decoded ("%2F" is a "/" like any other); the query items and a
// form's fields decoded ("+" is a space); the key, the Host, the type, the
// Prefer header, the cookies, the Origin and Sec-Fetch-Site as the first
// line of each sent them.
Peticion peticionDe(std::string_view cabecera, std::string cuerpo = {});

// How the body comes: every value of each header that says so, as sent.
EnvioDelCuerpo envioDe(std::string_view cabecera);

// The first line's value of the header `nombre` (in any case; given in
// lower case), or "".
std::string primerValor(std::string_view cabecera, std::string_view nombre);

// The header lines the log keeps: Authorization, Content-Type, User-Agent
// and Prefer, those sent (the log writes Authorization's scheme alone,
// registro.h). No Cookie: a panel's cookie signs its customer in.
std::map<std::string, std::string> cabecerasParaRegistro(std::string_view cabecera);

}  // namespace sorvenia::cuenta_local
