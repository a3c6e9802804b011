// The account's calls of a browser sign-in (the link's secret, the redeem)
// and the random texts of a sign-in.
#include "cuenta/cuenta.h"
#include "cuenta/llavero.h"
#include "plataforma/cripto.h"
#include "plataforma/motivo_llavero.h"

namespace sorvenia {
namespace {

LlamadaCuenta pedirCanje(std::string code, std::string verificador) {
    auto llamada =
        llamadaPOST({{"accion", "canjear"}}, 30, {{"code", std::move(code)}, {"verificador", std::move(verificador)}});
    llamada.conClave = false;  // there is no key yet
    return llamada;
}

LlamadaCuenta pedirInvitacion(std::string reto) {
    auto llamada = llamadaPOST({{"accion", "invitacion"}}, 30, {{"reto", std::move(reto)}});
    llamada.conClave = false;  // asked before anyone signs in
    return llamada;
}

}  // namespace

Tarea<std::string> Cuenta::invitacion(std::string reto) {
    auto yo = shared_from_this();
    auto r = co_await llamar<RespuestaInvitacion>(pedirInvitacion(std::move(reto)));
    co_return std::move(r.invitacion);
}

Tarea<std::optional<bool>> Cuenta::enlaceConocido(std::string enlace) {
    auto yo = shared_from_this();
    // A service that restarts is asked once it answers again.
    if (entorno_.antesDeLlamar) co_await entorno_.antesDeLlamar();
    PeticionHTTP peticion;
    peticion.metodo = "HEAD";
    peticion.url = std::move(enlace);
    peticion.tiempoLimite = 10;
    // The link carries the attempt's secret: for this user's service only.
    peticion.soloDeEsteUsuario = true;
    peticion.cabeceras.emplace_back("User-Agent", agenteCuenta);
    // Only the status is asked for: the page lists the customers.
    try {
        const auto respuesta = co_await mandar(std::move(peticion));
        if (respuesta.status == 200) co_return true;
        if (respuesta.status == 400) co_return false;
    } catch (const ErrorTransporte&) {
    }
    co_return std::nullopt;
}

Tarea<void> Cuenta::canjear(std::string code, std::string verificador) {
    auto yo = shared_from_this();
    const std::string cuenta = cuentaClave();  // the host the code was redeemed on
    std::optional<RespuestaCanjear> r;
    std::exception_ptr fallo;
    try {
        r = co_await llamar<RespuestaCanjear>(pedirCanje(std::move(code), std::move(verificador)));
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo) {
        ponerError(descripcionDe(fallo));
        co_return;
    }
    // The keyring may ask for a password now (a first keyring's new one, or
    // a locked one's): the sign-in page says why while it waits.
    const auto antes = llavero_;
    const auto guardado = guardado_;
    const auto motivo = motivoLlavero_;
    ponerLlavero(EstadoLlavero::guardando);
    auto guardar = [clave = r->clave, cuenta] { return Llavero::guardarComprobando(clave, cuenta); };
    const auto guardada = co_await enSegundoPlano(std::move(guardar));
    if (!guardada) {
        // A customer still stored is still there to restore.
        if (antes == EstadoLlavero::cerrado) ponerLlavero(antes, guardado, motivo);
        else ponerLlavero(EstadoLlavero::listo);
        // Without its key the customer would look signed in until the next
        // refresh, which would then blame a revoked key.
        ponerError(cancelacionCon(guardada.fallo(), "Pulsa «Conectar» de nuevo")
                       .value_or("No se ha podido guardar la clave en el llavero del sistema. Pulsa «Conectar» otra "
                                 "vez y, cuando el sistema te pida crear o abrir el llavero, acepta su ventana."));
        co_return;
    }
    ponerLlavero(EstadoLlavero::listo);
    fijarCliente(std::move(r->cliente));
    co_await refrescar();
}

std::optional<std::string> Cuenta::aleatorio(std::size_t n) { return aleatorio(n, bytesAleatorios); }

std::optional<std::string> Cuenta::aleatorio(std::size_t n, const FuenteAzar& fuente) {
    auto bytes = fuente(n);
    if (!bytes || bytes->size() != n) return std::nullopt;
    return base64url(*bytes);
}

}  // namespace sorvenia
