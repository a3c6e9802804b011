#include "cuenta/error_api.h"

#include <nlohmann/json.hpp>

#include "comun/codigos_cuenta.h"
#include "comun/lectura_mensajes.h"
#include "comun/utf8.h"

namespace sorvenia {
namespace {

// The sentences of a failed save, shown by the editor as the page's
// notice: the reason, then this tail; it opens with the only space between
// the reason and "Lo".
constexpr std::string_view cola = " Lo de este ordenador queda a salvo y se ofrecerá al volver a abrirlo.";

constexpr std::string_view conexionPerdida =
    "No se guarda: la conexión con tu cuenta de Sorvenia ya no vale. Vuelve a conectarla en Ajustes › Cuenta.";

// The description of an error that is no std::exception.
constexpr std::string_view errorDesconocido = "Ha ocurrido un error inesperado.";

std::string noGuardado(std::string_view descripcion) { return "No se ha podido guardar: " + repararUtf8(descripcion); }

std::string segunErrorAPI(const ErrorAPI& error) {
    const std::string& codigo = error.codigo;
    // Whatever the service says (errorDe below words an unexplained 413
    // for other screens), the notice states the limit in its own words.
    if (codigo == "demasiado_grande") return "No se guarda: el diseño pasa de 4 MB. Quita o reduce alguna imagen.";
    if (codigo == "doc_peligroso") return "No se guarda: " + repararUtf8(error.mensaje);
    if (codigo == "clave_invalida" || codigo == "clave_ajena" || codigo == "sin_credenciales" ||
        codigo == "permiso_insuficiente")
        return std::string(conexionPerdida);
    // The plan's limit of designs: the notice carries the service's own message.
    if (codigo == CodigosCuenta::limiteDisenos) return "No se guarda: " + repararUtf8(error.mensaje);
    if (error.status == 401 || error.status == 403) return std::string(conexionPerdida);
    return noGuardado(error.mensaje);
}

}  // namespace

namespace {

// The error of an answer that says nothing usable about itself: its status.
ErrorAPI errorDeStatus(int status) {
    if (status == 413)
        return {"demasiado_grande",
                "El diseño es demasiado grande para guardarlo (más de 4 MB): quita o reduce alguna imagen.", 413};
    const std::string numero = std::to_string(status);
    if (status >= 500)
        return {"http_" + numero, "El servidor de Sorvenia no responde bien (" + numero + "). Se reintentará.",
                status};
    return {"http_" + numero, "El servidor ha contestado " + numero + ".", status};
}

bool soloBlancos(std::string_view texto) {
    return texto.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

ErrorAPI errorDe(std::string_view cuerpo, int status) {
    const auto raiz = nlohmann::json::parse(cuerpo, nullptr, false);
    if (raiz.is_object()) {
        if (const auto* error = Mensaje::objeto(raiz, "error")) {
            const auto codigo = Mensaje::texto(*error, "code");
            const auto mensaje = Mensaje::texto(*error, "message");
            // A code without a sentence keeps the code callers branch on and
            // gets the sentence of its status: the user never reads a blank.
            if (codigo && mensaje && !codigo->empty())
                return {*codigo, soloBlancos(*mensaje) ? errorDeStatus(status).mensaje : *mensaje, status};
        }
    }
    return errorDeStatus(status);
}

bool reintentable(const std::exception& error) noexcept {
    if (const auto* api = dynamic_cast<const ErrorAPI*>(&error)) return api->status == 429 || api->status >= 500;
    return dynamic_cast<const ErrorTransporte*>(&error) != nullptr;
}

bool reintentable(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return reintentable(e);
    } catch (...) {
        return false;
    }
}

std::string razonNoGuardado(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ErrorAPI& e) {
        return segunErrorAPI(e);
    } catch (const std::exception& e) {
        const char* descripcion = e.what();
        if (descripcion != nullptr && *descripcion != '\0') return noGuardado(descripcion);
    } catch (...) {
    }
    return noGuardado(errorDesconocido);
}

std::string motivoNoGuardado(std::exception_ptr error) { return razonNoGuardado(error) + std::string(cola); }

}  // namespace sorvenia
