/*
 * A keyring GError becomes a Spanish clause by dispatching on its domain to one of three code
 * tables, each giving a shared reason or null; an unknown domain or code gets a general clause.
 * Cancelled keyring windows are handled apart: falloCancelado builds a Fallo whose code names the
 * window, and cancelacionCon recognises that code to rebuild the sentence with another next step.
 */
#include "plataforma/motivo_llavero.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace sorvenia {
namespace {

constexpr const char* sinRespuesta =
    "el servicio de contraseñas no ha contestado a tiempo; vuelve a intentarlo dentro de un momento";
constexpr const char* sinServicio =
    "no hay ningún servicio de contraseñas en marcha (como GNOME Keyring o KWallet), o se ha cerrado";
constexpr const char* bloqueado = "el llavero sigue bloqueado; desbloquéalo con su contraseña y vuelve a intentarlo";
constexpr const char* denegado = "el servicio de contraseñas no ha dado permiso para usar el llavero";
constexpr const char* noAdmitido = "el servicio de contraseñas no admite lo que se le ha pedido";
constexpr const char* sinRecursos =
    "el servicio de contraseñas no tiene recursos libres ahora; vuelve a intentarlo dentro de un momento";

// Several codes share one reason. A timeout and no reply both read as no answer, and an unknown
// name, object or method all mean no keyring service is there. Null sends the caller to the
// general clause.
const char* motivoDBus(int codigo) {
    switch (codigo) {
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_NO_REPLY: return sinRespuesta;
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        case G_DBUS_ERROR_UNKNOWN_METHOD: return sinServicio;
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED: return denegado;
        case G_DBUS_ERROR_NOT_SUPPORTED:
        case G_DBUS_ERROR_INVALID_ARGS:
        case G_DBUS_ERROR_INVALID_SIGNATURE:
        case G_DBUS_ERROR_PROPERTY_READ_ONLY: return noAdmitido;
        case G_DBUS_ERROR_NO_MEMORY:
        case G_DBUS_ERROR_LIMITS_EXCEEDED: return sinRecursos;
        default:
            // Starting the service on demand failed.
            if (codigo >= G_DBUS_ERROR_SPAWN_EXEC_FAILED && codigo <= G_DBUS_ERROR_SPAWN_FAILED) return sinServicio;
            return nullptr;
    }
}

const char* motivoES(int codigo) {
    switch (codigo) {
        case G_IO_ERROR_TIMED_OUT: return sinRespuesta;
        // No session bus to connect to, or the connection went away.
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_CLOSED: return sinServicio;
        case G_IO_ERROR_PERMISSION_DENIED: return denegado;
        // No call is given a cancellable of ours, so a cancelled one is a
        // keyring window the user closed.
        case G_IO_ERROR_CANCELLED: return "has cerrado la ventana del llavero sin terminar; vuelve a intentarlo";
        default: return nullptr;
    }
}

const char* motivoSecreto(int codigo) {
    switch (codigo) {
        case SECRET_ERROR_IS_LOCKED: return bloqueado;
        case SECRET_ERROR_NO_SUCH_OBJECT: return "el llavero no tiene la colección o la clave que se buscaba";
        case SECRET_ERROR_PROTOCOL: return "el servicio de contraseñas ha contestado algo que no se entiende";
        case SECRET_ERROR_ALREADY_EXISTS: return "el llavero ya tiene una clave con ese nombre";
        case SECRET_ERROR_INVALID_FILE_FORMAT: return "el archivo del llavero está dañado o tiene un formato desconocido";
        default: return nullptr;
    }
}

}  // namespace

std::string motivoDelLlavero(const GError* error) {
    const char* motivo = nullptr;
    if (error != nullptr) {
        // Domains are GQuarks compared by value. A null error or an unknown domain leaves motivo
        // null.
        if (error->domain == G_DBUS_ERROR)
            motivo = motivoDBus(error->code);
        else if (error->domain == G_IO_ERROR)
            motivo = motivoES(error->code);
        else if (error->domain == SECRET_ERROR)
            motivo = motivoSecreto(error->code);
    }
    // Every path ends here, so the result is never empty; for example, G_IO_ERROR_FAILED falls to
    // the general clause.
    return motivo != nullptr ? motivo : "el servicio de contraseñas ha dado un error inesperado";
}

namespace {

// These are the Fallo codes that cancelacionCon looks for. falloCancelado writes the same
// constants, so the two stay matched.
constexpr std::string_view codigoDesbloqueo = "desbloqueo";
constexpr std::string_view codigoCreacion = "creacion";

// Both sentences are built from three pieces. For example, desbloqueo with "Pulsa «Reintentar»"
// gives "Has cancelado el desbloqueo del llavero. Pulsa «Reintentar» y escribe la contraseña del
// llavero."
std::string frase(VentanaLlavero ventana, std::string_view accion) {
    std::string texto = ventana == VentanaLlavero::desbloqueo ? "Has cancelado el desbloqueo del llavero. "
                                                              : "Has cancelado la creación del llavero. ";
    texto += accion;
    texto += ventana == VentanaLlavero::desbloqueo ? " y escribe la contraseña del llavero."
                                                   : " y elige una contraseña para el llavero nuevo.";
    return texto;
}

}  // namespace

Fallo falloCancelado(VentanaLlavero ventana) {
    return {frase(ventana, "Vuelve a intentarlo"),
            std::string(ventana == VentanaLlavero::desbloqueo ? codigoDesbloqueo : codigoCreacion)};
}

// Only the code is compared, and the sentence is rebuilt rather than reusing the Fallo's message.
// Any other Fallo, even a keyring one, gives nothing.
std::optional<std::string> cancelacionCon(const Fallo& fallo, std::string_view accion) {
    if (fallo.codigo == codigoDesbloqueo) return frase(VentanaLlavero::desbloqueo, accion);
    if (fallo.codigo == codigoCreacion) return frase(VentanaLlavero::creacion, accion);
    return std::nullopt;
}

}  // namespace sorvenia
