#pragma once
// One of our HTML pages in a WebKit web view, with the two roads between
// it and its native model:
//
//   page → native: the page dispatches
//     document.dispatchEvent(new CustomEvent("sorvenia-mensaje", {detail: JSON.stringify({tipo: ...})}))
//   and the model's callback receives the object, but only while the view
//   shows the page it was told to load (see relevo_mensajes.h for why the
//   page cannot post to the handler itself).
//
//   native → page: evaluar() fires a script and forgets it; llamar() awaits
//   an async function body and gives its result as JSON.
//
// The view can also serve custom URI schemes to its page and photograph the
// whole document at a chosen width without ever being shown.
//
// When the web process of one of our pages ends unasked (a crash, the
// memory limit), the page is loaded again: it says "listo" anew and its
// model sends it its state, instead of leaving a blank window. A page that
// falls again while it loads again, or within a short while of being loaded
// again, is not loaded again by itself, so a page
// that cannot load never loops: the view shows a sentence saying so with a
// «Volver a cargar» button that loads it again, and calls into it fail with
// a sentence of ours (code "caida") instead of WebKit's.
//
// At quit, terminarTodas() ends the web process of every view still alive:
// none outlives the application, not even one stuck in a script.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/gui/anfitrion_oculto.h"
#include "plataforma/gui/codificar_imagen.h"
#include "plataforma/gui/esquemas_web.h"
#include "plataforma/gui/origen_permitido.h"
#include "plataforma/objeto_g.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

struct OpcionesWebVista {
    // Developer extras (the inspector). The test build always turns them on.
    bool inspeccionable = false;
    // Not owned. Null: the process's default context, shared by every view
    // (schemes are registered per context, so sharing one is cheap).
    WebKitWebContext* contexto = nullptr;
    // Not owned. Null: the default network session (an ephemeral one of
    // its own for untrusted content).
    WebKitNetworkSession* sesion = nullptr;
    // The view shows content nobody vouches for (design HTML an agent
    // wrote): none of its markup runs as script (native code may still run
    // its own scripts), it reads no file URL, it has no message handler and
    // no relay, it navigates nowhere but to the document it was given, and
    // it shares no cookies or cache with our pages.
    bool contenidoAjeno = false;
    // What the view says when its page fell twice in a row and is no longer
    // loaded again by itself; empty: a sentence for any page.
    std::string textoCaida;
    // Seconds a call into the page (llamar) may take before it fails with
    // code "tiempo"; unset: a minute, times the test build's wait factor.
    std::optional<double> limiteLlamadas;
};

class WebVista {
public:
    using AlMensaje = std::function<void(const nlohmann::json&)>;

    // `manejador` is the page's handler name ("conectar", "tarvel"...).
    explicit WebVista(std::string manejador, OpcionesWebVista opciones = {});
    ~WebVista();
    WebVista(const WebVista&) = delete;
    WebVista& operator=(const WebVista&) = delete;

    // Receives each accepted message: always a JSON object. The callback may
    // destroy this view.
    void alMensaje(AlMensaje callback);

    // Loads `archivo` as a file URI. Its scripts, styles and fonts come from
    // its folder by relative path (file pages may read file URLs), and
    // messages are accepted while the view shows a file inside
    // `carpetaPermitida`. A load that fails leaves the view blank.
    void cargarPagina(const std::filesystem::path& archivo, const std::filesystem::path& carpetaPermitida);

    // Shows `html` as if it came from `uriBase`; messages are accepted while
    // the view shows exactly that URI (none when it is empty).
    void cargarHTML(const std::string& html, const std::string& uriBase);

    // Calls `listo` once the view shows its page painted: two animation
    // frames after the load ended (at once for a page loaded already, such
    // as a parked editor's). A later call replaces an earlier one; a view
    // destroyed first calls nothing. Screens use it to keep a «Cargando…»
    // state up until there is something to see.
    void alPintarse(std::function<void()> listo);

    // Runs `js` in the page; its result and its errors are ignored.
    void evaluar(const std::string& js);

    // Runs `cuerpoFuncion` as the body of an async function in the page,
    // with the keys of `argumentos` as its parameters, and gives the JSON of
    // what it returns (undefined reads as null). A thrown exception is a
    // Fallo with its message; a call still unanswered after the view's
    // limit (OpcionesWebVista::limiteLlamadas) is a Fallo with code
    // "tiempo": one dropped while the page was being replaced would
    // otherwise never end. The view may be destroyed while it waits.
    Tarea<Resultado<nlohmann::json>> llamar(std::string cuerpoFuncion,
                                            nlohmann::json argumentos = nlohmann::json::object());

