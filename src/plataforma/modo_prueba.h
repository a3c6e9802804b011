#pragma once
// What the test build changes in product code, asked in one place. Product
// code asks its question here ("which host stands in for this service",
// "where does the stand-in ssh server listen") and gets the production
// answer (nothing, the real host, the real file) unless the test build has
// switched the test values on at start.
//
// The test channel calls activar() once at start; a test program does the
// same in its fixture. The switch takes effect only under the test build's
// application id, so a production run can never be pointed at a stand-in.
// This is the only file that asks for the test build: scripts/comprobar_capas.sh
// refuses esCompilacionDePrueba() anywhere else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenia {

// True when the application id ends with ".pruebas" (the test build).
bool esCompilacionDePrueba();

namespace ModoPrueba {

// Switches the test values on. Safe to call more than once, from any thread.
void activar();

// True once activar() was called under the test build's id.
bool activo();

// The stand-in base address for a service ("figma", "openai", "pexels"...)
// named by the user default "pruebas.hostsServicios"; nothing in production.
std::optional<std::string> hostServicio(std::string_view servicio);

// The loopback ssh server that stands in for a VPS: its port
// ("SORVENIA_SSH_PUERTO") and remote user ("SORVENIA_SSH_USUARIO").
std::optional<int> puertoSsh();
std::optional<std::string> usuarioSsh();
// How many seconds ssh waits for that server to answer
// ("SORVENIA_SSH_ESPERA", 1 to 60): a test of a server that never answers
// need not wait the production time.
std::optional<int> esperaSsh();

// The factor the test build multiplies its own waits by
// ("SORVENIA_ESPERA_FACTOR", a positive number up to 1000, the one the
// tests' waits use, which a test passes to the application it starts): a
// busy machine does the same work several times slower. 1 in production.
double factorEspera();

// The port a published VPS site is checked on ("SORVENIA_VPS_PUERTO_WEB"):
// the stand-in web server cannot take port 80.
std::optional<int> puertoWebVps();

// A data file's name: "preferencias" → "preferencias.json", or
// "preferencias-pruebas.json" for the test build, which keeps its data apart.
std::string ficheroDatos(std::string_view nombre);

// The browser sign-in's link: in the test build it is written to the test
// channel's folder ("enlace-conectar.txt"), where the harness plays the
// browser, and true is returned; in production nothing happens and false is
// returned.
bool dejarEnlaceConectar(const std::string& enlace);

// The files a test chose for an upload ("subir.json" in the test channel's
// folder, read once and removed); empty in production or when none wait.
std::vector<std::string> archivosElegidos();

}  // namespace ModoPrueba
}  // namespace sorvenia
