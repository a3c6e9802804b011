/*
 * Shows the running app in a WebKit view laid over the editor page. colocar attaches the view to
 * the page's GtkOverlay at a rectangle the page gives and loads the app's address, and alUbicar
 * places it there on each allocation. The signal handlers keep the view to the app's origin:
 * navigations, responses and new windows go through decidirNavegacion or decidirVentana, to stay,
 * open outside or be dropped. The app's alerts, confirms and file choosers are answered with the
 * application's own dialogs in coroutines. Every handler gets `this` as data, so the destructor
 * disconnects them.
 */
#include "aplicaciones/gui/vista_app.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "plataforma/gui/alerta.h"
#include "plataforma/gui/canal_pruebas.h"
#include "plataforma/gui/elegir_rutas.h"
#include "plataforma/gui/enlace_sin_abrir.h"
#include "plataforma/gui/soltar_widget.h"

namespace sorvenia {
namespace {

std::optional<std::string> uriDe(WebKitURIRequest* peticion) {
    const char* uri = peticion != nullptr ? webkit_uri_request_get_uri(peticion) : nullptr;
    // An empty address counts as none, so the rules below get nullopt.
    if (uri == nullptr || *uri == '\0') return std::nullopt;
    return std::string(uri);
}

// Cancels the navigation and, when the rule says so, hands the address to
// the system.
void cumplir(WebKitPolicyDecision* decision, DestinoNavegacion destino, const std::optional<std::string>& url,
             GtkWidget* vista) {
    // Staying lets WebKit go on; anything else is stopped here, and only abrirFuera hands the
    // address on, while descartar drops it.
    if (destino == DestinoNavegacion::quedarse) {
        webkit_policy_decision_use(decision);
        return;
    }
    webkit_policy_decision_ignore(decision);
    if (destino == DestinoNavegacion::abrirFuera && url) (void)abrirOEnsenarEnlace(ventanaDe(vista), *url);
}

// The alert or confirm of the app, on the application's own alert.
Tarea<void> dialogo(Ref<WebKitWebView> web, WebKitScriptDialog* d) {
    // Only alerts and confirms arrive here (alDialogo filters). For a confirm, button 0
    // ("Aceptar") confirms, and an alert closed without a button counts as not confirmed.
    const bool confirmar = webkit_script_dialog_get_dialog_type(d) == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    const std::string texto = textoDialogo(webkit_script_dialog_get_message(d));
    std::vector<std::string> botones{"Aceptar"};
    if (confirmar) botones.emplace_back("Cancelar");
    const auto pulsado = co_await alerta(ventanaDe(comoG<GtkWidget>(web.get())), texto, "", std::move(botones));
    if (confirmar) webkit_script_dialog_confirm_set_confirmed(d, pulsado == std::optional<std::size_t>(0));
    // Closing answers the page's script; the reference taken in alDialogo is dropped only
    // afterwards, which keeps `d` alive across the co_await.
    webkit_script_dialog_close(d);
    webkit_script_dialog_unref(d);
}

Tarea<void> archivos(Ref<WebKitWebView> web, Ref<WebKitFileChooserRequest> peticion) {
    PeticionRutas p;
    p.modo = ModoEleccion::abrir;
    p.titulo = "Elegir archivos";
    p.boton = "Abrir";
    // Several files may be chosen only when the page's input allows it.
    p.varios = webkit_file_chooser_request_get_select_multiple(peticion.get()) != FALSE;
    const auto rutas = co_await elegirRutas(ventanaDe(comoG<GtkWidget>(web.get())), std::move(p));
    // The request is answered either way: cancelled when no paths come back, so it does not stay
    // pending.
    if (!rutas) {
        webkit_file_chooser_request_cancel(peticion.get());
        co_return;
    }
    // The strings stay in `textos` so the pointers in `lista` remain valid until select_files; the
    // list ends with nullptr as WebKit expects.
    std::vector<std::string> textos;
    for (const auto& r : *rutas) textos.push_back(r.string());
    std::vector<const char*> lista;
    for (const auto& t : textos) lista.push_back(t.c_str());
    lista.push_back(nullptr);
    webkit_file_chooser_request_select_files(peticion.get(), lista.data());
}

}  // namespace

// The view starts hidden until colocar receives a rectangle.
VistaApp::VistaApp() : web_(Ref<WebKitWebView>::adoptar(comoG<WebKitWebView>(webkit_web_view_new()))) {
    g_signal_connect(web_.get(), "decide-policy", G_CALLBACK(&VistaApp::alDecidir), this);
    g_signal_connect(web_.get(), "create", G_CALLBACK(&VistaApp::alCrear), this);
    g_signal_connect(web_.get(), "script-dialog", G_CALLBACK(&VistaApp::alDialogo), this);
    g_signal_connect(web_.get(), "run-file-chooser", G_CALLBACK(&VistaApp::alElegirArchivos), this);
    g_signal_connect(web_.get(), "load-changed", G_CALLBACK(&VistaApp::alCargar), this);
    gtk_widget_set_visible(widget(), FALSE);
    CanalPruebas::registrar("vistaApp", web_.get());
}

VistaApp::~VistaApp() {
    // Drops every handler on the web view that has this object as data; soltar does the same for
    // the overlay's get-child-position handler.
    g_signal_handlers_disconnect_by_data(web_.get(), this);
    soltar();
}

void VistaApp::soltar() {
    GtkWidget* padre = gtk_widget_get_parent(widget());
    // Only an overlay parent carries the get-child-position handler that colocar connects.
    if (padre != nullptr && GTK_IS_OVERLAY(padre)) g_signal_handlers_disconnect_by_data(padre, this);
    soltarDeSuPadre(widget());
}

void VistaApp::colocar(GtkWidget* pagina, std::optional<Rect> rect, const std::optional<std::string>& url) {
    // A missing or empty rectangle, or no page, only hides the view; it stays attached where it
    // is.
    if (!rect || rect->w <= 0 || rect->h <= 0 || pagina == nullptr) {
        gtk_widget_set_visible(widget(), FALSE);
        return;
    }
    GtkWidget* capas = gtk_widget_get_parent(pagina);
    // The page must sit in a GtkOverlay; otherwise nothing changes, not even visibility.
    if (capas == nullptr || !GTK_IS_OVERLAY(capas)) return;
    // Moving to another overlay first detaches from the old one and its handler, then connects the
    // handler on the new one.
    if (gtk_widget_get_parent(widget()) != capas) {
        soltar();
        gtk_overlay_add_overlay(comoG<GtkOverlay>(capas), widget());
        g_signal_connect(capas, "get-child-position", G_CALLBACK(&VistaApp::alUbicar), this);
    }
    rect_ = *rect;
    gtk_widget_set_visible(widget(), TRUE);
    // Queued so alUbicar runs again with the new rect_.
    gtk_widget_queue_allocate(capas);
    // Only a new address is loaded, so repeated calls with the same url keep the page as it is;
    // origen_ follows it, so the navigation rules judge against the app now shown.
    if (url && url != url_) {
        url_ = url;
        origen_ = origenDe(*url);
        webkit_web_view_load_uri(web_.get(), url->c_str());
    }
}

void VistaApp::ocultar() {
    gtk_widget_set_visible(widget(), FALSE);
    soltar();
}

gboolean VistaApp::alUbicar(GtkOverlay* capas, GtkWidget* hijo, GdkRectangle* sitio, gpointer datos) {
    const auto& self = *static_cast<const VistaApp*>(datos);
    // Other children get FALSE so the overlay places them itself.
    if (hijo != self.widget()) return FALSE;
    // Measured all the same: GTK allocates only a widget it has measured.
    int anchoMinimo = 0, altoMinimo = 0;
    gtk_widget_measure(hijo, GTK_ORIENTATION_HORIZONTAL, -1, &anchoMinimo, nullptr, nullptr, nullptr);
    gtk_widget_measure(hijo, GTK_ORIENTATION_VERTICAL, -1, &altoMinimo, nullptr, nullptr, nullptr);
    const int ancho = gtk_widget_get_width(comoG<GtkWidget>(capas));
    const int alto = gtk_widget_get_height(comoG<GtkWidget>(capas));
    const Rect& r = self.rect_;
    // Example: overlay 800×600 and rect (700, 550, 300, 200) give x 700, y 550, width min(300,
    // 100) = 100 and height min(200, 50) = 50. Each is raised to the measured minimum when that is
    // larger, and a negative x or y clamps to 0.
    sitio->x = std::clamp(r.x, 0, std::max(ancho, 0));
    sitio->y = std::clamp(r.y, 0, std::max(alto, 0));
    sitio->width = std::max(anchoMinimo, std::min(r.w, ancho - sitio->x));
    sitio->height = std::max(altoMinimo, std::min(r.h, alto - sitio->y));
    return TRUE;
}

gboolean VistaApp::alDecidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                             gpointer datos) {
    auto& self = *static_cast<VistaApp*>(datos);
    // A new-window request is refused as a navigation and handed to nuevaVentana, which applies
    // the window rule.
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* accion = webkit_navigation_policy_decision_get_navigation_action(
            comoG<WebKitNavigationPolicyDecision>(decision));
        webkit_policy_decision_ignore(decision);
        self.nuevaVentana(uriDe(webkit_navigation_action_get_request(accion)));
        return TRUE;
    }
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        // WebKitGTK does not say which frame a navigation is for. What the
        // user follows (a link, a form) is taken as the main frame's; other
        // navigations to elsewhere (an embedded frame's source) go ahead and
        // meet the main-frame check again when their answer arrives.
        auto* accion = webkit_navigation_policy_decision_get_navigation_action(
            comoG<WebKitNavigationPolicyDecision>(decision));
        const auto url = uriDe(webkit_navigation_action_get_request(accion));
        const auto clase = webkit_navigation_action_get_navigation_type(accion);
        // A gesture, a link click or a form submission counts as the user's, and so as the main
        // frame's.
        const bool delUsuario = webkit_navigation_action_is_user_gesture(accion) != FALSE ||
                                clase == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                                clase == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED;
        cumplir(decision, decidirNavegacion(url, delUsuario, self.origen_), url, self.widget());
        return TRUE;
    }
    // A response is judged by whether it is the main frame's main resource. Only a verdict other
    // than quedarse is enforced here; otherwise FALSE leaves WebKit's default handling.
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* respuesta = comoG<WebKitResponsePolicyDecision>(decision);
        const bool principal = webkit_response_policy_decision_is_main_frame_main_resource(respuesta) != FALSE;
        const auto url = uriDe(webkit_response_policy_decision_get_request(respuesta));
        const auto destino = decidirNavegacion(url, principal, self.origen_);
        if (destino != DestinoNavegacion::quedarse) {
            cumplir(decision, destino, url, self.widget());
            return TRUE;
        }
    }
    // Other decision types fall to WebKit's default.
    return FALSE;
}

