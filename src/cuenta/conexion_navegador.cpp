// The browser sign-in: the link with its one-time state and challenge, and
// the check of the callback that the desktop hands back.
#include <gio/gio.h>

#include <algorithm>

#include "cuenta/conexion_navegador.h"
#include "cuenta/cuenta.h"
#include "cuenta/enlace_conexion.h"
#include "plataforma/cripto.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/navegador.h"

namespace sorvenia {
namespace {

// This computer's name as the site shows it to the customer ("equipo"):
// its host name, or "ordenador" when the system gives none.
std::string nombreEquipo() {
    const char* nombre = g_get_host_name();
    return nombre != nullptr && *nombre != '\0' ? nombre : "ordenador";
}

std::string retoDe(const std::string& verificador) {
    const auto resumen = sha256(verificador);
    return base64url(resumen);
}


// Brings the window to the front, even over the browser that sent us here.
void activarAplicacion() {
    if (GApplication* app = g_application_get_default()) g_application_activate(app);
}

// How often a waiting attempt asks the local service about its link: the
// user who met its refusal in the browser and comes back finds the sign-in
// page offering a new one.
constexpr double vigilarCada = 2;
// The replaced attempts of one wait whose callbacks are still told apart.
constexpr std::size_t anterioresRecordados = 8;

}  // namespace

void ConexionNavegador::conectar() {
    sinNavegador_ = false;
    cuenta_.ponerError(std::nullopt);
    ponerConectando(true);
    const auto azar = [this](std::size_t n) { return azar_ ? Cuenta::aleatorio(n, azar_) : Cuenta::aleatorio(n); };
    const auto verificador = azar(48);
    const auto state = azar(24);
    if (!verificador || !state) {
        // Predictable values would let another program finish this sign-in.
        olvidarIntentos();
        ponerEnlace(std::nullopt);
        ponerConectando(false);
        cuenta_.ponerError("No se ha podido iniciar la conexión.");
        return;
    }
    if (pendiente_) {
        anteriores_.push_back(std::move(pendiente_->state));
        if (anteriores_.size() > anterioresRecordados) anteriores_.erase(anteriores_.begin());
    }
    pendiente_ = Pendiente{*state, *verificador};
    ponerEnlace(std::nullopt);
    lanzar(nombrarEnlace(cuenta_.weak_from_this(), *state, retoDe(*verificador)));
}

// The link names the account's address, and carries the attempt's state and
// challenge: only once the account service this application starts answers,
// and never while a program of another account listens at that address on
// this computer. A service on this computer lists its customers, and grants
// a sign-in, only to a link that also carries a one-time secret it handed
// out for that challenge: the link gets one first. A service that does not
// know the request (one older than it) asks for none, and gets the link as
// before; any other failure ends the attempt with its reason. An account
// site elsewhere gets the link as before.
Tarea<void> ConexionNavegador::nombrarEnlace(std::weak_ptr<Cuenta> debil, std::string state, std::string reto) {
    std::optional<Tarea<std::optional<std::string>>> comprobar;
    if (const auto cuenta = debil.lock()) comprobar.emplace(cuenta->direccionAjena());
    else co_return;
    const auto ajena = co_await std::move(*comprobar);
    const auto cuenta = debil.lock();
    if (!cuenta) co_return;  // the account is gone, and its attempt with it
    ConexionNavegador& c = cuenta->conexion_;
    const auto vigente = [&c, &state] { return c.pendiente_ && c.pendiente_->state == state; };
    if (!vigente()) co_return;  // cancelled or replaced meanwhile
    if (ajena) {
        c.abandonar(*ajena);
        co_return;
    }
    std::string invitacion;
    if (cuenta->enEsteOrdenador()) {
        std::exception_ptr fallo;
        try {
            invitacion = co_await cuenta->invitacion(reto);
        } catch (const ErrorAPI& e) {
            if (e.codigo != "accion_desconocida") fallo = std::current_exception();
        } catch (...) {
            fallo = std::current_exception();
        }
        if (!vigente()) co_return;
        if (fallo) {
            c.abandonar(descripcionDe(fallo));
            co_return;
        }
    }
    const std::string base = cuenta->servidor();
    const std::string enlace = enlaceConectar(base, state, reto, nombreEquipo(), invitacion);
    c.ponerEnlace(enlace);
    // Only a link with a secret can die while its attempt waits.
    if (!invitacion.empty()) c.vigilancia_ = lanzar(vigilarEnlace(debil, enlace, base));
    // The test build hands the link to its harness instead of a browser.
    if (ModoPrueba::dejarEnlaceConectar(enlace)) co_return;
    // Without a browser the attempt stays under way: the page shows the
    // link, and the user can open it in a browser elsewhere and come back.
    if (!Navegador::abrir(enlace, c.siNoAbre(enlace))) c.ponerSinNavegador(enlace);
}

// A link dead on the service's side is found out by its page, which
// answers such a link with 400 (and a live one with 200). The account's
// address moving (its service restarted on another port) kills it too.
Tarea<void> ConexionNavegador::vigilarEnlace(std::weak_ptr<Cuenta> debil, std::string enlace, std::string base) {
    const auto esperando = [&enlace](const Cuenta& cuenta) {
        const ConexionNavegador& c = cuenta.conexion_;
        return c.conectando_ && c.enlace_ == enlace && !c.caducado_;
    };
    for (;;) {
        co_await dormir(vigilarCada);
        std::optional<Tarea<std::optional<bool>>> pregunta;
        if (const auto cuenta = debil.lock(); cuenta && esperando(*cuenta)) {
            if (cuenta->servidor() != base) {
                cuenta->conexion_.ponerCaducado();
                co_return;
            }
            pregunta.emplace(cuenta->enlaceConocido(enlace));
        } else {
            co_return;
        }
        const auto conocido = co_await std::move(*pregunta);
        const auto cuenta = debil.lock();
        if (!cuenta || !esperando(*cuenta)) co_return;
        // No answer, or another one, says nothing: asked again later.
        if (conocido && !*conocido) {
            cuenta->conexion_.ponerCaducado();
            co_return;
        }
    }
}

void ConexionNavegador::abandonar(std::string error) {
    olvidarIntentos();
    ponerConectando(false);
    cuenta_.ponerError(std::move(error));
}

void ConexionNavegador::olvidarIntentos() {
    pendiente_.reset();
    anteriores_.clear();
}

void ConexionNavegador::reabrirNavegador() {
    if (!enlace_) return;
    // The link no browser took is shown to copy: the user may have opened
    // it by hand, so it is the one offered again, while it lives.
    if (sinNavegador_ && !caducado_) {
        if (!Navegador::abrir(*enlace_, siNoAbre(*enlace_))) return;
        sinNavegador_ = false;
        cuenta_.ponerError(std::nullopt);
        return;
    }
    // The page a browser opened may be spent already (a «Permitir» whose
    // way back the browser has not offered yet) or forgotten by a restarted
    // service: the same link would only show the refusal. A new attempt, a
    // new secret, a new link.
    conectar();
}

// A browser that started and then ended in failure did not open the page
// either. It may end long after (a browser that was not running yet ends
// when it is closed): by then the attempt may be over, or another one under
// way, and then it says nothing.
Navegador::AlFallar ConexionNavegador::siNoAbre(const std::string& enlace) {
    return [cuenta = cuenta_.weak_from_this(), enlace] {
        if (const auto viva = cuenta.lock()) viva->conexion_.ponerSinNavegador(enlace);
    };
}

void ConexionNavegador::ponerSinNavegador(const std::string& enlace) {
    if (!conectando_ || enlace_ != enlace || sinNavegador_ || caducado_) return;
    sinNavegador_ = true;
    cuenta_.ponerError("No se ha podido abrir el navegador.");
}

void ConexionNavegador::cancelar() {
    sinNavegador_ = false;
    olvidarIntentos();
    ponerEnlace(std::nullopt);
    ponerConectando(false);
}

void ConexionNavegador::recibir(const std::string& url) {
    const auto llamada = leerLlamadaConexion(url);
    if (!llamada) return;
    if (!pendiente_) {
        cuenta_.ponerError("Ese enlace de conexión ya no vale: pulsa «Conectar» otra vez.");
        return;
    }
    if (llamada->state != pendiente_->state) {
        const bool anterior = llamada->state && std::ranges::find(anteriores_, *llamada->state) != anteriores_.end();
        cuenta_.ponerError(anterior ? "Ese enlace de conexión es de un intento anterior: termina la conexión en la "
                                      "última página que hemos abierto en tu navegador."
                                    : "La respuesta no corresponde a esta conexión.");
        return;
    }
    std::string verificador = std::move(pendiente_->verificador);
    olvidarIntentos();
    sinNavegador_ = false;
    ponerEnlace(std::nullopt);
    activarAplicacion();
    if (llamada->error == "denegado") {
        ponerConectando(false);
        cuenta_.ponerError("Has cancelado la conexión.");
        return;
    }
    if (!llamada->code) {
        ponerConectando(false);
        cuenta_.ponerError("Falta el código de conexión.");
        return;
    }
    auto canjearYTerminar = [](std::shared_ptr<Cuenta> yo, std::string code, std::string v) -> Tarea<void> {
        co_await yo->canjear(std::move(code), std::move(v));
        yo->conexion_.ponerConectando(false);
    };
    lanzar(canjearYTerminar(cuenta_.shared_from_this(), *llamada->code, std::move(verificador)));
}

void ConexionNavegador::ponerConectando(bool c) {
    conectando_ = c;
    cuenta_.observadores_.avisar(Cuenta::Cambio::conectando);
}

void ConexionNavegador::ponerEnlace(std::optional<std::string> e) {
    vigilancia_.cancelar();
    caducado_ = false;
    enlace_ = std::move(e);
    cuenta_.observadores_.avisar(Cuenta::Cambio::enlaceConexion);
}

// The dead link is no longer offered to copy, and what was said of it (no
// browser took it, a stranger's callback) no longer matters.
void ConexionNavegador::ponerCaducado() {
    caducado_ = true;
    sinNavegador_ = false;
    cuenta_.ponerError(std::nullopt);
    cuenta_.observadores_.avisar(Cuenta::Cambio::enlaceConexion);
}

}  // namespace sorvenia
