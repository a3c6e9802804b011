// The store page's messages. The view hands over only objects posted by our
// own store page's top frame, never by a panel page; each "tipo" is one
// short handler that reads the keys it needs and ignores the message when
// one is missing.

#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "cuenta/enlace_conexion.h"
#include "navegacion/navegacion.h"
#include "pantallas/gui/tienda_ventana.h"
#include "pantallas/politica_tienda.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/gui/enlace_sin_abrir.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using Mensaje::texto;

// The application's other windows come forward: the main one shows the
// screen the store sent the user to.
void traerVentanaPrincipal(GtkWindow* tienda) {
    GApplication* app = g_application_get_default();
    if (app == nullptr) return;
    for (GList* l = gtk_application_get_windows(comoG<GtkApplication>(app)); l != nullptr; l = l->next)
        if (l->data != tienda) {
            gtk_window_present(comoG<GtkWindow>(l->data));
            return;
        }
}

}  // namespace

TiendaVentana::TiendaVentana(Clave, std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::string seccion,
                             AlComprar alComprar, Ref<WebKitNetworkSession> sesion)
    : PaginaNativa({.nombre = "tienda",
                    .archivo = std::filesystem::path("tienda") / "tienda.html",
                    .inspeccionable = false,
                    .sesion = sesion.get()}),
      cuenta_(std::move(cuenta)),
      nav_(std::move(nav)),
      seccion_(std::move(seccion)),
      alComprar_(std::move(alComprar)),
      sesion_(std::move(sesion)) {
    manejar("listo", [this](const Json&) {
        if (cuenta_.expired()) return;
        tiendaLista_ = true;
        lanzar(mandarDatos(shared_from_this()));
        if (auto e = std::exchange(errorPendiente_, std::nullopt)) js("error", *e);
    });
    manejar("ir", [this](const Json& m) {
        const auto ir = texto(m, "ir");
        if (ir && PoliticaTienda::esRutaPanel(*ir) && !cuenta_.expired()) lanzar(irAlPanel(shared_from_this(), *ir));
    });
    manejar("seccion", [this](const Json& m) {
        if (auto s = texto(m, "seccion")) seccion_ = std::move(*s);
    });
    manejar("navegador", [this](const Json& m) {
        const auto ir = texto(m, "ir");
        const auto cuenta = cuenta_.lock();
        if (ir && PoliticaTienda::esRutaPanel(*ir) && cuenta)
            (void)abrirOEnsenarEnlace(ventana(), anadirRuta(cuenta->servidor(), ir->substr(1)));
    });
    manejar("cerrar", [this](const Json&) { cerrar(); });
    manejar("servidores", [this](const Json&) {
        if (const auto nav = nav_.lock()) nav->fijarPantalla(Navegacion::Pantalla::servidores());
        traerVentanaPrincipal(ventana());
    });
    manejar("web", [this](const Json& m) {
        const auto dominio = texto(m, "dominio");
        if (dominio && PoliticaTienda::esDominio(*dominio)) (void)abrirOEnsenarEnlace(ventana(), "https://" + *dominio);
    });
}

}  // namespace sorvenia
