// The browser sign-in: the link with its one-time state and challenge, and
// the check of the callback that the desktop hands back.
#include <gio/gio.h>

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
        pendiente_.reset();
        ponerConectando(false);
        cuenta_.ponerError("No se ha podido iniciar la conexión.");
        return;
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
    const std::string enlace = enlaceConectar(cuenta->servidor(), state, reto, nombreEquipo(), invitacion);
    c.ponerEnlace(enlace);
    // The test build hands the link to its harness instead of a browser.
    if (ModoPrueba::dejarEnlaceConectar(enlace)) co_return;
    // Without a browser the attempt stays under way: the page shows the
    // link, and the user can open it in a browser elsewhere and come back.
    if (!Navegador::abrir(enlace, c.siNoAbre(enlace))) c.ponerSinNavegador(enlace);
}

void ConexionNavegador::abandonar(std::string error) {
    pendiente_.reset();
    ponerConectando(false);
    cuenta_.ponerError(std::move(error));
}

void ConexionNavegador::reabrirNavegador() {
    if (!enlace_ || !Navegador::abrir(*enlace_, siNoAbre(*enlace_))) return;
    if (!sinNavegador_) return;
    sinNavegador_ = false;
    cuenta_.ponerError(std::nullopt);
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
    if (!conectando_ || enlace_ != enlace || sinNavegador_) return;
    sinNavegador_ = true;
    cuenta_.ponerError("No se ha podido abrir el navegador.");
}

void ConexionNavegador::cancelar() {
    sinNavegador_ = false;
    pendiente_.reset();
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
        cuenta_.ponerError("La respuesta no corresponde a esta conexión.");
        return;
    }
    std::string verificador = std::move(pendiente_->verificador);
    pendiente_.reset();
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
    enlace_ = std::move(e);
    cuenta_.observadores_.avisar(Cuenta::Cambio::enlaceConexion);
}

}  // namespace sorvenia
