/*
 * Builds the environment variables for agent processes from the stored service keys, looks for an
 * executable npx, and turns a reading of both into the nine JSON cards. `releer` takes a reading
 * on a background task with the blocking `leer`, then stores it with `recordar` under a mutex.
 * `estadoActual` later builds the cards from `ultimaLectura` without touching the keychain. The
 * shared reading and its mutex are function-local statics, so they are created on first use and
 * the reading starts empty.
 */
#include "integraciones/integraciones.h"

#include <unistd.h>

#include <mutex>
#include <utility>

#include "plataforma/ajustes.h"
#include "plataforma/path_terminal.h"
#include "plataforma/preferencias.h"

namespace sorvenia::Integraciones {
namespace {

// Goes through access(2) with X_OK, so a missing file and a file without execute permission both
// give false.
bool ejecutable(const std::string& ruta) { return ::access(ruta.c_str(), X_OK) == 0; }

std::mutex& mutexLectura() {
    static std::mutex m;
    return m;
}

// Default-constructed until the first `recordar`: no service with a key and `nodo` false, so every
// card starts as "conectar".
Lectura& lecturaGuardada() {
    static Lectura l;
    return l;
}

struct Tarjeta {
    const char* id;
    const char* nombre;
    const char* para;
    const char* grupo;
    std::optional<ServicioClave> servicio;  // none: a video card
};

}  // namespace

Entorno entorno() {
    // Gemini's key is exported under two names, so one stored key sets both variables. A service
    // with no stored key adds no variable at all.
    const std::pair<ServicioClave, std::vector<const char*>> tabla[] = {
        {ServicioClave::fal, {"FAL_KEY"}},
        {ServicioClave::openai, {"OPENAI_API_KEY"}},
        {ServicioClave::gemini, {"GEMINI_API_KEY", "GOOGLE_API_KEY"}},
        {ServicioClave::elevenlabs, {"ELEVENLABS_API_KEY"}},
        {ServicioClave::higgsfield, {"HIGGSFIELD_API_KEY"}},
        {ServicioClave::pexels, {"PEXELS_API_KEY"}},
        {ServicioClave::unsplash, {"UNSPLASH_ACCESS_KEY"}},
    };
    Entorno e;
    for (const auto& [servicio, variables] : tabla)
        if (const auto clave = Servicios::valor(servicio))
            for (const char* variable : variables) e[variable] = *clave;
    return e;
}

bool nodo() {
    // The two fixed locations are tried first, so the terminal's search path is only read when
    // neither holds an executable npx.
    if (ejecutable("/opt/homebrew/bin/npx") || ejecutable("/usr/local/bin/npx")) return true;
    for (const auto& carpeta : carpetasDelPath(pathDeTerminal()))
        if (ejecutable(carpeta + "/npx")) return true;
    return false;
}

Lectura leer() {
    Lectura l;
    for (const auto s : todosLosServicios)
        if (Servicios::valor(s)) l.conClave.insert(s);
    l.nodo = nodo();
    return l;
}

nlohmann::json estado(const Lectura& lectura, bool videosIA) {
    static const Tarjeta tarjetas[] = {
        {"remotion", "Remotion", "Vídeos programados", "Vídeo", std::nullopt},
        {"hyperframes", "HyperFrames", "Vídeos desde HTML", "Vídeo", std::nullopt},
        {"higgsfield", "Higgsfield", "Vídeo con IA", "Vídeo", ServicioClave::higgsfield},
        {"elevenlabs", "ElevenLabs", "Voces en off", "Voz", ServicioClave::elevenlabs},
        {"gemini", "Nano Banana", "Imágenes con Gemini", "Imagen", ServicioClave::gemini},
        {"fal", "fal.ai", "Flux y Kontext", "Imagen", ServicioClave::fal},
        {"openai", "GPT-image", "Imágenes de OpenAI", "Imagen", ServicioClave::openai},
        {"pexels", "Pexels", "Fotos de stock", "Fotos", ServicioClave::pexels},
        {"unsplash", "Unsplash", "Fotos de stock", "Fotos", ServicioClave::unsplash},
    };
    auto lista = nlohmann::json::array();
    for (const auto& t : tarjetas) {
        // A card tied to a service is active when that service has a key. A video card needs both
        // the videosIA flag and npx; for example, with videosIA on but no npx, "remotion" shows
        // "conectar".
        const bool activo = t.servicio ? lectura.conClave.contains(*t.servicio) : (videosIA && lectura.nodo);
        lista.push_back({{"id", t.id},
                         {"nombre", t.nombre},
                         {"para", t.para},
                         {"grupo", t.grupo},
                         {"estado", activo ? "activo" : "conectar"},
                         {"accion", t.servicio ? "clave" : "video"},
                         {"logo", std::string("logos/") + t.id + ".png"}});
    }
    return lista;
}

Lectura ultimaLectura() {
    // The reading is copied out while the lock is held, so a concurrent `recordar` can never hand
    // back a half-written value.
    std::lock_guard bloqueo(mutexLectura());
    return lecturaGuardada();
}

void recordar(Lectura lectura) {
    std::lock_guard bloqueo(mutexLectura());
    lecturaGuardada() = std::move(lectura);
}

Tarea<Lectura> releer() {
    // `leer` blocks on the keychain and the npx search, so it runs in the background. Storing the
    // result before returning lets the next `estadoActual` see it.
    Lectura l = co_await enSegundoPlano([] { return leer(); });
    recordar(l);
    co_return l;
}

// The videosIA preference is read on every call, so a change to it shows up without taking a new
// reading.
nlohmann::json estadoActual() { return estado(ultimaLectura(), Preferencias::estandar().leer(Ajustes::videosIA)); }

}  // namespace sorvenia::Integraciones