    // Runs `guion` at document end (`alEmpezar`: at its start, before the
    // page's own scripts) in every frame of each page loaded from now on,
    // nested ones included, in the frame's own world (the frame's scripts
    // see what it defines). An empty text injects nothing.
    void inyectarEnTodosLosMarcos(const std::string& guion, bool alEmpezar = false);

    // Serves `esquema` ("escena", "fuente"...) to this view's pages.
    void registrarEsquema(const std::string& esquema, ManejadorEsquema manejador);

    // The whole document laid out at `ancho` pixels, as PNG or JPEG bytes.
    // Only for a view that is not in a window of its own: it is put in a
    // hidden window, which it keeps until soltarDelAnfitrion(). One at a
    // time per view.
    Tarea<Resultado<std::vector<std::uint8_t>>> instantanea(int ancho, FormatoImagen formato, int calidadJpeg = 90);

    // Takes the view out of the hidden window of instantanea(), so that it
    // can be put in a window that is shown.
    void soltarDelAnfitrion();

    // The page fell twice in a row: the view shows the sentence and the
    // button instead, until the button (or recargar()) loads it again.
    bool caida() const { return caida_; }
    // Loads the last page given to cargarPagina() or cargarHTML() again.
    void recargar();

    // Ends the web process of every view of ours alive, for the quit: it
    // is not loaded again.
    static void terminarTodas();

    // The widget to put in a window: the web view in a frame that keeps its
    // last picture on screen while WebKit has none to draw.
    GtkWidget* widget() const { return marco_.get(); }
    WebKitWebView* vistaWeb() const { return vista_.get(); }
    const std::string& manejador() const { return manejador_; }

private:
    static void alRecibir(WebKitUserContentManager* gestor, JSCValue* valor, gpointer datos);
    static gboolean alDecidir(WebKitWebView* vista, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                              gpointer datos);
    static void alTerminarProceso(WebKitWebView* vista, WebKitWebProcessTerminationReason razon, gpointer datos);
    static void alCambiarCarga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer datos);
    void recibir(JSCValue* valor);
    void mostrarCaida();
    // Awaits the page's next two animation frames, then calls alPintarse's
    // function if it is still the one given.
    void esperarPintura();
    bool navegacionAdmitida(WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo) const;

    std::string manejador_;
    Ref<WebKitUserContentManager> gestor_;
    Ref<WebKitWebView> vista_;
    Ref<GtkWidget> marco_;
    gulong senalMensaje_ = 0;
    gulong senalFalloCarga_ = 0;
    gulong senalDecision_ = 0;
    gulong senalTerminado_ = 0;
    gulong senalCarga_ = 0;
    // When the page loaded again after a fall finished loading; `recargando_`
    // while it still loads.
    std::optional<std::chrono::steady_clock::time_point> ultimaRecarga_;
    bool recargando_ = false;
    bool ajeno_ = false;
    // For untrusted content: the one address its main frame may load.
    std::string navegacionPermitida_;
    AlMensaje alMensaje_;
    OrigenPermitido origen_;
    // Shared with a snapshot in progress, which keeps it until it ends.
    std::shared_ptr<AnfitrionOculto> anfitrion_;
    // How many times the page's process has ended unasked; shared with the
    // calls under way, which may outlive the view.
    std::shared_ptr<int> caidas_ = std::make_shared<int>(0);
    bool caida_ = false;
    std::string textoCaida_;
    double limiteLlamadas_;
    // alPintarse's function until it is called; shared with the wait under
    // way, which may outlive the view.
    std::shared_ptr<std::function<void()>> alPintarse_;
    // Loads the page the view was last given (the button's road back).
    std::function<void()> cargaOriginal_;
};

// While one lives, the views made for our own pages start in the web
// process of `vista` (the page of the screen being left) instead of in a new
// one: a screen switch then waits for no process to start (half a second
// and more on a busy machine). Untrusted content never shares it. `vista`
// is held until this ends; null shares nothing. Main thread only.
class MismoProceso {
public:
    explicit MismoProceso(WebKitWebView* vista);
    ~MismoProceso();
    MismoProceso(const MismoProceso&) = delete;
    MismoProceso& operator=(const MismoProceso&) = delete;

    // The view whose process new views share now, if any.
    static WebKitWebView* actual();

private:
    Ref<WebKitWebView> vista_;
    WebKitWebView* anterior_ = nullptr;
};

}  // namespace sorvenia
