#pragma once
// The application's one window: "Sorvenia Code", 1440 × 900 at first, never
// smaller than 1000 × 640, always dark, showing the root view. Closing it
// quits the application (GTK ends the run when its last window goes), once
// the open designs' changes are saved (five seconds at most). Changes held
// only in memory after that are never dropped silently: the user is asked
// whether to quit anyway; a request to end leaves them in a last folder and
// makes the exit status an error. While the local account service this
// application runs does not answer, a notice says so over every screen.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "app/aviso_servicio.h"
#include "app/foco_menus.h"
#include "app/presentador_ajustes.h"
#include "app/raiz.h"
#include "plataforma/objeto_g.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Ventana {
public:
    // `servicio`: the local account service this run started, if any.
    Ventana(GtkApplication* app, std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav,
            std::shared_ptr<ServicioLocal> servicio = nullptr);
    Ventana(const Ventana&) = delete;
    Ventana& operator=(const Ventana&) = delete;

    void presentar();
    // Closes the window the way the user does: after the final saves.
    void cerrar();
    // The same for a request to end (a signal): nobody is asked; changes
    // held only in memory go to the last folder and are reported on the
    // standard error. An open question about them ends this way too.
    void terminarPorSenal();
    // 0, or 1 once a quit has left changes outside the account and the
    // local copies: the process's exit status.
    int estadoSalida() const { return estadoSalida_; }
    GtkWindow* ventana() const { return ventana_.get(); }
    const Raiz& raiz() const { return raiz_; }

private:
    static gboolean alPedirCierre(GtkWindow* ventana, gpointer datos);
    // True when the close must wait for the final saves.
    bool retenerCierre();
    // After the final saves: quits, asks, or leaves the changes held only
    // in memory in the last folder.
    void despuesDeGuardar();
    Tarea<void> preguntarSiSalir(std::string nombres);
    void dejarCopiasYSalir();
    // Stops the agents, then closes for good.
    void salirYa();

    std::shared_ptr<Navegacion> nav_;
    bool cerrable_ = false;
    bool esperando_ = false;
    bool porSenal_ = false;
    int estadoSalida_ = 0;
    std::optional<TareaLanzada> pregunta_;
    Raiz raiz_;
    AvisoServicio avisoServicio_;
    Ref<GtkWindow> ventana_;
    PresentadorAjustes ajustes_;
    FocoMenus focoMenus_;
};

}  // namespace sorvenia