GtkWidget* VistaApp::alCrear(WebKitWebView*, WebKitNavigationAction* accion, gpointer datos) {
    static_cast<VistaApp*>(datos)->nuevaVentana(uriDe(webkit_navigation_action_get_request(accion)));
    // No widget is returned, so WebKit opens no second view; nuevaVentana has already dealt with
    // the address.
    return nullptr;
}

void VistaApp::nuevaVentana(const std::optional<std::string>& url) {
    // quedarse loads the address in this same view instead of a new window.
    switch (decidirVentana(url, origen_)) {
        case DestinoNavegacion::quedarse:
            webkit_web_view_load_uri(web_.get(), url->c_str());
            break;
        case DestinoNavegacion::abrirFuera:
            (void)abrirOEnsenarEnlace(ventanaDe(widget()), *url);
            break;
        case DestinoNavegacion::descartar:
            break;
    }
}

gboolean VistaApp::alDialogo(WebKitWebView* web, WebKitScriptDialog* d, gpointer) {
    const auto tipo = webkit_script_dialog_get_dialog_type(d);
    // Other dialog types, such as prompt or before-unload, keep WebKit's default handling.
    if (tipo != WEBKIT_SCRIPT_DIALOG_ALERT && tipo != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    // The reference lasts until dialogo closes the dialog, because the answer comes after this
    // handler has returned.
    webkit_script_dialog_ref(d);
    lanzar(dialogo(Ref<WebKitWebView>::compartir(web), d));
    return TRUE;
}

gboolean VistaApp::alElegirArchivos(WebKitWebView* web, WebKitFileChooserRequest* peticion, gpointer) {
    // TRUE marks the request as handled; archivos answers it later.
    lanzar(archivos(Ref<WebKitWebView>::compartir(web), Ref<WebKitFileChooserRequest>::compartir(peticion)));
    return TRUE;
}

void VistaApp::alCargar(WebKitWebView*, WebKitLoadEvent evento, gpointer datos) {
    if (evento != WEBKIT_LOAD_FINISHED) return;
    auto& self = *static_cast<VistaApp*>(datos);
    // Counts finished loads; the max with 0 makes a negative count start again at one.
    self.cargas_ = std::max(self.cargas_, 0) + 1;
}

}  // namespace sorvenia
