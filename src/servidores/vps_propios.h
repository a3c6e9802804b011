#pragma once
// The customer's own servers, entered by hand with a name and an IPv4
// address, kept in the preference "vpsPropios" (a list of {"id", "nombre",
// "ip", "so"}, ids from 900001 up, in the order added; entries are never
// removed).

#include <cstdint>
#include <string>
#include <vector>

#include "plataforma/resultado.h"
#include "servidores/lista_vps.h"

namespace sorvenia::VPSPropios {

// The stored servers, marked as own, in the stored order. Nothing when the
// preference is missing or not a list of objects; an entry without an
// integer "id" or a text "ip" is left out (nothing could reach it), and a
// "nombre" or "so" that is not a text reads as empty.
std::vector<ListaVPS::Servidor> leer();

// The id of the server with address `ip`: the existing entry's when there is
// one (its name is kept), else a new entry's. Refuses anything but four
// numbers 0 to 255 separated by dots: "Escribe la IP del VPS (cuatro
// números separados por puntos)." (code "ip").
Resultado<std::int64_t> anadir(const std::string& nombre, const std::string& ip);

// anadir with the address as the user typed it: spaces and tabs around it
// are dropped first.
Resultado<std::int64_t> anadirEscrita(const std::string& nombre, std::string ip);

}  // namespace sorvenia::VPSPropios
