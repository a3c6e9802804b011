#pragma once
// The local account service as a browser reaches it, byte for byte: the
// tests of what a page of another origin gets the user's browser to send
// write every header line themselves (Host, Origin, Sec-Fetch-Site, Cookie),
// as the browser wrote it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sorvenia::prueba {

class ServicioLocalPrueba;

// An answer as it came off the socket.
struct RespuestaCruda {
    int status = 0;
    std::multimap<std::string, std::string> cabeceras;  // names in lower case, every line kept
    std::string cuerpo;

    // The first line's value of a header, or "".
    std::string cabecera(const std::string& nombre) const;
    // Every line's value of a header.
    std::vector<std::string> todas(const std::string& nombre) const;
    // The "code" of an error answer's JSON body, or "".
    std::string codigo() const;
};

// Sends one request on a connection of its own: the request line, a Host
// naming the service as the browser does ("127.0.0.1:<port>") unless
// `cabeceras` has a Host line of its own, those lines ("Connection: close"
// added unless they say otherwise), and the body.
RespuestaCruda pedirCrudo(std::uint16_t puerto, const std::string& metodo, const std::string& ruta,
                          std::vector<std::string> cabeceras = {}, const std::string& cuerpo = "");

// Customer 1's panel signed in as the store window does it: the link the
// API's "sesion" hands out for `ir`, opened. The cookie line it set
// ("panel=…"), or "" when it set none.
std::string entrarEnElPanelComoAna(ServicioLocalPrueba& servicio, const std::string& ir = "/panel/");

// The form token a checkout page of the panel embeds for the session of
// `cookie` ("panel=…"), or "" when the page has none.
std::string fichaDelPanel(const ServicioLocalPrueba& servicio, const std::string& cookie);

// The domains of customer 1's hostings, as "cuentas.json" keeps them.
std::vector<std::string> dominiosDeAna(const ServicioLocalPrueba& servicio);

}  // namespace sorvenia::prueba
