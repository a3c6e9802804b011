#include "plataforma/secretos.h"

#include <glib.h>
#include <libsecret/secret.h>

#include <memory>
#include <string_view>

#include "plataforma/motivo_llavero.h"
#include "plataforma/objeto_g.h"
#include "plataforma/servicio_llavero.h"
#include "plataforma/tarea.h"

namespace sorvenia {
namespace {

const SecretSchema& esquema() {
    static const SecretSchema s = {
        "es.sorvenia.tarvel.Secreto",
        SECRET_SCHEMA_NONE,
        {{"servicio", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"cuenta", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return s;
}

// Reads match by the two attributes alone: a locked gnome-keyring collection
// can be searched by its items' attributes but not by their schema name, so
// a search that named the schema would find nothing there, and nothing would
// ask for the unlock. Items are still stored under the schema's name.
const SecretSchema& esquemaBusqueda() {
    static const SecretSchema s = {
        "es.sorvenia.tarvel.Secreto",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"servicio", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"cuenta", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return s;
}

struct LiberarTabla {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Atributos = std::unique_ptr<GHashTable, LiberarTabla>;

// The attributes point into the caller's strings, which outlive the call.
Atributos atributos(const std::string& servicio, const std::string& cuenta) {
    Atributos tabla(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(tabla.get(), const_cast<char*>("servicio"), const_cast<char*>(servicio.c_str()));
    g_hash_table_insert(tabla.get(), const_cast<char*>("cuenta"), const_cast<char*>(cuenta.c_str()));
    return tabla;
}

Fallo falloLlavero(std::string motivo) {
    while (!motivo.empty() && (motivo.back() == '.' || motivo.back() == ' ')) motivo.pop_back();
    return {"No se pudo usar el llavero del sistema: " + motivo + ".", "llavero"};
}

Fallo falloDe(const GError& error) {
    // No call is given a cancellable of ours: a cancelled one is the
    // keyring's password window, closed by the user.
    if (g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return falloCancelado(VentanaLlavero::desbloqueo);
    return falloLlavero(motivoDelLlavero(&error));
}

// Whether `*error` is `codigo` of `dominio`; if so it is cleared, since the
// caller answers it itself.
bool tomarError(GError** error, GQuark dominio, int codigo) {
    if (!g_error_matches(*error, dominio, codigo)) return false;
    g_clear_error(error);
    return true;
}

// Runs `intento`, which gives its result or leaves a GError. A keyring
// daemon that was restarted since the last call, or that went away during
// this one, gets one more try on a fresh connection: the operations are
// reads, or writes that replace, so a second run does the same thing.
template <class Intento>
auto conServicioVivo(Intento intento) -> decltype(intento(std::declval<GError**>())) {
    renovarSiCambioElServicio();
    for (int vez = 0;; ++vez) {
        GError* crudo = nullptr;
        auto resultado = intento(&crudo);
        const ErrorG error(crudo);
        if (!error) return resultado;
        if (vez > 0 || !servicioPerdido(error.get())) return falloDe(*error);
        olvidarServicio();
    }
}

// D-Bus carries only valid UTF-8, and a NUL would cut the text short.
bool textoValido(std::string_view texto) {
    return g_utf8_validate_len(texto.data(), static_cast<gsize>(texto.size()), nullptr) != FALSE;
}

// Why the call must not go ahead, if it must not.
std::optional<Fallo> impedimento(std::initializer_list<std::string_view> textos) {
    if (esHiloPrincipal())
        return Fallo{"No se puede usar el llavero del sistema desde el hilo principal.", "hilo"};
    for (const auto texto : textos)
        if (!textoValido(texto)) return falloLlavero("el texto no es UTF-8 válido o contiene un carácter nulo");
    return std::nullopt;
}

std::string etiqueta(const std::string& servicio, const std::string& cuenta) {
    return "Sorvenia Code: " + servicio + " (" + cuenta + ")";
}

struct LiberarValor {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct LiberarLista {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

// The secret of the first item that matches. The search asks the Secret
// Service to unlock the collections that hold a match (it shows its own
// prompt for the keyring's password): a keyring that is locked at start-up,
// after a login that did not unlock it, still has the key, and only the
// user's refusal keeps it closed. An item that stays locked is a failure,
// never "no secret", so that a closed keyring does not look like a signed-out
// user.
Resultado<std::optional<std::string>> buscarConDesbloqueo(GHashTable* atributos, GError** error) {
    const auto opciones = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    const std::unique_ptr<GList, LiberarLista> encontrados(
        secret_password_searchv_sync(&esquemaBusqueda(), atributos, opciones, nullptr, error));
    if (*error != nullptr || !encontrados) return std::optional<std::string>();
    auto* elemento = comoG<SecretRetrievable>(encontrados->data);
    const std::unique_ptr<SecretValue, LiberarValor> valor(
        secret_retrievable_retrieve_secret_sync(elemento, nullptr, error));
    // Still locked after the search asked for the unlock: the user closed
    // its password window.
    if (tomarError(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) || (!valor && *error == nullptr))
        return falloCancelado(VentanaLlavero::desbloqueo);
    if (*error != nullptr) return std::optional<std::string>();
    gsize largo = 0;
    const gchar* datos = secret_value_get(valor.get(), &largo);
    return std::optional<std::string>(std::string(datos, largo));
}

// Asks the Secret Service to unlock the default keyring, which shows its
// window for the password. False when it stays locked (the window was
// closed) or the call failed (`*error` then says why).
bool desbloquearPorOmision(GError** error) {
    const auto servicio = Ref<SecretService>::adoptar(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error));
    if (!servicio) return false;
    const auto coleccion = Ref<SecretCollection>::adoptar(secret_collection_for_alias_sync(
        servicio.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error));
    if (!coleccion) return false;
    GList lista = {coleccion.get(), nullptr, nullptr};
    GList* desbloqueados = nullptr;
    const gint cuantos = secret_service_unlock_sync(servicio.get(), &lista, nullptr, &desbloqueados, error);
    g_list_free_full(desbloqueados, g_object_unref);
    return cuantos > 0;
}

// Runs `guardar` (one store into the default keyring). A locked keyring
// does not ask for its password on a write, so it is asked to unlock and the
// store runs again. An error left in `*error` is for the caller to answer.
template <class Guardar>
Hecho guardarDesbloqueando(const Guardar& guardar, GError** error) {
    bool guardado = guardar(error);
    if (tomarError(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        if (!desbloquearPorOmision(error)) {
            if (*error != nullptr) return hecho();
            return falloCancelado(VentanaLlavero::desbloqueo);
        }
        guardado = guardar(error);
    }
    // The default keyring names a collection that is not there: the user
    // closed the window that asked for the new keyring's password.
    if (tomarError(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        tomarError(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
        return falloCancelado(VentanaLlavero::creacion);
    if (!guardado && *error == nullptr) return falloLlavero("no ha aceptado el secreto");
    return hecho();
}

}  // namespace

Resultado<std::optional<std::string>> leerSecreto(const std::string& servicio, const std::string& cuenta) {
    if (auto f = impedimento({servicio, cuenta})) return *f;
    const auto tabla = atributos(servicio, cuenta);
    return conServicioVivo([&](GError** error) { return buscarConDesbloqueo(tabla.get(), error); });
}

Hecho guardarSecreto(const std::string& servicio, const std::string& cuenta, const std::string& valor) {
    if (auto f = impedimento({servicio, cuenta, valor})) return *f;
    const auto tabla = atributos(servicio, cuenta);
    const std::string nombre = etiqueta(servicio, cuenta);
    // One call: the Secret Service replaces the item with the same
    // attributes, so a refused write leaves the earlier secret in place.
    const auto guardar = [&](GError** error) {
        return secret_password_storev_sync(&esquema(), tabla.get(), SECRET_COLLECTION_DEFAULT, nombre.c_str(),
                                           valor.c_str(), nullptr, error) != FALSE;
    };
    return conServicioVivo([&](GError** error) { return guardarDesbloqueando(guardar, error); });
}

Hecho borrarSecreto(const std::string& servicio, const std::string& cuenta) {
    if (auto f = impedimento({servicio, cuenta})) return *f;
    const auto tabla = atributos(servicio, cuenta);
    // False without an error means there was nothing to delete.
    return conServicioVivo([&](GError** error) {
        secret_password_clearv_sync(&esquema(), tabla.get(), nullptr, error);
        return hecho();
    });
}

}  // namespace sorvenia
