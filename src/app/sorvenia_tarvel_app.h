#pragma once
// The application structure: the GTK application with its id (one running
// instance per id: a second start hands its arguments and URLs to the first
// and ends, see instancia_unica.h), the account for the whole run, the
// delegate and the one window.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/delegado.h"
#include "app/menus.h"
#include "navegacion/navegacion.h"
#include "app/ventana.h"
#include "cuenta/cuenta.h"
#include "cuenta/servicio_local.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {

class SorveniaTarvelApp {
public:
    // The id comes from idAplicacion(): set it first.
    SorveniaTarvelApp();
    ~SorveniaTarvelApp();
    SorveniaTarvelApp(const SorveniaTarvelApp&) = delete;
    SorveniaTarvelApp& operator=(const SorveniaTarvelApp&) = delete;

    // Runs until the window closes; the process's exit status.
    int correr(int argc, char** argv);

private:
    static void alArrancar(GApplication* app, gpointer datos);
    static void alActivar(GApplication* app, gpointer datos);
    static void alAbrir(GApplication* app, gpointer archivos, gint n, gchar* pista, gpointer datos);
    static void alApagar(GApplication* app, gpointer datos);
    static gboolean alPedirFin(gpointer datos);
    static void alLanzarOtraVez(GSimpleAction* accion, GVariant* parametro, gpointer datos);

    void mostrarVentana();
    void entregarEnlaces();
    // Once the stored customer is restored (or not): the handed-over links
    // and the launch arguments, which depend on who is signed in.
    void trasRestaurar();
    // The launch arguments waiting, once the window is up and the stored
    // customer restored: each start's, this one's and every later one's,
    // with whoever is signed in then.
    void aplicarLanzamientos();

    Ref<GtkApplication> app_;
    Delegado delegado_;
    // The local account service this run started, when it is set to it.
    std::shared_ptr<ServicioLocal> servicioLocal_;
    std::shared_ptr<Cuenta> cuenta_;
    std::shared_ptr<Navegacion> nav_ = std::make_shared<Navegacion>();
    std::unique_ptr<Ventana> ventana_;
    std::unique_ptr<Menus> menus_;
    // URLs that came before the stored customer was restored.
    std::vector<std::string> enlacesPendientes_;
    // Each start's arguments, the program path first, not applied yet.
    std::vector<std::vector<std::string>> lanzamientos_;
    bool restaurada_ = false;
    Cuenta::Suscripcion suscripcion_;
};

}  // namespace sorvenia
