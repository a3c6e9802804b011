/*
 * Implements the account object's lifetime and sign-in state. crear() awaits the restore, while
 * abrir() returns at once and reads the key in the background. A customer counts as signed in only
 * when their stored record and their keyring key are both found. desconectar() removes both, with
 * an optional revoke sent in the background. ponerLlavero() sets the keyring state, the stored
 * customer and the reason together. Every setter runs on the main thread and notifies observers
 * with its own Cambio. The keychain account and the preference key are both derived from
 * servidor()'s host, which is read anew at each call.
 */
#include "cuenta/cuenta.h"

#include <cassert>

#include "cuenta/llavero.h"
#include "plataforma/ajustes.h"
#include "plataforma/motivo_llavero.h"
#include "plataforma/preferencias.h"
#include "sorvenia_config.h"

namespace sorvenia {
namespace {

// A function-local static holding a weak_ptr: actual() gives null once the last object made has
// died, and this slot never keeps it alive.
std::weak_ptr<Cuenta>& cuentaActual() {
    static std::weak_ptr<Cuenta> actual;
    return actual;
}

// The revoke: its body is the two bytes "{}".
PeticionHTTP peticionDeRevocar(const std::string& base, const std::string& clave) {
    return peticionDeCuenta(base, llamadaPOST({{"accion", "desconectar"}}, 8, nlohmann::json::object()), clave);
}

}  // namespace

// Rethrowing recovers the exception's type: any std::exception gives its what() text, and anything
// else gives the fixed sentence.
std::string descripcionDe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Ha fallado algo inesperado.";
    }
}

Cuenta::Cuenta(Clave, Entorno entorno)
    : entorno_(std::move(entorno)), copias_([this] {
          return CopiasLocales::Dueno{direccion::host(servidor()),
                                      cliente_ ? std::optional(cliente_->id) : std::nullopt};
      }) {
    // With the built-in address filled in, servidor() always has a fallback when the preference is
    // missing or not a URL.
    if (entorno_.servidorIncorporado.empty()) entorno_.servidorIncorporado = SORVENIA_CUENTA_SERVIDOR;
}

Cuenta::~Cuenta() = default;

Tarea<std::shared_ptr<Cuenta>> Cuenta::crear() { return crear(Entorno{}); }

Tarea<std::shared_ptr<Cuenta>> Cuenta::crear(Entorno entorno) {
    auto cuenta = std::make_shared<Cuenta>(Clave{}, std::move(entorno));
    // The object becomes current before the restore, so actual() already finds it while the key is
    // being read.
    cuentaActual() = cuenta;
    co_await cuenta->restaurar();
    co_return cuenta;
}

std::shared_ptr<Cuenta> Cuenta::abrir() { return abrir(Entorno{}); }

std::shared_ptr<Cuenta> Cuenta::abrir(Entorno entorno) {
    auto cuenta = std::make_shared<Cuenta>(Clave{}, std::move(entorno));
    cuentaActual() = cuenta;
    if (auto guardado = cuenta->registroGuardado()) {
        // Set before returning, so the first window already sees `leyendo`. The read itself is
        // launched and not awaited.
        cuenta->ponerLlavero(EstadoLlavero::leyendo, *guardado);
        lanzar(cuenta->leerClave(std::move(*guardado)));
    }
    return cuenta;
}

std::shared_ptr<Cuenta> Cuenta::actual() { return cuentaActual().lock(); }

std::optional<Cliente> Cuenta::registroGuardado() const {
    const auto datos = preferencias().leerSiHay(registroCliente());
    if (!datos) return std::nullopt;
    return clienteDeTexto(std::string(datos->begin(), datos->end()));  // an unreadable record stays where it is
}

Tarea<void> Cuenta::restaurar() {
    auto c = registroGuardado();
    if (!c) co_return;
    ponerLlavero(EstadoLlavero::leyendo, *c);
    co_await leerClave(std::move(*c));
}

Tarea<void> Cuenta::leerClave(Cliente c) {
    // Keeps the object alive across the off-thread read.
    auto yo = shared_from_this();
    // The keychain account name is computed here on the main thread. The background lambda holds
    // only that string and never touches the object.
    auto leer = [cuenta = cuentaClave()] { return Llavero::leerComprobando(cuenta); };
    const auto clave = co_await enSegundoPlano(std::move(leer));
    // A sign-in or a sign-out meanwhile has the last word.
    if (llavero_ != EstadoLlavero::leyendo) co_return;
    if (!clave) {
        // The customer did not sign out: the record stays, and the window
        // says the keyring stayed closed.
        // A closed password window: the page's «Reintentar» asks again.
        auto motivo = cancelacionCon(clave.fallo(), "Pulsa «Reintentar»").value_or(clave.fallo().mensaje);
        ponerLlavero(EstadoLlavero::cerrado, std::move(c), std::move(motivo));
        co_return;
    }
    // The customer first: whoever waits for the read to end (the launch
    // arguments) finds them signed in.
    if (*clave) ponerCliente(std::move(c));  // a record without its key is not a signed-in customer
    // Whether or not a key was found, the default arguments clear guardado_ and motivoLlavero_, so
    // clienteGuardado() empties.
    ponerLlavero(EstadoLlavero::listo);
}

