#pragma once
// Everything the handlers share: the data folder, the switches, the request
// log and the short-lived sign-in secrets, codes and panel sessions (memory
// only).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "almacen.h"
#include "interruptores.h"
#include "invitaciones.h"
#include "registro.h"

namespace sorvenia::cuenta_local {

// A sign-in the user agreed to on the sign-in page, waiting for its redeem.
struct CodigoConexion {
    std::int64_t cliente = 0;
    std::string reto;  // the challenge the application sent
    std::int64_t caduca = 0;  // seconds since the epoch
};

// A signed-in link into the panel, used once.
struct EnlaceDePanel {
    std::int64_t cliente = 0;
    std::string ir;
    std::int64_t caduca = 0;
};

// A panel signed in through a link: its customer, and the token its pages
// put in their form (panel.h), which a page of another origin cannot read.
struct SesionDePanel {
    std::int64_t cliente = 0;
    std::string ficha;
};

struct Estado {
    Estado(const std::filesystem::path& carpeta, OpcionesRegistro opcionesRegistro)
        : almacen(carpeta),
          interruptores(carpeta / "interruptores.json"),
          registro(carpeta / "registro.jsonl", opcionesRegistro) {}

    Almacen almacen;
    Interruptores interruptores;
    Registro registro;
    // The port the service listens on, once it does (0 before): where the
    // application reaches it (the sign-in's secrets are handed out only to
    // a request addressed to this computer at this port).
    std::atomic<std::uint16_t> puerto = 0;
    Invitaciones invitaciones;
    std::map<std::string, CodigoConexion> codigos;
    std::map<std::string, EnlaceDePanel> sesiones;
    std::map<std::string, SesionDePanel> paneles;  // panel cookie → its session, once a link was used
    // Thumbnail address token → (customer, design): the designs whose
    // thumbnails were listed as addresses (miniaturas.h).
    std::map<std::string, std::pair<std::int64_t, std::string>> miniaturas;
    std::mutex datos;  // held while one action runs
};

std::int64_t ahora();

}  // namespace sorvenia::cuenta_local
