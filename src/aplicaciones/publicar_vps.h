#pragma once
// The names of the application's own ssh setup for the customer's VPS
// servers, for every layer that reaches one (an app's deployment, the hub's
// agents, the servers screen): where it lives, a server's host alias, the
// configuration file, and the arguments of a batch ssh call. It sits with
// the app deployment, the lowest of those layers, so that every one of them
// can include it. The runner is Hijos::correr (plataforma/correr_corto.h),
// the agents' launcher publicar_vps_lanzador.h.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvenia::PublicarVPS {

// ~/.sorvenia-tarvel: the application's ssh keys, configuration and
// launchers live below it (made on demand, never on its own).
const std::filesystem::path& raiz();

// A server's host alias in the configuration: "tarvel-vps-" followed by the
// id in decimal.
std::string alias(std::int64_t servicio);

// The generated ssh configuration, raiz()/ssh/config.
std::filesystem::path rutaConfiguracion();

// ssh's (or scp's) arguments with the application's configuration, never
// asking for anything: "-F <configuration> -o BatchMode=yes" and then `resto`.
std::vector<std::string> argumentosSsh(std::vector<std::string> resto);

}  // namespace sorvenia::PublicarVPS
