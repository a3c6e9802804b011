#include "plataforma/servicio_llavero.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <mutex>
#include <string>

#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

constexpr const char* nombreServicio = "org.freedesktop.secrets";

std::mutex& mutexDueno() {
    static std::mutex m;
    return m;
}

// The unique bus name of the daemon the cached connection was made with;
// empty while it is not known.
std::string& duenoConocido() {
    static std::string dueno;
    return dueno;
}

// Who owns the Secret Service's name on the session bus now; empty when
// nobody does or the bus cannot be asked.
std::string duenoActual() {
    GError* crudo = nullptr;
    const Ref<GDBusConnection> bus = Ref<GDBusConnection>::adoptar(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &crudo));
    ErrorG error(crudo);
    if (!bus) return {};
    GVariant* respuesta = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", nombreServicio), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &crudo);
    error.reset(crudo);
    if (respuesta == nullptr) return {};
    const gchar* dueno = nullptr;
    g_variant_get(respuesta, "(&s)", &dueno);
    std::string texto = dueno != nullptr ? dueno : "";
    g_variant_unref(respuesta);
    return texto;
}

}  // namespace

void renovarSiCambioElServicio() {
    const std::string actual = duenoActual();
    std::lock_guard bloqueo(mutexDueno());
    std::string& conocido = duenoConocido();
    // Nobody owning the name says nothing yet: the call that follows fails
    // or starts the service, and servicioPerdido() decides then.
    if (actual.empty()) return;
    if (!conocido.empty() && conocido != actual) secret_service_disconnect();
    conocido = actual;
}

bool servicioPerdido(const GError* error) {
    if (error == nullptr) return false;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_DISCONNECTED: return true;
            default: return false;
        }
    }
    if (error->domain == G_IO_ERROR)
        return error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_CONNECTION_CLOSED ||
               error->code == G_IO_ERROR_BROKEN_PIPE;
    return false;
}

void olvidarServicio() {
    std::lock_guard bloqueo(mutexDueno());
    secret_service_disconnect();
    duenoConocido().clear();
}

}  // namespace sorvenia
