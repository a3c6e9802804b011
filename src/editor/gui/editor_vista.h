#pragma once
// EditorVista: the screen of one open design. It owns (with the job
// registry) the design's editor model, shows its page over the whole window,
// and covers it with a card when the design cannot be loaded. Going away, it
// lets the model leave.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "editor/gui/carga_editor.h"
#include "navegacion/plantilla.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {

class Cuenta;
class EditorAbierto;
class Navegacion;
class WebVista;

class EditorVista {
public:
    EditorVista(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::optional<std::string> disenoId,
                std::optional<Plantilla> plantilla);
    ~EditorVista();
    EditorVista(const EditorVista&) = delete;
    EditorVista& operator=(const EditorVista&) = delete;

    GtkWidget* widget() const { return comoG<GtkWidget>(capas_.get()); }
    const std::shared_ptr<EditorAbierto>& modelo() const { return modelo_; }
    // The design's page view; none while the model has none.
    WebVista* web() const;
    // Whether the load-error card covers the page.
    bool muestraError() const { return tarjeta_ != nullptr; }

private:
    // A parked editor of the same design is taken back; otherwise a new one.
    static std::shared_ptr<EditorAbierto> elegirModelo(const std::optional<std::string>& disenoId);
    void mostrarError();

    std::shared_ptr<EditorAbierto> modelo_;
    std::weak_ptr<Navegacion> nav_;
    Ref<GtkOverlay> capas_;
    GtkWidget* tarjeta_ = nullptr;  // the overlay owns it
    CargaEditor::Suscripcion suscripcion_;
};

}  // namespace sorvenia
