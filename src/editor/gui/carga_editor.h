#pragma once
// CargaEditor: opening the design into its editor page. It keeps the page's
// web view (made on first use, so a page can outlive its screen, and handed
// to the closing when the editor ends), binds the editor to the window's
// account and navigation, fills a ready page with its design once its
// "listo" comes (from the account, a local copy of unsent changes, or a new
// design of a page size; the other parts add their shares through the
// frame), and keeps why the design cannot be shown.
//
// Part of one EditorAbierto, which owns it (marco_editor.h); each
// asynchronous step holds the editor.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cuenta/cuenta.h"
#include "editor/gui/parte_editor.h"
#include "navegacion/navegacion.h"
#include "navegacion/plantilla.h"
#include "plataforma/adelanto.h"
#include "plataforma/observadores.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class MarcoEditor;
class WebVista;

class CargaEditor final : public ParteEditor {
public:
    // `vistaNueva` makes the page's web view for this editor.
    using VistaNueva = std::function<std::unique_ptr<WebVista>()>;
    CargaEditor(MarcoEditor& editor, VistaNueva vistaNueva);
    ~CargaEditor();
    CargaEditor(const CargaEditor&) = delete;
    CargaEditor& operator=(const CargaEditor&) = delete;

    // The page's "listo".
    void registrar(MensajesEditor& mensajes) override;

    // Binds the editor to the window's account and navigation and to the
    // design it shows (unless `conservarDiseno`: a parked editor keeps its
    // own), makes it the hub's open editor and registers it with the job
    // registry. The design's fetch from the account starts here, while the
    // page is still loading.
    void preparar(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::optional<std::string> id,
                  std::optional<Plantilla> plantilla, bool conservarDiseno);

    // The page's web view, made on first use and kept until the editor
    // closes, which takes it with soltarVista().
    WebVista& vista();
    WebVista* web() const { return vista_.get(); }
    std::unique_ptr<WebVista> soltarVista();

    // Fills a newly ready page with its design. Runs once per "listo": a
    // page loaded again shows the design as native code holds it.
    Tarea<void> cargar();
    bool listo() const { return listo_; }

    // Why the design cannot be shown; observers hear of every change.
    const std::optional<std::string>& errorCarga() const { return errorCarga_; }
    using Suscripcion = Observadores<>::Suscripcion;
    [[nodiscard]] Suscripcion observar(std::function<void()> observador) {
        return cambios_.observar(std::move(observador));
    }

private:
    using DisenoDeLaCuenta = std::tuple<DisenoCompleto, std::optional<Cuenta::Previa>, Cuenta::Destinos>;

    void fijarErrorCarga(std::optional<std::string> error);
    // The design's fetch, started ahead by preparar when the design is to
    // come from the account; else started now.
    void adelantarPedido(const std::shared_ptr<Cuenta>& cuenta);
    Tarea<DisenoDeLaCuenta> pedirDiseno(std::shared_ptr<Cuenta> cuenta, std::string id);
    Tarea<std::optional<nlohmann::json>> abrirDeLaCuenta(std::shared_ptr<Cuenta> cuenta,
                                                         std::optional<Cuenta::CopiaLocal> elegida);

    MarcoEditor& editor_;
    VistaNueva vistaNueva_;
    std::unique_ptr<WebVista> vista_;
    bool listo_ = false;
    std::optional<std::string> errorCarga_;
    Observadores<> cambios_;
    // The fetch started ahead, and the design it is for.
    Adelanto<DisenoDeLaCuenta> pedido_;
    std::string pedidoDe_;
};

}  // namespace sorvenia
