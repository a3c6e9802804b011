#pragma once
// The sign-in's one-time secrets. The sign-in page lists the customers and
// grants a code only to a browser that brings a secret the application
// asked for and put in the link it opened: a page in the browser, or any
// program that only knows the page's address, cannot sign itself in.
//
// A secret is bound to the challenge it was asked for, lives 10 minutes and
// is spent by the first form posted with it, whatever the decision; at most
// a few are outstanding, and a new one drops the oldest. Memory only: a
// restart forgets them, and the application asks again with its next
// attempt. Not thread-safe: used under Estado::datos.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvenia::cuenta_local {

class Invitaciones {
public:
    static constexpr std::int64_t vida = 600;  // seconds
    static constexpr std::size_t maximo = 8;   // outstanding at once

    // A new secret for `reto`: 32 random bytes, unpadded base64url.
    std::string emitir(const std::string& reto, std::int64_t ahora);
    // Whether `secreto` is outstanding, bound to `reto` and not expired.
    bool vale(const std::string& secreto, const std::string& reto, std::int64_t ahora);
    // The same, and spends `secreto` if it is outstanding at all.
    bool gastar(const std::string& secreto, const std::string& reto, std::int64_t ahora);

private:
    struct Invitacion {
        std::string secreto;
        std::string reto;
        std::int64_t caduca = 0;
    };

    void olvidarCaducadas(std::int64_t ahora);
    // The outstanding one that is `secreto` (the expired ones dropped
    // first), or end().
    std::vector<Invitacion>::iterator buscar(const std::string& secreto, std::int64_t ahora);

    std::vector<Invitacion> pendientes_;  // oldest first
};

}  // namespace sorvenia::cuenta_local
