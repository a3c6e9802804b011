#include "plataforma/gui/web_vista.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "plataforma/gui/instantanea_web.h"
#include "plataforma/gui/javascript_web.h"
#include "plataforma/gui/pagina_caida.h"
#include "plataforma/gui/pintura_widget.h"
#include "plataforma/gui/red_privada.h"
#include "plataforma/gui/relevo_mensajes.h"
#include "plataforma/gui/ultima_imagen.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia {
namespace {

constexpr int anchoMaximo = 16384;

Ref<WebKitSettings> ajustesPara(const OpcionesWebVista& opciones) {
    auto ajustes = Ref<WebKitSettings>::adoptar(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(ajustes.get(), opciones.inspeccionable ? TRUE : FALSE);
    if (opciones.contenidoAjeno) {
        // Scripts, event-handler attributes and javascript: addresses in the
        // content never run, in any frame; what native code evaluates
        // still does. No file URL is readable from it.
        webkit_settings_set_enable_javascript_markup(ajustes.get(), FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(ajustes.get(), FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(ajustes.get(), FALSE);
        webkit_settings_set_enable_html5_local_storage(ajustes.get(), FALSE);
        webkit_settings_set_enable_html5_database(ajustes.get(), FALSE);
    } else {
        // Our pages read their scripts, styles and fonts from their own folder.
        webkit_settings_set_allow_file_access_from_file_urls(ajustes.get(), TRUE);
    }
    return ajustes;
}

// Untrusted content shares nothing stored with our pages: no cookie, cache
// or storage of the default session.
WebKitNetworkSession* sesionAjena() {
    static WebKitNetworkSession* const sesion = webkit_network_session_new_ephemeral();
    return sesion;
}

Ref<WebKitUserContentManager> gestorCon(const std::string& manejador, bool ajeno) {
    auto gestor = Ref<WebKitUserContentManager>::adoptar(webkit_user_content_manager_new());
    // Untrusted content is the main frame; our pages show design HTML in
    // frames of their own.
    cerrarRedPrivada(gestor.get(), !ajeno);
    // Untrusted content gets no road to native code at all.
    if (ajeno) return gestor;
    const std::string fuente = guionRelevo(manejador);
    WebKitUserScript* relevo =
        webkit_user_script_new_for_world(fuente.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, mundoSorvenia, nullptr, nullptr);
    webkit_user_content_manager_add_script(gestor.get(), relevo);
    webkit_user_script_unref(relevo);
    return gestor;
}

Ref<WebKitWebView> vistaCon(const OpcionesWebVista& opciones, WebKitUserContentManager* gestor) {
    const Ref<WebKitSettings> ajustes = ajustesPara(opciones);
    WebKitWebContext* contexto = opciones.contexto != nullptr ? opciones.contexto : webkit_web_context_get_default();
    WebKitNetworkSession* sesion = opciones.sesion != nullptr ? opciones.sesion
                                   : opciones.contenidoAjeno  ? sesionAjena()
                                                              : webkit_network_session_get_default();
    // A view sharing another's process takes that view's context and
    // session; the process is shared only between our pages of the default
    // context and session.
    WebKitWebView* pariente = MismoProceso::actual();
    if (pariente != nullptr && !opciones.contenidoAjeno && opciones.contexto == nullptr && opciones.sesion == nullptr &&
        webkit_web_view_get_network_session(pariente) == sesion)
        return Ref<WebKitWebView>::adoptar(
            comoG<WebKitWebView>(g_object_new(webkit_web_view_get_type(), "related-view", pariente,
                                              "user-content-manager", gestor, "settings", ajustes.get(), nullptr)));
    return Ref<WebKitWebView>::adoptar(
        comoG<WebKitWebView>(g_object_new(webkit_web_view_get_type(), "web-context", contexto, "network-session",
                                          sesion, "user-content-manager", gestor, "settings", ajustes.get(), nullptr)));
}

// Our views show only our pages: a failed load leaves them blank instead of
// showing WebKit's own (English) error page.
gboolean callarFalloCarga(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) { return TRUE; }

Tarea<Resultado<std::vector<std::uint8_t>>> fallar(Fallo fallo) { co_return fallo; }

// A page whose web process fell again this soon after it was loaded again
// (counted from the end of that load: a slow machine may take a while) is
// not loaded again by itself: it would only fall again.
constexpr auto pausaEntreRecargas = std::chrono::seconds(10);

constexpr const char* caidaPorDefecto = "Esta página se ha cerrado por un fallo.";

// What a call into one of our pages may take: its scripts answer at once or
// after a few animation frames, so a call unanswered this long was dropped.
constexpr double segundosLlamada = 60;
// Where the sentence of a fallen page is shown from: no file of that name
// exists, the page is given whole.
constexpr const char* uriCaida = "file:///sorvenia/pagina-caida.html";

// The views alive, for terminarTodas().
std::vector<WebVista*>& vistasVivas() {
    static std::vector<WebVista*> vistas;
    return vistas;
}

Tarea<Resultado<nlohmann::json>> sinPagina() {
    co_return Fallo{"La página se ha cerrado por un fallo y no responde.", "caida"};
}

// A call whose page fell while it waited fails with our sentence, not the
// engine's. `caidas` is shared with the view, which may go meanwhile.
Tarea<Resultado<nlohmann::json>> vigilarCaida(Tarea<Resultado<nlohmann::json>> llamada, std::shared_ptr<int> caidas,
                                              int antes) {
    auto r = co_await std::move(llamada);
    if (!r && *caidas != antes) co_return Fallo{"La página se ha cerrado por un fallo antes de responder.", "caida"};
    co_return r;
}

}  // namespace

WebVista::WebVista(std::string manejador, OpcionesWebVista opciones)
    : manejador_(std::move(manejador)),
      gestor_(gestorCon(manejador_, opciones.contenidoAjeno)),
      vista_(vistaCon(opciones, gestor_.get())),
      marco_(conUltimaImagen(comoG<GtkWidget>(vista_.get()))),
      ajeno_(opciones.contenidoAjeno),
      textoCaida_(opciones.textoCaida.empty() ? std::string(caidaPorDefecto) : std::move(opciones.textoCaida)),
      limiteLlamadas_(opciones.limiteLlamadas.value_or(segundosLlamada * ModoPrueba::factorEspera())) {
    senalFalloCarga_ = conectarSenal(vista_.get(), "load-failed", &callarFalloCarga, nullptr);
    if (ajeno_) {
        senalDecision_ = conectarSenal(vista_.get(), "decide-policy", &WebVista::alDecidir, this);
        vistasVivas().push_back(this);
        return;
    }
    senalTerminado_ = conectarSenal(vista_.get(), "web-process-terminated", &WebVista::alTerminarProceso, this);
    senalCarga_ = conectarSenal(vista_.get(), "load-changed", &WebVista::alCambiarCarga, this);
    // Connected before registering, so no message can slip in between.
    const std::string senal = "script-message-received::" + manejador_;
    senalMensaje_ = conectarSenal(gestor_.get(), senal.c_str(), &WebVista::alRecibir, this);
    if (webkit_user_content_manager_register_script_message_handler(gestor_.get(), manejador_.c_str(), mundoSorvenia) ==
        FALSE) {
        g_signal_handler_disconnect(gestor_.get(), senalMensaje_);
        g_signal_handler_disconnect(vista_.get(), senalFalloCarga_);
        g_signal_handler_disconnect(vista_.get(), senalTerminado_);
        g_signal_handler_disconnect(vista_.get(), senalCarga_);
        throw std::invalid_argument("WebVista: nombre de manejador no válido: " + manejador_);
    }
    vistasVivas().push_back(this);
}

WebVista::~WebVista() {
    std::erase(vistasVivas(), this);
    g_signal_handler_disconnect(vista_.get(), senalFalloCarga_);
    if (ajeno_) {
        g_signal_handler_disconnect(vista_.get(), senalDecision_);
    } else {
        g_signal_handler_disconnect(vista_.get(), senalTerminado_);
        g_signal_handler_disconnect(vista_.get(), senalCarga_);
        g_signal_handler_disconnect(gestor_.get(), senalMensaje_);
        webkit_user_content_manager_unregister_script_message_handler(gestor_.get(), manejador_.c_str(), mundoSorvenia);
    }
    olvidarEsquemas(vista_.get());
}

void WebVista::alMensaje(AlMensaje callback) { alMensaje_ = std::move(callback); }

void WebVista::alTerminarProceso(WebKitWebView* vista, WebKitWebProcessTerminationReason razon, gpointer datos) {
    if (razon == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // whoever ended it knows why
    auto* yo = static_cast<WebVista*>(datos);
    const auto ahora = std::chrono::steady_clock::now();
    const bool otraVez = yo->recargando_ || (yo->ultimaRecarga_ && ahora - *yo->ultimaRecarga_ < pausaEntreRecargas);
    std::fprintf(stderr, "sorvenia: la página «%s» se ha cerrado sola (%s)%s\n", yo->manejador_.c_str(),
                 razon == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "sin memoria" : "fallo",
                 otraVez ? "; ha vuelto a caer enseguida y se muestra el aviso" : "; se vuelve a cargar");
    ++*yo->caidas_;
    // The sentence's own page falling is left alone: nothing would stop
    // the two from taking turns.
    if (yo->caida_) return;
    if (otraVez) {
        yo->recargando_ = false;
        yo->mostrarCaida();
        return;
    }
    yo->recargando_ = true;
    webkit_web_view_reload(vista);
}

void WebVista::alCambiarCarga(WebKitWebView*, WebKitLoadEvent evento, gpointer datos) {
    auto* yo = static_cast<WebVista*>(datos);
    if (evento == WEBKIT_LOAD_FINISHED && yo->alPintarse_ && *yo->alPintarse_) yo->esperarPintura();
    if (evento != WEBKIT_LOAD_FINISHED || !yo->recargando_) return;
    yo->recargando_ = false;
    yo->ultimaRecarga_ = std::chrono::steady_clock::now();
}

void WebVista::mostrarCaida() {
    caida_ = true;
    origen_ = OrigenPermitido::uri(uriCaida);
    navegacionPermitida_ = uriCaida;
    webkit_web_view_load_html(vista_.get(), paginaCaida(textoCaida_).c_str(), uriCaida);
}

void WebVista::recargar() {
    caida_ = false;
    // Falling again while this loads, or soon after, shows the sentence
    // again at once.
    recargando_ = true;
    // A copy: loading replaces cargaOriginal_, whose captures it reads.
    if (const auto carga = cargaOriginal_) carga();
    else webkit_web_view_reload(vista_.get());
}

void WebVista::terminarTodas() {
    for (WebVista* vista : vistasVivas()) webkit_web_view_terminate_web_process(vista->vista_.get());
}

void WebVista::cargarPagina(const std::filesystem::path& archivo, const std::filesystem::path& carpetaPermitida) {
    caida_ = false;
    cargaOriginal_ = [this, archivo, carpetaPermitida] { cargarPagina(archivo, carpetaPermitida); };
    origen_ = OrigenPermitido::carpeta(carpetaPermitida);
    std::error_code error;
    const std::filesystem::path ruta = std::filesystem::absolute(archivo, error).lexically_normal();
    const TextoG uri(error ? nullptr : g_filename_to_uri(ruta.c_str(), nullptr, nullptr));
    navegacionPermitida_ = uri ? uri.get() : "";
    webkit_web_view_load_uri(vista_.get(), uri ? uri.get() : "about:blank");
}

void WebVista::cargarHTML(const std::string& html, const std::string& uriBase) {
    caida_ = false;
    cargaOriginal_ = [this, html, uriBase] { cargarHTML(html, uriBase); };
    origen_ = OrigenPermitido::uri(uriBase);
    navegacionPermitida_ = uriBase;
    webkit_web_view_load_html(vista_.get(), html.c_str(), uriBase.empty() ? nullptr : uriBase.c_str());
}

void WebVista::alPintarse(std::function<void()> listo) {
    alPintarse_ = std::make_shared<std::function<void()>>(std::move(listo));
    const char* uri = webkit_web_view_get_uri(vista_.get());
    if (!webkit_web_view_is_loading(vista_.get()) && uri != nullptr && std::string_view(uri) != "about:blank")
        esperarPintura();
}

namespace {

// The page's frames reach the window a moment after the page has drawn
// them, and a web process short of processor time hands them over later
// still: the function is called once the view has a picture of its page
// and the window has drawn this many more frames.
constexpr int fotogramasDeMargen = 3;
// Past this many window frames without a picture (ten seconds at 60 frames
// a second) the wait gives up rather than keep its caller waiting for ever.
constexpr int fotogramasSinPagina = 600;

struct EsperaFotogramas {
    std::weak_ptr<std::function<void()>> aviso;
    int quedan = fotogramasDeMargen;
    int sinPagina = 0;
};

// Counts the window's frames in which the view shows something of its page:
// until the web process hands a picture over the view draws nothing, and its
// first pictures can be the page's see-through background alone.
gboolean contarFotograma(GtkWidget* vista, GdkFrameClock*, gpointer datos) {
    auto* espera = static_cast<EsperaFotogramas*>(datos);
    if (!pintaAlgoVisible(vista) && ++espera->sinPagina < fotogramasSinPagina) return G_SOURCE_CONTINUE;
    if (--espera->quedan > 0) return G_SOURCE_CONTINUE;
    if (const auto aviso = espera->aviso.lock(); aviso && *aviso) std::exchange(*aviso, nullptr)();
    return G_SOURCE_REMOVE;
}

}  // namespace

void WebVista::esperarPintura() {
    // The first frame is laid out by the first animation frame and drawn by
    // the second.
    static constexpr const char* dosFotogramas =
        "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(null))));";
    lanzar([](Tarea<Resultado<nlohmann::json>> fotogramas, std::weak_ptr<std::function<void()>> debil,
              Ref<GtkWidget> widget) -> Tarea<void> {
        (void)co_await std::move(fotogramas);
        const auto aviso = debil.lock();
        if (!aviso || !*aviso) co_return;
        // The widget goes with the view: its tick callback, and the wait's
        // state, go with it.
        gtk_widget_add_tick_callback(widget.get(), &contarFotograma, new EsperaFotogramas{debil},
                                     [](gpointer datos) { delete static_cast<EsperaFotogramas*>(datos); });
    }(llamar(dosFotogramas), alPintarse_, Ref<GtkWidget>::compartir(widget())));
}

void WebVista::evaluar(const std::string& js) {
    webkit_web_view_evaluate_javascript(vista_.get(), js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

Tarea<Resultado<nlohmann::json>> WebVista::llamar(std::string cuerpoFuncion, nlohmann::json argumentos) {
    if (caida_) return sinPagina();
    return vigilarCaida(llamarFuncion(vista_, "", std::move(cuerpoFuncion), std::move(argumentos), limiteLlamadas_),
                        caidas_, *caidas_);
}

void WebVista::inyectarEnTodosLosMarcos(const std::string& guion, bool alEmpezar) {
    if (guion.empty()) return;
    WebKitUserScript* script = webkit_user_script_new(
        guion.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        alEmpezar ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(gestor_.get(), script);
    webkit_user_script_unref(script);
}

void WebVista::registrarEsquema(const std::string& esquema, ManejadorEsquema manejador) {
    servirEsquema(webkit_web_view_get_context(vista_.get()), vista_.get(), esquema, std::move(manejador));
}

Tarea<Resultado<std::vector<std::uint8_t>>> WebVista::instantanea(int ancho, FormatoImagen formato, int calidadJpeg) {
    if (ancho <= 0 || ancho > anchoMaximo) return fallar(Fallo{"El ancho de la captura no es válido.", "ancho"});
    if (gtk_widget_get_parent(widget()) == nullptr) {
        if (!anfitrion_) anfitrion_ = std::make_shared<AnfitrionOculto>();
        anfitrion_->alojar(widget());
    } else if (!anfitrion_ || anfitrion_->hijo() != widget()) {
        return fallar(Fallo{"No se puede capturar una página que se está mostrando en una ventana.", "ventana"});
    }
    return fotografiarDocumento(vista_, anfitrion_, ancho, formato, calidadJpeg);
}

void WebVista::soltarDelAnfitrion() {
    if (anfitrion_ && anfitrion_->hijo() == widget()) anfitrion_->soltar();
}

gboolean WebVista::alDecidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                             gpointer datos) {
    if (static_cast<const WebVista*>(datos)->navegacionAdmitida(decision, tipo)) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Untrusted content stays on the document it was given: a refresh, a link
// or a frame that would take it elsewhere (a file, another site) goes
// nowhere, and it opens no window.
bool WebVista::navegacionAdmitida(WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo) const {
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return true;
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || navegacionPermitida_.empty()) return false;
    auto* navegacion = comoG<WebKitNavigationPolicyDecision>(decision);
    WebKitNavigationAction* accion = webkit_navigation_policy_decision_get_navigation_action(navegacion);
    WebKitURIRequest* pedido = accion != nullptr ? webkit_navigation_action_get_request(accion) : nullptr;
    const char* uri = pedido != nullptr ? webkit_uri_request_get_uri(pedido) : nullptr;
    return uri != nullptr && navegacionPermitida_ == uri;
}

void WebVista::alRecibir(WebKitUserContentManager*, JSCValue* valor, gpointer datos) {
    static_cast<WebVista*>(datos)->recibir(valor);
}

void WebVista::recibir(JSCValue* valor) {
    if (valor == nullptr || !jsc_value_is_string(valor)) return;
    const TextoG texto(jsc_value_to_string(valor));
    const auto mensaje = leerRelevo(texto.get());
    if (!mensaje) return;
    // Both the document the relay ran in and what the view shows now: a
    // message still on its way from a page the view has left is dropped.
    const char* actual = webkit_web_view_get_uri(vista_.get());
    if (actual == nullptr || !origen_.admite(actual) || !origen_.admite(mensaje->uri)) return;
    // The sentence of a fallen page has one message, and it is ours.
    if (caida_) {
        const auto tipo = mensaje->cuerpo.find("tipo");
        if (tipo != mensaje->cuerpo.end() && *tipo == "volverACargar") recargar();
        return;
    }
    // A copy: the callback may destroy this view, and with it alMensaje_.
    const AlMensaje callback = alMensaje_;
    if (callback) callback(mensaje->cuerpo);
}

namespace {
WebKitWebView*& procesoCompartido() {
    static WebKitWebView* vista = nullptr;
    return vista;
}
}  // namespace

MismoProceso::MismoProceso(WebKitWebView* vista)
    : vista_(vista != nullptr ? Ref<WebKitWebView>::compartir(vista) : Ref<WebKitWebView>()),
      anterior_(std::exchange(procesoCompartido(), vista)) {}

MismoProceso::~MismoProceso() { procesoCompartido() = anterior_; }

WebKitWebView* MismoProceso::actual() { return procesoCompartido(); }

}  // namespace sorvenia