void Cuenta::reintentarLlavero() {
    // Only a closed keyring with a stored customer can be retried. The copy is needed because
    // ponerLlavero and leerClave each take their own.
    if (llavero_ != EstadoLlavero::cerrado || !guardado_) return;
    Cliente guardado = *guardado_;
    ponerLlavero(EstadoLlavero::leyendo, guardado);
    lanzar(leerClave(std::move(guardado)));
}

void Cuenta::ponerLlavero(EstadoLlavero estado, std::optional<Cliente> guardado, std::optional<std::string> motivo) {
    assert(esHiloPrincipal());
    // All three fields change together with one notification. A call that omits the customer or
    // the reason clears them.
    llavero_ = estado;
    guardado_ = std::move(guardado);
    motivoLlavero_ = std::move(motivo);
    observadores_.avisar(Cambio::llavero);
}

Cuenta::Suscripcion Cuenta::observar(std::function<void(Cambio)> observador) {
    return observadores_.observar(std::move(observador));
}

Preferencias& Cuenta::preferencias() const {
    return entorno_.preferencias != nullptr ? *entorno_.preferencias : Preferencias::estandar();
}

std::string Cuenta::servidor() const {
    const auto propio = preferencias().leerSiHay(Ajustes::servidor);
    // A "servidor" preference that is not an absolute URL is ignored.
    if (propio && direccion::esURL(*propio)) return *propio;
    return entorno_.servidorIncorporado;
}

std::optional<std::string> Cuenta::url(const std::string& base, const ConsultaCuenta& consulta) {
    return direccion::endpoint(base, consulta);
}

std::string Cuenta::hostOIncorporado() const {
    if (auto h = direccion::host(servidor())) return *h;
    // The keychain account falls back to the built-in address's host, then to an empty host, which
    // gives just "clave@".
    return direccion::host(entorno_.servidorIncorporado).value_or("");
}

std::string Cuenta::cuentaClave() const { return "clave@" + hostOIncorporado(); }

std::string Cuenta::claveCliente() const { return registroCliente().clave; }

Ajuste<Datos> Cuenta::registroCliente() const { return Ajustes::cliente.de(direccion::host(servidor()).value_or("")); }

void Cuenta::fijarCliente(Cliente c) {
    // The text is made before `c` is moved into ponerCliente. The customer is published first,
    // then stored.
    const std::string texto = escribir(c).dump();
    ponerCliente(std::move(c));
    preferencias().fijar(registroCliente(),
                         std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
}

Tarea<void> Cuenta::desconectar(bool revocar) {
    auto yo = shared_from_this();
    // The keychain account and base address are taken now, so the background work and the revoke
    // never read the object.
    const std::string cuenta = cuentaClave();
    const std::string base = servidor();
    ponerError(std::nullopt);
    preferencias().quitar(registroCliente());
    // Leaving `leyendo` makes any key read still in flight drop its result when it returns.
    if (llavero_ != EstadoLlavero::listo) ponerLlavero(EstadoLlavero::listo);
    ponerCliente(std::nullopt);
    ponerDisenos({});
    // The key read for the revoke comes before the delete, in one trip.
    auto quitarClave = [cuenta, revocar] {
        // Without `revocar`, nothing is read and only the delete happens, so the sign-out ends at
        // the next check.
        auto clave = revocar ? Llavero::leer(cuenta) : std::nullopt;
        Llavero::borrar(cuenta);
        return clave;
    };
    const auto clave = co_await enSegundoPlano(std::move(quitarClave));
    if (!clave) co_return;
    PeticionHTTP peticion = peticionDeRevocar(base, *clave);
    // Nobody waits for the answer, and it is not read.
    auto enviarRevocacion = [](PeticionHTTP p) -> Tarea<void> { (void)co_await pedirAsync(std::move(p)); };
    lanzar(enviarRevocacion(std::move(peticion)));
}

void Cuenta::ponerCliente(std::optional<Cliente> c) {
    assert(esHiloPrincipal());
    // Each setter asserts the main thread and changes its field before notifying, so observers
    // read the new value.
    cliente_ = std::move(c);
    observadores_.avisar(Cambio::cliente);
}

void Cuenta::ponerDisenos(std::vector<DisenoResumen> d) {
    assert(esHiloPrincipal());
    disenos_ = std::move(d);
    observadores_.avisar(Cambio::disenos);
}

void Cuenta::ponerCargando(bool c) {
    assert(esHiloPrincipal());
    cargando_ = c;
    observadores_.avisar(Cambio::cargando);
}

void Cuenta::ponerError(std::optional<std::string> e) {
    assert(esHiloPrincipal());
    error_ = std::move(e);
    observadores_.avisar(Cambio::error);
}

}  // namespace sorvenia
