/*
 * Answers "vistas.pedir" with a snapshot of the registered views and the shown windows. The
 * request file is removed first. The shown windows are listed once, and that single list numbers
 * both the windows and each view's "ventana", so the two indices always agree. The result is
 * written whole to "vistas.json".
 */
#include "app/canal_pruebas/vistas_canal.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/canal_pruebas/archivos_canal.h"
#include "app/canal_pruebas/registro_webs.h"
#include "app/canal_pruebas/ventana_canal.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::CanalPruebas {
namespace {

using nlohmann::json;

// json cannot be built from a null char pointer, so a missing text becomes JSON null.
json textoOnulo(const char* texto) { return texto != nullptr ? json(texto) : json(); }

// The view's position in ventanas, or null when it has no root or its root is not a shown window.
// For example, a view inside the third shown window gives 2.
json numeroDeVentana(WebKitWebView* web, const std::vector<GtkWindow*>& ventanas) {
    GtkRoot* raiz = gtk_widget_get_root(comoG<GtkWidget>(web));
    const auto it = std::ranges::find(ventanas, comoG<GtkWindow>(raiz));
    return raiz != nullptr && it != ventanas.end() ? json(it - ventanas.begin()) : json();
}

json webs(const std::vector<GtkWindow*>& ventanas) {
    json lista = json::array();
    for (const std::string& nombre : websVivas()) {
        const auto web = webRegistrada(nombre);
        // A view may die between websVivas() and this lookup; it is then left out.
        if (!web) continue;
        lista.push_back({{"nombre", nombre},
                         {"direccion", textoOnulo(webkit_web_view_get_uri(web.get()))},
                         {"titulo", textoOnulo(webkit_web_view_get_title(web.get()))},
                         {"cargando", webkit_web_view_is_loading(web.get()) != FALSE},
                         {"ventana", numeroDeVentana(web.get(), ventanas)}});
    }
    return lista;
}

json listaVentanas(const std::vector<GtkWindow*>& ventanas) {
    json lista = json::array();
    for (std::size_t i = 0; i < ventanas.size(); ++i) {
        GtkWidget* widget = comoG<GtkWidget>(ventanas[i]);
        lista.push_back({{"numero", i},
                         {"titulo", textoOnulo(gtk_window_get_title(ventanas[i]))},
                         {"ancho", gtk_widget_get_width(widget)},
                         {"alto", gtk_widget_get_height(widget)}});
    }
    return lista;
}

}  // namespace

void mirarVistas() {
    const auto archivo = enCarpeta("vistas.pedir");
    if (!leerPeticion(archivo)) return;
    borrar(archivo);
    const std::vector<GtkWindow*> ventanas = ventanasMostradas();
    const json vistas = {{"webs", webs(ventanas)}, {"ventanas", listaVentanas(ventanas)}};
    // With the replace handler, invalid UTF-8 in a title or address becomes U+FFFD instead of
    // making dump() throw.
    escribirAtomico(enCarpeta("vistas.json"), vistas.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace sorvenia::CanalPruebas
