#pragma once
// The page of renders or of one recording: design HTML in a web view of its
// own, hosted in a window that is never presented, serving the user's fonts
// and the scenes of one design. It may load one document after another.
// Dropping it ends its web process, which releases whatever still waits on
// the page.

#include <gdk/gdk.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "editor/gui/renderizador.h"
#include "plataforma/objeto_g.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class AnfitrionOculto;
class WebVista;

class PaginaRender {
public:
    // A viewport of `ancho` x `alto` CSS pixels, painted `anchoPintado` x
    // `altoPintado` pixels (zero: at one pixel per CSS pixel): the page is
    // zoomed so that its snapshot comes out at the picture's size, instead
    // of being painted large and scaled down. "escenas/<file>" is read from
    // the scene folder of design `doc`.
    PaginaRender(const std::optional<std::string>& doc, int ancho, int alto, int anchoPintado = 0,
                 int altoPintado = 0);
    ~PaginaRender();
    PaginaRender(const PaginaRender&) = delete;
    PaginaRender& operator=(const PaginaRender&) = delete;

    // The viewport and the design of the next load, for a page reused by
    // another render.
    void preparar(const std::optional<std::string>& doc, int ancho, int alto, int anchoPintado = 0,
                  int altoPintado = 0);

    // Loads the complete document around `html` and waits, within the
    // limits, until its fonts and images are ready and the viewport has its
    // size. False when the page gave no answer in time.
    Tarea<bool> cargar(const std::string& html, LimitesRender limites);

    // The visible viewport at its painted size, or a failure (also when it takes longer than
    // `limite` seconds).
    Tarea<Resultado<Ref<GdkTexture>>> capturar(double limite);

    // Runs `cuerpo` as the body of an async function in the application's
    // own script world: the design's markup runs nothing, but native code
    // still drives the page (pausing its animations at a frame's time).
    Tarea<Resultado<nlohmann::json>> ejecutar(std::string cuerpo);

    WebVista& web() { return *web_; }
    std::weak_ptr<WebVista> debil() const { return web_; }

private:
    std::shared_ptr<WebVista> web_;
    std::unique_ptr<AnfitrionOculto> anfitrion_;
    // Read by the scene handler at each request.
    std::shared_ptr<std::filesystem::path> carpetaEscenas_;
    void medir(int ancho, int alto, int anchoPintado, int altoPintado);

    int ancho_ = 0;
    int alto_ = 0;
    int anchoPintado_ = 0;
    int altoPintado_ = 0;
};

}  // namespace sorvenia
