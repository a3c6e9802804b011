/*
 * Keeps one fixed record per keyed service, holding its wire name, display name, key page and
 * live-check request. Uses that record to store keys in the keychain under "servicio:<name>"
 * accounts and to test keys against the provider. `guardarComprobando` ties these steps together.
 * It checks the key first, stores it unless the provider rejected it, then records in the
 * preferences whether a check actually succeeded. `comprobada` is therefore true only when a key
 * is stored and that flag is set.
 */
#include "integraciones/servicio_clave.h"

#include <utility>

#include "cuenta/llavero.h"
#include "integraciones/texto_integraciones.h"
#include "plataforma/ajustes.h"
#include "plataforma/http.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/preferencias.h"

namespace sorvenia::Servicios {
namespace {

// The header value is `prefijo` followed by the key, so Unsplash sends "Client-ID <key>" and
// OpenAI sends "Bearer <key>".
struct Ficha {
    std::string_view texto;
    std::string_view nombre;
    std::string_view pagina;  // where the customer makes a key
    std::string_view api;     // the check's host; empty: no live check
    std::string_view ruta;    // the check's path and query
    std::string_view cabecera;
    std::string_view prefijo;  // put before the key in the header
};

const Ficha& ficha(ServicioClave s) {
    static const std::array<Ficha, 7> fichas = {{
        {"gemini", "Gemini (Google)", "https://aistudio.google.com/apikey", "https://generativelanguage.googleapis.com",
         "/v1beta/models?pageSize=1", "x-goog-api-key", ""},
        {"fal", "fal.ai", "https://fal.ai/dashboard/keys", "", "", "", ""},
        {"openai", "OpenAI", "https://platform.openai.com/api-keys", "https://api.openai.com", "/v1/models",
         "Authorization", "Bearer "},
        {"higgsfield", "Higgsfield", "https://higgsfield.ai/", "", "", "", ""},
        {"elevenlabs", "ElevenLabs", "https://elevenlabs.io/app/settings/api-keys", "https://api.elevenlabs.io",
         "/v1/models", "xi-api-key", ""},
        {"pexels", "Pexels", "https://www.pexels.com/api/new/", "https://api.pexels.com",
         "/v1/search?query=pan&per_page=1", "Authorization", ""},
        {"unsplash", "Unsplash", "https://unsplash.com/oauth/applications", "https://api.unsplash.com",
         "/photos?per_page=1", "Authorization", "Client-ID "},
    }};
    // The array is indexed by the enum's underlying value, so its entries must follow the order of
    // ServicioClave. at() throws on any value past the seventh.
    return fichas.at(static_cast<std::size_t>(s));
}

// A per-service boolean preference keyed by the service's wire name, such as "openai".
Ajuste<bool> comprobacion(ServicioClave s) { return Ajustes::claveComprobada.de(texto(s)); }

}  // namespace

std::string_view texto(ServicioClave s) { return ficha(s).texto; }

// A linear search over the wire names; an unknown text gives nullopt.
std::optional<ServicioClave> desde(std::string_view t) {
    for (const auto s : todosLosServicios)
        if (ficha(s).texto == t) return s;
    return std::nullopt;
}

std::string_view nombre(ServicioClave s) { return ficha(s).nombre; }
std::string dondeSacarla(ServicioClave s) { return std::string(ficha(s).pagina); }
// The keychain account name, such as "servicio:fal".
std::string cuenta(ServicioClave s) { return "servicio:" + std::string(texto(s)); }

// Only the host can be overridden; `comprobar` still appends the path and query from the record.
std::string baseAPI(ServicioClave s) {
    // Only the test build may send a key anywhere but to its provider.
    if (auto host = ModoPrueba::hostServicio(texto(s))) return std::move(*host);
    return std::string(ficha(s).api);
}

std::optional<std::string> valor(ServicioClave s) {
    auto v = Llavero::leer(cuenta(s));
    // An empty stored value counts as no key, so it never marks a service as connected.
    if (!v || v->empty()) return std::nullopt;
    return v;
}

bool comprobada(ServicioClave s) { return valor(s) && Preferencias::estandar().leer(comprobacion(s)); }

bool guardar(ServicioClave s, std::string_view clave) {
    const std::string limpia = TextoIntegraciones::recortar(clave);
    // A value that is empty after trimming deletes the entry and reports success whatever the
    // deletion does.
    if (limpia.empty()) {
        Llavero::borrar(cuenta(s));
        return true;
    }
    return Llavero::guardar(limpia, cuenta(s));
}

Tarea<std::optional<bool>> comprobar(ServicioClave s, std::string clave) {
    const std::string limpia = TextoIntegraciones::recortar(clave);
    const Ficha& f = ficha(s);
    // nullopt means "could not tell". That covers an empty key, a service with no check endpoint
    // (fal, higgsfield) and a request that got no response. Otherwise `juzgar` decides from the
    // status and body.
    if (limpia.empty() || f.api.empty()) co_return std::nullopt;
    PeticionHTTP peticion;
    peticion.url = baseAPI(s) + std::string(f.ruta);
    peticion.cabeceras = {{std::string(f.cabecera), std::string(f.prefijo) + limpia}};
    // Both time limits are 10 seconds and the body is capped at 1 MiB.
    peticion.tiempoLimite = 10;
    peticion.tiempoTotal = 10;
    peticion.limiteBytes = 1024u * 1024u;
    const auto respuesta = co_await pedirAsync(std::move(peticion));
    if (!respuesta) co_return std::nullopt;
    co_return juzgar(s, respuesta->status, respuesta->cuerpo);
}

Tarea<Guardado> guardarComprobando(ServicioClave s, std::string clave) {
    const std::string limpia = TextoIntegraciones::recortar(clave);
    const std::string visible(nombre(s));
    if (limpia.empty()) {
        // An empty field for a service that had no key removes nothing: the
        // user is told to paste one, not that something was disconnected.
        const bool habia = co_await enSegundoPlano([s] {
            // Noting whether a key existed and deleting it happen in the same background task, so
            // the message matches what was removed.
            const bool tenia = valor(s).has_value();
            guardar(s, "");
            return tenia;
        });
        // The checked flag is cleared even when there was no key to remove.
        Preferencias::estandar().quitar(comprobacion(s));
        if (!habia) co_return Guardado{"No hay ninguna clave de " + visible + " que quitar. Pega una para guardarla.", true};
        co_return Guardado{visible + " desconectado", true};
    }
    const auto resultado = co_await comprobar(s, limpia);
    // Only an explicit rejection stops the save; an unchecked result (nullopt) falls through and
    // is stored.
    if (resultado == false)
        co_return Guardado{
            visible + " no acepta esa clave. Cópiala otra vez de su web (sin espacios) y vuelve a pegarla.", false};
    // Without a keychain nothing is stored, not even the checked flag.
    const bool guardada = co_await enSegundoPlano([s, limpia] { return guardar(s, limpia); });
    if (!guardada) co_return Guardado{std::string(sinLlavero), false};
    // At this point `resultado` is either true or nullopt, so the flag is true only after a
    // successful check. A fal key, for example, is stored with the flag false and the "se
    // comprobará" message.
    Preferencias::estandar().fijar(comprobacion(s), resultado.has_value());
    if (resultado) co_return Guardado{visible + " conectado: la clave funciona", true};
    co_return Guardado{"Clave de " + visible + " guardada (se comprobará la primera vez que se use)", true};
}

}  // namespace sorvenia::Servicios
