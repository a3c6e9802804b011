/*
 * Both functions take GIO's list of every installed application and free the list, with each
 * reference in it, before returning. buscar returns the first id that `acepta` accepts. abrirCon
 * launches the entry whose id matches exactly, handing it the one file.
 */
#include "plataforma/aplicaciones_escritorio.h"

#include <gio/gio.h>

#include "plataforma/objeto_g.h"

namespace sorvenia::AplicacionesEscritorio {

std::optional<std::string> buscar(const std::function<bool(const std::string& id)>& acepta) {
    GList* todas = g_app_info_get_all();
    std::optional<std::string> hallada;
    // `!hallada` ends the walk at the first match, so `acepta` is never asked about later entries.
    for (GList* l = todas; l != nullptr && !hallada; l = l->next) {
        const char* id = g_app_info_get_id(G_APP_INFO(l->data));
        if (id != nullptr && acepta(id)) hallada = id;
    }
    g_list_free_full(todas, g_object_unref);
    return hallada;
}

bool abrirCon(const std::string& id, const std::filesystem::path& ruta) {
    GList* todas = g_app_info_get_all();
    bool abierta = false;
    for (GList* l = todas; l != nullptr; l = l->next) {
        GAppInfo* info = G_APP_INFO(l->data);
        const char* propio = g_app_info_get_id(info);
        if (propio == nullptr || id != propio) continue;
        GFile* fichero = g_file_new_for_path(ruta.c_str());
        // A one-element GList on the stack is enough for a single file; the GFile it holds is
        // released right after the launch.
        GList ficheros{fichero, nullptr, nullptr};
        GError* crudo = nullptr;
        abierta = g_app_info_launch(info, &ficheros, nullptr, &crudo) != FALSE;
        const ErrorG error(crudo);
        g_object_unref(fichero);
        break;
    }
    g_list_free_full(todas, g_object_unref);
    return abierta;
}

}  // namespace sorvenia::AplicacionesEscritorio
