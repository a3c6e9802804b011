/*
 * Connects the sign-in page to the account. The constructor registers one handler per page
 * message, and each handler reaches the account through a weak pointer and does nothing once that
 * pointer has expired. enviar turns an EstadoConectar into the JSON object kept in ultimo_, and
 * mandar runs a script in the page that hands that object to window.conectar.estado. The page's
 * "listo" message sends the kept state again, so a page that finishes loading after enviar still
 * receives it.
 */
#include "cuenta/gui/conectar_modelo.h"

#include "cuenta/cuenta.h"
#include "cuenta/enlace_conexion.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {

ConectarModelo::ConectarModelo()
    : PaginaNativa({.nombre = "conectar", .archivo = std::filesystem::path("conectar") / "conectar.html"}) {
    manejarConCuenta("listo", [this](Cuenta&) { mandar(); });
    manejarConCuenta("conectar", [](Cuenta& cuenta) { cuenta.conectar(); });
    manejarConCuenta("reabrir", [](Cuenta& cuenta) { cuenta.reabrirNavegador(); });
    manejarConCuenta("copiar", [](Cuenta& cuenta) { cuenta.copiarEnlace(); });
    manejarConCuenta("cancelar", [](Cuenta& cuenta) { cuenta.cancelarConexion(); });
    manejarConCuenta("reintentarLlavero", [](Cuenta& cuenta) { cuenta.reintentarLlavero(); });
    // Opens the registration page under the account's server, with anadirRuta putting a slash
    // between them when the server address lacks one.
    manejarConCuenta("registro", [this](Cuenta& cuenta) { abrirEnlace(anadirRuta(cuenta.servidor(), "registro/")); });
}

void ConectarModelo::manejarConCuenta(std::string tipo, std::function<void(Cuenta&)> accion) {
    manejar(std::move(tipo), [this, accion = std::move(accion)](const Json&) {
        if (const auto cuenta = cuenta_.lock()) accion(*cuenta);
    });
}

void ConectarModelo::enviar(const EstadoConectar& estado) {
    // "error" is always present, as null when there is none. By contrast, "enlace", "caducado" and
    // "llavero" appear only when set, so the page tests for their presence.
    ultimo_ = {{"conectando", estado.conectando},
               {"error", estado.error ? nlohmann::json(*estado.error) : nlohmann::json(nullptr)}};
    if (estado.enlace) ultimo_["enlace"] = *estado.enlace;
    if (estado.caducado) ultimo_["caducado"] = true;
    if (!estado.llavero.is_null()) ultimo_["llavero"] = estado.llavero;
    mandar();
}

void ConectarModelo::mandar() {
    // With no page yet, the state stays in ultimo_ and goes out on the next "listo".
    if (web() == nullptr) return;
    // Not js(): a state that cannot be written as JSON is not repaired but
    // kept for the next "listo".
    std::string texto;
    try {
        texto = ultimo_.dump();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // The guard makes the call do nothing when the page script has not yet defined
    // window.conectar.
    web()->evaluar("window.conectar && window.conectar.estado(" + texto + ")");
}

}  // namespace sorvenia
