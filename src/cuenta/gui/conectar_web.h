#pragma once
// The sign-in screen: shown by the root view while nobody is signed in. It
// owns the page's model and web view (handler "conectar",
// "editor/conectar/conectar.html" from the resources, reachable by the test
// channel as "conectar"), and passes every change of the account's sign-in
// state (conectando, error, the link, the keyring's step) to the page.

#include <gtk/gtk.h>

#include <memory>

#include "cuenta/cuenta.h"
#include "cuenta/gui/conectar_modelo.h"

namespace sorvenia {

class WebVista;

class ConectarWeb {
public:
    explicit ConectarWeb(std::shared_ptr<Cuenta> cuenta);
    ~ConectarWeb();
    ConectarWeb(const ConectarWeb&) = delete;
    ConectarWeb& operator=(const ConectarWeb&) = delete;

    // Fills the window.
    GtkWidget* widget() const;
    ConectarModelo& modelo() { return *modelo_; }
    WebVista& vista() { return *vista_; }

    // The keyring's step as the page takes it; null when it has none.
    static nlohmann::json llavero(const Cuenta& cuenta);

private:
    void enviarEstado();

    std::weak_ptr<Cuenta> cuenta_;
    std::shared_ptr<ConectarModelo> modelo_;
    std::unique_ptr<WebVista> vista_;
    Cuenta::Suscripcion suscripcion_;
};

}  // namespace sorvenia
