/*
 * Messages from the page reach recibir and go to the handler registered for their tipo. Calls to
 * the page are built as scripts and evaluated in whatever view web() returns. Links pass
 * Navegador's check before the browser gets them. crearVista builds and wires a view, and cargar
 * loads the page from the editor resources folder.
 */
#include "plataforma/gui/pagina_nativa.h"

#include <glib.h>

#include <memory>

#include "comun/lectura_mensajes.h"
#include "plataforma/gui/canal_pruebas.h"
#include "plataforma/gui/llamada_js.h"
#include "plataforma/gui/portapapeles.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/navegador.h"
#include "plataforma/recursos.h"

namespace sorvenia {

PaginaNativa::PaginaNativa(DescripcionPagina descripcion) : descripcion_(std::move(descripcion)) {
    // The page names no link: what it copies is what native code could not
    // open, never a text the page chose.
    manejar("copiarEnlace", [this](const Json&) {
        if (enlaceSinAbrir_) copiarAlPortapapeles(*enlaceSinAbrir_);
    });
}

bool PaginaNativa::abrirEnlace(const std::string& url) {
    // A rejected link is never opened. The page is told why only when there is a view and the call
    // can be written.
    if (const auto rechazo = Navegador::enlaceRechazado(url)) {
        if (WebVista* vista = web())
            if (const auto texto = llamadaPagina("sorveniaEnlaces", "rechazado", *rechazo)) vista->evaluar(*texto);
        return false;
    }
    return abrirAceptado(url);
}

bool PaginaNativa::abrirContacto(Contacto tipo, const std::string& texto) {
    if (texto.empty()) return false;
    // Everything except unreserved characters and these sub-delimiters is escaped, including '@',
    // ':', '?', '#' and non-ASCII bytes: "x?y" gives "x%3Fy".
    const std::unique_ptr<char, decltype(&g_free)> codificado(g_uri_escape_string(texto.c_str(), "!$&'()*+,;=", FALSE),
                                                              &g_free);
    if (codificado == nullptr) return false;
    return abrirAceptado((tipo == Contacto::correo ? "mailto:" : "tel:") + std::string(codificado.get()));
}

bool PaginaNativa::abrirAceptado(const std::string& url) {
    if (Navegador::abrir(url)) return true;
    // Stored before the view check, so copiarEnlace can copy it even when no view was there to be
    // told.
    enlaceSinAbrir_ = url;
    WebVista* vista = web();
    if (vista == nullptr) return false;
    if (const auto texto = llamadaPagina("sorveniaEnlaces", "sinAbrir", url)) vista->evaluar(*texto);
    return false;
}

void PaginaNativa::manejar(std::string tipo, Manejador manejador) {
    manejadores_.insert_or_assign(std::move(tipo), std::move(manejador));
}

void PaginaNativa::recibir(const Json& mensaje) {
    if (!mensaje.is_object()) return;
    const auto tipo = Mensaje::texto(mensaje, "tipo");
    if (!tipo) return;
    if (const auto m = manejadores_.find(*tipo); m != manejadores_.end()) m->second(mensaje);
}

std::optional<std::string> PaginaNativa::textoLlamada(const std::string& funcion, const Json& argumento) const {
    // Targets window.<nombre>, the same name the view's handler uses. When the argument cannot be
    // written, nothing is returned, and js then evaluates nothing.
    return llamadaPagina(descripcion_.nombre, funcion, argumento);
}

void PaginaNativa::js(const std::string& funcion, const Json& argumento) const {
    WebVista* vista = web();
    if (vista == nullptr) return;
    if (const auto texto = textoLlamada(funcion, argumento)) vista->evaluar(*texto);
}

std::unique_ptr<WebVista> PaginaNativa::crearVista(const DescripcionPagina& d, std::weak_ptr<PaginaNativa> modelo) {
    OpcionesWebVista opciones;
    opciones.inspeccionable = d.inspeccionable;
    opciones.sesion = d.sesion;
    opciones.textoCaida = d.textoCaida;
    auto vista = std::make_unique<WebVista>(d.nombre, opciones);
    // The weak pointer keeps the view from holding the model alive. lock() keeps the model alive
    // for the whole of recibir.
    vista->alMensaje([debil = std::move(modelo)](const Json& mensaje) {
        if (const auto m = debil.lock()) m->recibir(mensaje);
    });
    CanalPruebas::registrar(d.canal.empty() ? d.nombre : d.canal, vista->vistaWeb());
    if (d.transparente) {
        // All-zero RGBA lets the window's backdrop show wherever the page draws nothing.
        const GdkRGBA transparente{0.0F, 0.0F, 0.0F, 0.0F};
        webkit_web_view_set_background_color(vista->vistaWeb(), &transparente);
    }
    gtk_widget_set_hexpand(vista->widget(), TRUE);
    gtk_widget_set_vexpand(vista->widget(), TRUE);
    return vista;
}

std::unique_ptr<WebVista> PaginaNativa::crearVista(const std::shared_ptr<PaginaNativa>& modelo) {
    return crearVista(modelo->descripcion(), modelo);
}

void PaginaNativa::cargar(WebVista& vista, const DescripcionPagina& descripcion) {
    // The whole editor folder is the readable root. Without it, nothing is loaded.
    if (const auto editor = Recursos::ruta("editor")) vista.cargarPagina(*editor / descripcion.archivo, *editor);
}

}  // namespace sorvenia
