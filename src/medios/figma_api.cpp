/*
 * Talks to Figma's web API for the media code. destinos picks the hosts, and pedir sends JSON
 * requests that carry the token. descargable decides which addresses descargar may fetch.
 * descargar runs a small pool of threads in the background and returns the bytes that arrived,
 * keyed by the caller's names.
 */
#include "medios/figma_api.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "plataforma/http.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/preferencias.h"

namespace sorvenia::Figma {
namespace {

// Downloads at once: enough to hide each one's latency, few enough not to
// look like a flood to the download host.
constexpr std::size_t simultaneas = 6;

}  // namespace

Destinos destinos() {
    Destinos d;
    // Only the test build may send the token anywhere but to Figma.
    if (auto api = ModoPrueba::hostServicio("figma")) d.api = std::move(*api);
    if (auto imagenes = ModoPrueba::hostServicio("figmaImagenes")) d.imagenes = std::move(*imagenes);
    return d;
}

// The result is leerRespuesta applied to the status and body, or the transport failure passed back
// as it came. The token travels only in a header to destinos.api.
Tarea<Resultado<nlohmann::json>> pedir(std::string ruta, std::string token, Destinos destinos) {
    PeticionHTTP peticion;
    peticion.url = destinos.api + ruta;
    peticion.cabeceras = {{"X-Figma-Token", std::move(token)}, {"Accept", "application/json"}};
    peticion.tiempoLimite = destinos.tiempo;
    // A redirect would carry the token to another host: never followed.
    peticion.seguirRedirecciones = false;
    const auto respuesta = co_await pedirAsync(std::move(peticion));
    if (!respuesta) co_return respuesta.fallo();
    co_return leerRespuesta(respuesta->status, respuesta->cuerpo);
}

// Any https address passes. A test image host passes only with a slash after it, so a host whose
// name merely begins with the configured one is not matched.
bool descargable(std::string_view url, const Destinos& destinos) {
    if (url.starts_with("https://")) return true;
    return !destinos.imagenes.empty() && url.starts_with(destinos.imagenes + "/");
}

Tarea<std::map<std::string, std::string>> descargar(std::vector<std::pair<std::string, std::string>> pares,
                                                    std::size_t limite, Destinos destinos) {
    // Addresses that fail descargable are dropped before any thread starts, so their keys are
    // simply absent from the result.
    std::erase_if(pares, [&](const auto& par) { return !descargable(par.second, destinos); });
    co_return co_await enSegundoPlano(
        [pares = std::move(pares), limite, tiempo = destinos.tiempo](std::stop_token parar) {
            std::map<std::string, std::string> bytes;
            std::mutex mutex;
            std::atomic<std::size_t> siguiente{0};
            // Each worker claims the next index from the shared atomic counter until the list runs
            // out or a stop is requested. Failed and non-2xx downloads are skipped. Only the map
            // write takes the mutex, and when two pairs share a key, the one written last wins.
            auto trabajar = [&] {
                for (std::size_t i = siguiente++; i < pares.size() && !parar.stop_requested(); i = siguiente++) {
                    PeticionHTTP peticion;
                    peticion.url = pares[i].second;
                    peticion.tiempoLimite = tiempo;
                    // These requests carry no token, so following redirects exposes none.
                    peticion.seguirRedirecciones = true;
                    peticion.limiteBytes = limite;
                    auto respuesta = sorvenia::pedir(peticion, parar);
                    if (!respuesta || respuesta->status < 200 || respuesta->status > 299) continue;
                    const std::lock_guard bloqueo(mutex);
                    bytes[pares[i].first] = std::move(respuesta->cuerpo);
                }
            };
            std::vector<std::jthread> hilos;
            for (std::size_t n = 0; n < std::min(simultaneas, pares.size()); ++n) hilos.emplace_back(trabajar);
            // The jthreads must be joined here, before bytes is returned, because every worker
            // writes into it by reference.
            hilos.clear();  // joins
            return bytes;
        });
}

}  // namespace sorvenia::Figma
