#pragma once
// ConexionNavegador: the account's browser sign-in. conectar() starts an
// attempt: a one-time state and a verifier, and, once the account's address
// is known to be this user's service when it is on this computer
// (Cuenta::direccionAjena), the account site's sign-in link with the
// verifier's challenge (and, from a service on this computer, the one-time
// secret it handed out for it: Cuenta::invitacion), opened in the default
// browser (the test build writes it to "enlace-conectar.txt" in the test
// channel's folder instead). The site sends the browser back to a
// "sorvenia-tarvel:" address, which the desktop hands to recibir(): it must
// carry the attempt's state; then the account redeems its code with the
// verifier (Cuenta::canjear).
// Every outcome shows in conectando(), enlace() and the account's error().
// When no browser can be opened the attempt stays under way
// (sinNavegador()): the link, opened by hand, can still finish it. That is
// so too when the browser's program started but then ended in failure.
//
// A link dies on the site's side: its page is posted once (a second press
// of «Permitir» finds it spent), and a local service forgets its secrets
// when it restarts. So reabrirNavegador() opens a new attempt's link (the
// link shown to copy while no browser opened excepted, which the user may
// have opened by hand), and while an attempt waits on a local service's
// link, the service is asked every few seconds whether its page still
// takes it: once it does not (or the account's address moved), caducado()
// holds until a new link is named, and the sign-in page offers one. The
// service answers a spent link as a forgotten one, so the attempt stays
// pending: the answer of the press that spent it may still be on its way.
//
// Part of one Cuenta, which owns it, publishes its state to the account's
// observers and offers its calls under the names the callers use. Main
// thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/navegador.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Cuenta;

class ConexionNavegador {
public:
    // Where an attempt draws its verifier and state.
    using FuenteAzar = std::function<Resultado<std::vector<std::uint8_t>>(std::size_t)>;

    explicit ConexionNavegador(Cuenta& cuenta) : cuenta_(cuenta) {}
    ~ConexionNavegador() { vigilancia_.cancelar(); }
    ConexionNavegador(const ConexionNavegador&) = delete;
    ConexionNavegador& operator=(const ConexionNavegador&) = delete;

    bool conectando() const { return conectando_; }
    const std::optional<std::string>& enlace() const { return enlace_; }
    bool sinNavegador() const { return sinNavegador_; }
    // The service no longer takes the link under way: only the answer
    // already given there, or a new link, can finish the sign-in.
    bool caducado() const { return caducado_; }

    void conectar();
    void reabrirNavegador();
    // The link onto the clipboard (cuenta_portapapeles.cpp, with the window code).
    void copiarEnlace();
    void cancelar();
    void recibir(const std::string& url);
    // By default the system's secure random source (tests put a failing
    // one in place).
    void usarAzar(FuenteAzar fuente) { azar_ = std::move(fuente); }

private:
    static Tarea<void> nombrarEnlace(std::weak_ptr<Cuenta> debil, std::string state, std::string reto);
    // Asks, every few seconds while `enlace` is the link under way, whether
    // the service at `base` still takes it.
    static Tarea<void> vigilarEnlace(std::weak_ptr<Cuenta> debil, std::string enlace, std::string base);
    // Ends the attempt before its link was named, saying why.
    void abandonar(std::string error);
    // No attempt is pending any more, nor are the ones it replaced.
    void olvidarIntentos();
    void ponerConectando(bool c);
    // The link under way (none while it is named, or after the attempt);
    // the watch of the one before ends.
    void ponerEnlace(std::optional<std::string> e);
    void ponerCaducado();
    Navegador::AlFallar siNoAbre(const std::string& enlace);
    // No browser opened `enlace`: shown while that link's attempt is on.
    void ponerSinNavegador(const std::string& enlace);

    // The attempt the next callback must match.
    struct Pendiente {
        std::string state;
        std::string verificador;
    };

    Cuenta& cuenta_;
    bool conectando_ = false;
    std::optional<std::string> enlace_;
    bool sinNavegador_ = false;
    bool caducado_ = false;
    std::optional<Pendiente> pendiente_;
    // The states of the attempts this wait replaced, newest last: their
    // callbacks are told apart from a stranger's.
    std::vector<std::string> anteriores_;
    TareaLanzada vigilancia_;
    FuenteAzar azar_;
};

}  // namespace sorvenia
