// The request frame of every account call.
#include <unistd.h>

#include <algorithm>

#include "comun/sistema/direccion_ip.h"
#include "comun/sistema/sockets_tcp.h"
#include "cuenta/cuenta.h"
#include "cuenta/direccion_cuenta.h"
#include "cuenta/llavero.h"

namespace sorvenia {
namespace {

// The loopback address and port the account's address `base` names, when
// it names this computer (a loopback address, or "localhost").
std::optional<std::pair<DireccionIP, int>> direccionLocal(const std::string& base) {
    auto host = direccion::host(base);
    const auto puerto = direccion::puerto(base);
    if (!host || !puerto) return std::nullopt;
    if (host->find(':') != std::string::npos) host = "[" + *host + "]";
    const HostLeido leido = leerHost(*host);
    if (leido.tipo != TipoHost::direccion || !SocketsTCP::esBucle(leido.direccion)) return std::nullopt;
    return std::pair{leido.direccion, *puerto};
}

}  // namespace

bool Cuenta::enEsteOrdenador() const { return direccionLocal(servidor()).has_value(); }

Tarea<RespuestaHTTP> Cuenta::intercambiar(LlamadaCuenta llamada) {
    auto yo = shared_from_this();
    if (entorno_.antesDeLlamar) co_await entorno_.antesDeLlamar();
    const std::string base = servidor();
    std::optional<std::string> clave;
    if (llamada.conClave) {
        auto leer = [cuenta = cuentaClave()] { return Llavero::leerComprobando(cuenta); };
        auto leida = co_await enSegundoPlano(std::move(leer));
        // A keyring that could not be read (locked and its unlock refused,
        // or not answering) says nothing about the key: the call fails with
        // the keyring's own reason, and the customer is not taken for signed
        // out, which would delete the key.
        if (!leida) throw ErrorAPI::llaveroIlegible(leida.fallo());
        if (!*leida) throw ErrorAPI::sinClave();  // nothing is sent
        clave = std::move(**leida);
    }
    co_return co_await mandar(peticionDeCuenta(base, llamada, clave));
}

Tarea<RespuestaHTTP> Cuenta::mandar(PeticionHTTP peticion) {
    auto yo = shared_from_this();
    auto respuesta = co_await pedirAsync(std::move(peticion));
    if (!respuesta && respuesta.fallo().codigo == "ajeno" && entorno_.alDireccionAjena) entorno_.alDireccionAjena();
    if (!respuesta) throw ErrorTransporte(respuesta.fallo());
    co_return std::move(*respuesta);
}

Tarea<std::string> Cuenta::enviar(LlamadaCuenta llamada) {
    auto respuesta = co_await intercambiar(std::move(llamada));
    const int status = static_cast<int>(respuesta.status);
    if (status >= 300) throw errorDe(respuesta.cuerpo, status);
    co_return std::move(respuesta.cuerpo);
}

Tarea<std::optional<std::string>> Cuenta::direccionAjena() {
    // Held weakly: a sign-in given up with its account does not keep it.
    const std::weak_ptr<Cuenta> debil = weak_from_this();
    if (entorno_.antesDeLlamar) {
        auto antes = entorno_.antesDeLlamar();
        co_await std::move(antes);
    }
    std::string base;
    std::function<void()> aviso;
    if (const auto yo = debil.lock()) {
        base = yo->servidor();
        aviso = yo->entorno_.alDireccionAjena;
    } else {
        co_return std::nullopt;
    }
    const auto local = direccionLocal(base);
    if (!local) co_return std::nullopt;
    const int p = local->second;
    const bool seis = !local->first.esV4();
    const auto duenos = co_await enSegundoPlano([p, seis] { return SocketsTCP::duenosDeEscucha(p, seis); });
    const uid_t usuario = ::getuid();
    if (std::ranges::all_of(duenos, [usuario](uid_t u) { return u == usuario; })) co_return std::nullopt;
    if (aviso) aviso();
    co_return "En la dirección de la cuenta de este ordenador escucha un programa de otro usuario. Vuelve a "
              "intentarlo en unos segundos.";
}

template <class R>
Tarea<R> Cuenta::llamar(LlamadaCuenta llamada) {
    const std::string cuerpo = co_await enviar(std::move(llamada));
    co_return decodificarORaro<R>(cuerpo);
}

// The answers the calls read.
template Tarea<RespuestaRefrescar> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaAbrir> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaAgencia> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaCanjear> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaInvitacion> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaDominios> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaTienda> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaSesion> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaRecursos> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaRecurso> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaVPS> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaHosting> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaGuardar> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaBorrar> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaFotos> Cuenta::llamar(LlamadaCuenta);
template Tarea<RespuestaPrevia> Cuenta::llamar(LlamadaCuenta);

}  // namespace sorvenia
