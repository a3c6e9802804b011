// The account's own content: refresh, whether it lists a design, opening one, agency data.
#include "cuenta/cuenta.h"

#include <algorithm>

namespace sorvenia {
namespace {

// Rethrows the stored exception to read its type: only an ErrorAPI with code "clave_invalida"
// gives true, and any other exception, a transport failure included, gives false.
bool esClaveInvalida(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorAPI& e) {
        return e.codigo == "clave_invalida";
    } catch (...) {
        return false;
    }
}

// The requests of the calls below.
LlamadaCuenta pedirDiseno(std::string id) { return llamadaGET({{"id", std::move(id)}}, 30); }
LlamadaCuenta pedirAgencia() { return llamadaGET({{"accion", "agencia"}}, 20); }
// The version travels with the data in the body; guardarAgencia reads the resulting version from
// the answer.
LlamadaCuenta guardarDatosAgencia(nlohmann::json datos, std::int64_t version) {
    return llamadaPOST({{"accion", "agencia"}}, 30, {{"datos", std::move(datos)}, {"version", version}});
}

}  // namespace

// On success the client, the design list and the cleared error are set before loading ends. On
// failure the previous list stays in disenos_, because ponerDisenos is never reached.
Tarea<void> Cuenta::refrescar() {
    auto yo = shared_from_this();
    ponerCargando(true);
    ponerError(std::nullopt);
    std::exception_ptr fallo;
    try {
        auto r = co_await llamar<RespuestaRefrescar>(llamadaCuentaEntera());  // GET of the bare endpoint
        fijarCliente(std::move(r.yo));
        ponerDisenos(std::move(r.disenos));
        ponerError(std::nullopt);
        ponerCargando(false);
        co_return;
    } catch (...) {
        fallo = std::current_exception();
    }
    // Only a rejected key signs out. The message is set once desconectar has finished; any other
    // failure just shows its description.
    if (esClaveInvalida(fallo)) {
        co_await desconectar(false);
        ponerError("La conexión con tu cuenta ya no vale (¿la revocaste en el panel?). Vuelve a conectar.");
    } else {
        ponerError(descripcionDe(fallo));
    }
    ponerCargando(false);
}

// Refreshes first and then searches disenos_.
Tarea<std::optional<bool>> Cuenta::tieneDiseno(std::string id) {
    auto yo = shared_from_this();
    co_await refrescar();
    // A listed design counts even when the refresh failed, since the old list is kept.
    if (std::ranges::any_of(disenos_, [&id](const DisenoResumen& d) { return d.id == id; })) co_return true;
    // Not found and the refresh failed: nothing is known, so nothing is returned.
    if (error_) co_return std::nullopt;
    co_return false;
}

Tarea<std::tuple<DisenoCompleto, std::optional<Cuenta::Previa>, Cuenta::Destinos>> Cuenta::abrir(std::string id) {
    auto yo = shared_from_this();
    auto r = co_await llamar<RespuestaAbrir>(pedirDiseno(std::move(id)));
    Destinos destinos{std::move(r.hostings), std::move(r.publicada), std::move(r.vps)};
    co_return std::make_tuple(std::move(r.diseno), std::move(r.previa), std::move(destinos));
}

Tarea<Cuenta::EstadoAgencia> Cuenta::agencia() {
    auto yo = shared_from_this();
    co_return co_await llamar<RespuestaAgencia>(pedirAgencia());
}

// Uses intercambiar, not llamar, so a status of 300 or more does not throw here;
// versionDeGuardadoAgencia reads both the body and the status.
Tarea<std::int64_t> Cuenta::guardarAgencia(nlohmann::json datos, std::int64_t version) {
    auto yo = shared_from_this();
    const auto r = co_await intercambiar(guardarDatosAgencia(std::move(datos), version));
    co_return versionDeGuardadoAgencia(r.cuerpo, static_cast<int>(r.status));
}

}  // namespace sorvenia
