#include "app/canal_pruebas/captura_canal.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/canal_pruebas/archivos_canal.h"
#include "app/canal_pruebas/orden_canal.h"
#include "app/canal_pruebas/registro_webs.h"
#include "app/canal_pruebas/ventana_canal.h"
#include "plataforma/gui/codificar_imagen.h"
#include "plataforma/gui/pintura_widget.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::CanalPruebas {
namespace {

bool guardarPng(GdkTexture* textura) {
    if (textura == nullptr) return false;
    const auto png = codificarTextura(textura, FormatoImagen::png);
    if (!png) return false;
    escribirAtomico(enCarpeta("captura.png"),
                    std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    return true;
}

// The window holding a registered web view, with its native bars too.
GtkWindow* ventanaDeWeb(const std::string& nombre) {
    const auto web = webRegistrada(nombre);
    if (!web) return nullptr;
    GtkRoot* raiz = gtk_widget_get_root(comoG<GtkWidget>(web.get()));
    return raiz != nullptr && GTK_IS_WINDOW(raiz) ? comoG<GtkWindow>(raiz) : nullptr;
}

// "ventana": the main window; "ventana:<web>": the window that holds that
// web view (the store window, say); "ventana#<n>": the n-th shown window.
GtkWindow* ventanaPedidaEn(std::string_view pedida) {
    if (pedida == "ventana") return ventanaPrincipal();
    if (pedida.starts_with("ventana:")) return ventanaDeWeb(std::string(pedida.substr(8)));
    const auto numero = ventanaPedida(pedida);
    if (!numero) return nullptr;
    const std::vector<GtkWindow*> ventanas = ventanasMostradas();
    const auto indice = static_cast<std::size_t>(*numero);
    return indice < ventanas.size() ? ventanas[indice] : nullptr;
}

// False when the window has nothing painted to give yet (between two pages,
// say): the request then waits for the next tick instead of being dropped.
bool capturarVentana(GtkWindow* ventana) {
    if (ventana == nullptr) return false;
    return guardarPng(texturaDe(gtk_window_get_child(ventana)).get());
}

// A view's snapshot is asked for at most once at a time; its request stays
// in the folder until the picture is written.
bool instantaneaEnCurso = false;

// A view that is not shown yet (between two pages, say) has nothing to give:
// the request waits for the next tick instead of being dropped.
bool mostrada(WebKitWebView* web) {
    GtkWidget* widget = comoG<GtkWidget>(web);
    return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0;
}

// A snapshot that failed (the page was being replaced, say) leaves the
// request for the next tick, which asks again.
void alInstantanea(GObject* fuente, GAsyncResult* resultado, gpointer) {
    instantaneaEnCurso = false;
    GError* crudo = nullptr;
    const auto textura = Ref<GdkTexture>::adoptar(
        webkit_web_view_get_snapshot_finish(comoG<WebKitWebView>(fuente), resultado, &crudo));
    const ErrorG error(crudo);
    if (!textura) return;
    // The request goes first: the harness takes a picture with no request
    // left as the answer to its own.
    borrar(enCarpeta("captura.pedir"));
    guardarPng(textura.get());
}

}  // namespace

Captura mirarCaptura() {
    if (instantaneaEnCurso) return Captura::web;
    const auto archivo = enCarpeta("captura.pedir");
    const auto peticion = leerPeticion(archivo);
    if (!peticion) return Captura::ninguna;
    borrar(enCarpeta("captura.png"));
    const std::string_view pedida = recortarPeticion(*peticion);
    if (pedida == "ventana" || pedida.starts_with("ventana:") || pedida.starts_with("ventana#")) {
        if (!capturarVentana(ventanaPedidaEn(pedida))) return Captura::ninguna;
        borrar(archivo);
        return Captura::ventana;
    }
    // A name with no view (never registered, or its view is gone) is taken
    // and gets no picture.
    const auto web = webRegistrada(destinoCaptura(*peticion));
    if (!web) {
        borrar(archivo);
        return Captura::web;
    }
    if (!mostrada(web.get())) return Captura::ninguna;
    instantaneaEnCurso = true;
    webkit_web_view_get_snapshot(web.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &alInstantanea, nullptr);
    return Captura::web;
}

}  // namespace sorvenia::CanalPruebas
