#pragma once
// A block of system user ids for the app users of one stand-in VPS, held by
// no other stand-in on this computer while it lives.
//
// Stand-in VPSes share the computer's ports and its table of listeners, and
// the deploy script tells its app's listener from another program's by the
// app user's id. Given the first free system id of the same /etc, the app
// users of two stand-ins (two test runs on one computer) had the same id,
// so each took the other's app on the port for its own. Each stand-in now
// gives its app users ids of a block of its own, as on one real server no
// two users share an id.

#include <optional>
#include <string>

#include "plataforma/descriptor.h"

namespace sorvenia::prueba {

class UidsServidor {
public:
    // A free block, held until the object goes; nothing when every block is
    // held by another stand-in.
    static std::optional<UidsServidor> reservar();

    // The computer's login.defs with the block as the range of system user
    // and group ids, for the stand-in's /etc.
    std::string loginDefs() const;

private:
    UidsServidor(int primero, Descriptor candado) : primero_(primero), candado_(std::move(candado)) {}
    int primero_;
    Descriptor candado_;
};

}  // namespace sorvenia::prueba
