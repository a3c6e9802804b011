/*
 * Builds WebKit content-filter rules that block https requests to local and private hosts, and
 * compiles them into a filter store in the cache folder. There are two kinds of filter, one for
 * every request and one for child frames only, and each has its own state. The first
 * cerrarRedPrivada call for a kind starts the compile, and later calls queue their content
 * manager. alCompilar then adds the finished filter to every manager in the queue.
 */
#include "plataforma/gui/red_privada.h"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <vector>

#include "plataforma/carpetas.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

// Content filter expressions have no alternation: one expression per host
// form. Each one starts right after the scheme, past any user name.
constexpr std::array hosts = {
    "localhost\\.?[:/]",
    "[^/]*\\.localhost\\.?[:/]",
    "127\\.[0-9]+\\.[0-9]+\\.[0-9]+[:/]",
    "0\\.0\\.0\\.0[:/]",
    "10\\.[0-9]+\\.[0-9]+\\.[0-9]+[:/]",
    "172\\.1[6-9]\\.[0-9]+\\.[0-9]+[:/]",
    "172\\.2[0-9]\\.[0-9]+\\.[0-9]+[:/]",
    "172\\.3[01]\\.[0-9]+\\.[0-9]+[:/]",
    "192\\.168\\.[0-9]+\\.[0-9]+[:/]",
    "169\\.254\\.[0-9]+\\.[0-9]+[:/]",
    // "::", "::1", "::ffff:a.b.c.d" and the old "::a.b.c.d" all begin so.
    "\\[::",
    "\\[f[cd][0-9a-f][0-9a-f]:",
    "\\[fe[89ab][0-9a-f]:",
};

struct Filtro {
    void operator()(WebKitUserContentFilter* f) const { webkit_user_content_filter_unref(f); }
};

struct Estado {
    std::unique_ptr<WebKitUserContentFilter, Filtro> filtro;
    std::vector<Ref<WebKitUserContentManager>> esperando;
    bool compilando = false;
};

Estado& estado(bool soloMarcosInternos) {
    // Index 1 holds the child-frame-only filter, and index 0 the one for every request.
    static std::array<Estado, 2> estados;
    return estados[soloMarcosInternos ? 1 : 0];
}

WebKitUserContentFilterStore* almacen() {
    // Created on first use and kept for the whole process.
    static WebKitUserContentFilterStore* const a =
        webkit_user_content_filter_store_new((Carpetas::cache() / "filtros").c_str());
    return a;
}

template <bool soloMarcosInternos>
void alCompilar(GObject* origen, GAsyncResult* resultado, gpointer) {
    Estado& e = estado(soloMarcosInternos);
    // Cleared first, and filtro stays null after a failure, so the next cerrarRedPrivada starts a
    // fresh compile.
    e.compilando = false;
    GError* crudo = nullptr;
    e.filtro.reset(
        webkit_user_content_filter_store_save_finish(comoG<WebKitUserContentFilterStore>(origen), resultado, &crudo));
    const ErrorG error(crudo);
    if (error) g_warning("No se ha podido preparar el filtro de direcciones privadas: %s", error->message);
    // Managers queued during the compile get the filter. After a failure they are dropped without
    // one.
    if (e.filtro)
        for (const auto& gestor : e.esperando) webkit_user_content_manager_add_filter(gestor.get(), e.filtro.get());
    e.esperando.clear();
}

}  // namespace

std::string reglasRedPrivada(bool soloMarcosInternos) {
    nlohmann::json reglas = nlohmann::json::array();
    for (const char* host : hosts) {
        nlohmann::json disparo = {{"url-filter", std::string("^https://([^/]*@)?") + host}};
        // The child-frame load context limits the rule to loads made from frames inside the page.
        if (soloMarcosInternos) disparo["load-context"] = {"child-frame"};
        reglas.push_back({{"trigger", disparo}, {"action", {{"type", "block"}}}});
    }
    return reglas.dump();
}

void cerrarRedPrivada(WebKitUserContentManager* gestor, bool soloMarcosInternos) {
    Estado& e = estado(soloMarcosInternos);
    if (e.filtro) {
        webkit_user_content_manager_add_filter(gestor, e.filtro.get());
        return;
    }
    // A reference is held so the manager outlives the compile it is waiting for.
    e.esperando.push_back(Ref<WebKitUserContentManager>::compartir(gestor));
    // A compile already running will serve this manager too, so only one runs per kind at a time.
    if (e.compilando) return;
    e.compilando = true;
    const std::string reglas = reglasRedPrivada(soloMarcosInternos);
    GBytes* fuente = g_bytes_new(reglas.data(), reglas.size());
    webkit_user_content_filter_store_save(almacen(), soloMarcosInternos ? "red-privada-marcos" : "red-privada", fuente,
                                          nullptr, soloMarcosInternos ? &alCompilar<true> : &alCompilar<false>,
                                          nullptr);
    g_bytes_unref(fuente);
}

}  // namespace sorvenia
