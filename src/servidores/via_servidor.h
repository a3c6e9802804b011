#pragma once
// How the servers screen reaches the servers it lists: the access check,
// the status the page shows, what a terminal runs, and the shared
// connections kept until the screen lets them go. The application reaches
// every server over ssh with its own identity (ViaSSH, via_ssh.h); the test
// build stands this computer in for one of them in a way of its own.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plataforma/tarea.h"
#include "servidores/acceso_vps.h"

namespace sorvenia {

class ViaServidor {
public:
    virtual ~ViaServidor() = default;

    // Getting access to `servidor` at `ip`, as AccesoVPS::asegurar.
    virtual Tarea<AccesoVPS::Acceso> asegurar(std::int64_t servidor, std::string ip,
                                              std::optional<std::string> password) = 0;
    // The page's "estado" answer for `servidor`: its figures, or the
    // sentence why there are none ({"servidor", "error"}).
    virtual Tarea<nlohmann::json> estado(std::int64_t servidor) = 0;

    // What a terminal on `servidor` runs: the program, its arguments, and
    // what is typed in once its shell is up (nothing when empty).
    struct Terminal {
        std::string programa;
        std::vector<std::string> argumentos;
        std::string saludo;
    };
    virtual Terminal terminal(std::int64_t servidor) = 0;

    // The screen is about to work on `servidor` (a terminal, the file
    // browser's commands): the way keeps what it must let go of later.
    virtual void usar(std::int64_t servidor) = 0;
    // The screen is done: what the servers used kept open ends.
    virtual void cerrar() = 0;
};

}  // namespace sorvenia
