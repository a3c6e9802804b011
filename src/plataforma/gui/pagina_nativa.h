#pragma once
// The native side of one of our pages: the frame every page model shares.
//
//   page → native: a table of handlers, one per "tipo" the page posts. A
//     model registers its handlers in its constructor with manejar(); each
//     stays a few lines that read the keys it needs, ignore the message
//     when one is missing or of another JSON type, and act.
//   native → page: js() calls window.<nombre>.<función>(<JSON>), guarded by
//     `window.<nombre> &&` (a page still loading has no object yet).
//
// The page's web view is made from a short description of the page
// (DescripcionPagina) by crearVista(), and loaded by cargarEn(). The view
// belongs to whoever makes it (a screen, or the model itself); the model
// only points at it (fijarWeb()) and never outlives that pointer's use.
//
// Main thread only.

#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace sorvenia {

class WebVista;

// What sets one page's web view apart from another's.
struct DescripcionPagina {
    // The handler the page posts to, and its global object ("inicio":
    // window.inicio).
    std::string nombre;
    // The page's file under the resources' "editor" folder
    // ("inicio/inicio.html").
    std::filesystem::path archivo;
    // The view's name for the test channel; empty: `nombre`.
    std::string canal;
    // Developer extras (the inspector) in every build.
    bool inspeccionable = true;
    // The page's own background shows through; the window's backdrop is
    // behind it.
    bool transparente = true;
    // Not owned. Null: the default network session.
    WebKitNetworkSession* sesion = nullptr;
    // What the view says when the page fell twice in a row (see
    // web_vista.h); empty: a sentence for any page.
    std::string textoCaida;
};

class PaginaNativa {
public:
    using Json = nlohmann::json;
    using Manejador = std::function<void(const Json&)>;

    explicit PaginaNativa(DescripcionPagina descripcion);
    virtual ~PaginaNativa() = default;
    PaginaNativa(const PaginaNativa&) = delete;
    PaginaNativa& operator=(const PaginaNativa&) = delete;

    const DescripcionPagina& descripcion() const { return descripcion_; }

    // The page's view, not owned: set by its owner, cleared (nullptr)
    // before the view goes. A model that owns its view gives it by
    // overriding web().
    void fijarWeb(WebVista* web) { web_ = web; }
    virtual WebVista* web() const { return web_; }

    // One message from the page: an object whose text "tipo" names a
    // handler. Anything else (not an object, no "tipo", an unknown one) is
    // ignored, with no answer.
    void recibir(const Json& mensaje);

    // window.<nombre>.<funcion>(argumento), fire and forget; nothing
    // without a view or when the argument cannot be written as JSON.
    void js(const std::string& funcion, const Json& argumento) const;
    // The script of that call: "window.<nombre> && window.<nombre>.<funcion>(<JSON>)";
    // broken bytes in its texts are repaired (see llamada_js.h).
    std::optional<std::string> textoLlamada(const std::string& funcion, const Json& argumento) const;

    // Opens `url` in the user's browser when it is a web link the browser
    // may be handed (Navegador::enlaceRechazado): anything else is not
    // opened, and the page shows why (window.sorveniaEnlaces.rechazado,
    // comun/avisos.js), since whoever clicked expects something to happen.
    // When nothing opened an accepted link (no browser, none that starts),
    // the page shows the link with a button that copies it, so that the
    // user can open it elsewhere. True only when a browser took it.
    bool abrirEnlace(const std::string& url);

    // A mail address or a phone number the user typed, opened with the
    // desktop's handler of "mailto:" or "tel:". The whole text is
    // percent-encoded as the address's user part, so no part of it can read
    // as another scheme, host or query. Nothing opens for an empty text.
    enum class Contacto { correo, telefono };
    bool abrirContacto(Contacto tipo, const std::string& texto);

    // The described page's web view, not loaded yet (so that schemes and
    // scripts can be added first): its handler, the test channel's name,
    // the description's options, filling the place it is put in. Each
    // accepted message goes to `modelo`'s recibir() while the model lives
    // (none without one), and the model is held until the handler returns:
    // a handler may end the screen that owns it.
    static std::unique_ptr<WebVista> crearVista(const DescripcionPagina& descripcion,
                                                std::weak_ptr<PaginaNativa> modelo);
    // The view of the model's own page.
    static std::unique_ptr<WebVista> crearVista(const std::shared_ptr<PaginaNativa>& modelo);
    // Loads the described page into `vista`, with read access to the whole
    // "editor" folder (shared styles, logos, fonts). A missing folder leaves
    // the view blank, and says nothing.
    static void cargar(WebVista& vista, const DescripcionPagina& descripcion);
    // Loads the model's own page.
    void cargarEn(WebVista& vista) const { cargar(vista, descripcion_); }

protected:
    // The handler of `tipo`; registering one again replaces it.
    void manejar(std::string tipo, Manejador manejador);
    // The same for a member function of the model.
    template <class Modelo>
    void manejar(std::string tipo, void (Modelo::*metodo)(const Json&)) {
        manejar(std::move(tipo), [this, metodo](const Json& m) { (static_cast<Modelo*>(this)->*metodo)(m); });
    }

private:
    // A link already checked: to the browser, or shown to copy.
    bool abrirAceptado(const std::string& url);

    DescripcionPagina descripcion_;
    WebVista* web_ = nullptr;
    // The last link no browser opened: the only one the page's "copy" copies.
    std::optional<std::string> enlaceSinAbrir_;
    std::map<std::string, Manejador, std::less<>> manejadores_;
};

}  // namespace sorvenia
