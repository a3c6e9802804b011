#include "app/sorvenia_tarvel_app.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>

#include "aplicaciones/movil.h"
#include "aplicaciones/proyecto_aplicacion.h"
#include "app/aviso_preferencias.h"
#include "app/instancia_unica.h"
#include "centro/centro.h"
#include "cuenta/servicio_local.h"
#include "editor/gui/tienda_editor.h"
#include "ias/inicio_sesion.h"
#include "navegacion/abrir_por_id.h"
#include "navegacion/argumentos_lanzamiento.h"
#include "pantallas/gui/tienda_ventana.h"
#include "plataforma/adelanto.h"
#include "plataforma/argumentos.h"
#include "plataforma/guardia_hijos.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/identidad.h"
#include "plataforma/junto_al_programa.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/preferencias.h"
#include "plataforma/tarea.h"

namespace sorvenia {
namespace {

// How long a start waits for the session bus and for a running Sorvenia
// Code to answer before it says so and ends.
constexpr double segundosParaContestar = 10;

// Frees what g_variant_get_strv() gives: the array alone.
struct LiberarListaG {
    void operator()(const gchar** p) const noexcept { g_free(static_cast<gpointer>(p)); }
};

Tarea<void> barrerRestos() {
    co_await enSegundoPlano([] { GuardiaHijos::barrerRestos(GuardiaHijos::carpetaRegistros()); });
}

}  // namespace

SorveniaTarvelApp::SorveniaTarvelApp()
    : app_(Ref<GtkApplication>::adoptar(gtk_application_new(idAplicacion().c_str(), G_APPLICATION_HANDLES_OPEN))) {
    conectarSenal(app_.get(), "startup", &SorveniaTarvelApp::alArrancar, this);
    conectarSenal(app_.get(), "activate", &SorveniaTarvelApp::alActivar, this);
    conectarSenal(app_.get(), "open", &SorveniaTarvelApp::alAbrir, this);
    conectarSenal(app_.get(), "shutdown", &SorveniaTarvelApp::alApagar, this);
    // A second start's arguments reach the running one through this action.
    const auto lanzamiento = Ref<GSimpleAction>::adoptar(
        g_simple_action_new(InstanciaUnica::accionLanzamiento, G_VARIANT_TYPE_STRING_ARRAY));
    conectarSenal(lanzamiento.get(), "activate", &SorveniaTarvelApp::alLanzarOtraVez, this);
    g_action_map_add_action(comoG<GActionMap>(app_.get()), comoG<GAction>(lanzamiento.get()));
}

SorveniaTarvelApp::~SorveniaTarvelApp() = default;

int SorveniaTarvelApp::correr(int argc, char** argv) {
    std::vector<std::string> argumentos(argv, argv + argc);
    Argumentos::fijar(argumentos);
    auto* app = comoG<GApplication>(app_.get());
    // Registered here rather than in g_application_run, which would wait
    // for a running one without a limit of ours: that one may be busy.
    if (g_get_prgname() == nullptr) g_set_prgname(TextoG(g_path_get_basename(argv[0])).get());
    const double espera = segundosParaContestar * ModoPrueba::factorEspera();
    if (const auto registro = InstanciaUnica::registrar(app, espera); !registro) {
        std::fprintf(stderr, "%s\n", registro.fallo().mensaje.c_str());
        return 1;
    }
    if (g_application_get_is_remote(app)) InstanciaUnica::pasarArgumentos(app, argumentos);
    else lanzamientos_.push_back(std::move(argumentos));
    // GApplication refuses options it does not know ("--nuevo"...): it gets
    // the program and the addresses handed over by the desktop only.
    std::vector<char*> suyos{argv[0]};
    for (int i = 1; i < argc; ++i)
        if (InstanciaUnica::esEnlace(argv[i])) suyos.push_back(argv[i]);
    suyos.push_back(nullptr);
    const int estado = g_application_run(app, static_cast<int>(suyos.size() - 1), suyos.data());
    // A quit that left changes outside the account and the local copies
    // is not a clean end.
    return estado != 0 || !ventana_ ? estado : ventana_->estadoSalida();
}

void SorveniaTarvelApp::alArrancar(GApplication* app, gpointer datos) {
    auto& self = *static_cast<SorveniaTarvelApp*>(datos);
    // Before the first child: none outlives this run, and what an earlier
    // run that ended abruptly announced and left running is ended now.
    GuardiaHijos::arrancar(juntoAlPrograma(GuardiaHijos::nombrePrograma), GuardiaHijos::carpetaRegistros());
    Adelanto<void> barrido(barrerRestos());
    self.delegado_.alTerminarArranque();
    // A request to end (the session logging out, `kill`, Ctrl+C in a
    // terminal) takes the Quit item's road: the open designs are saved first.
    for (const int senal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(senal, &SorveniaTarvelApp::alPedirFin, datos);
    (void)app;
    // The window does not wait for the keyring: the account reads the
    // stored customer's key off the main thread, and the window says why
    // the system may ask for the keyring's password meanwhile.
    // Set to the local account, the application runs that service itself
    // (after the sweep, which may end one an earlier run left), and the
    // account's calls wait until it answers.
    Cuenta::Entorno entorno;
    self.servicioLocal_ = ServicioLocal::siHaceFalta(Preferencias::estandar(), juntoAlPrograma("cuenta-local"),
                                                     barrido.esperar());
    if (self.servicioLocal_) {
        entorno.antesDeLlamar = [servicio = self.servicioLocal_] { return servicio->listo(); };
        entorno.alDireccionAjena = [servicio = self.servicioLocal_] { servicio->direccionAjena(); };
    }
    self.cuenta_ = Cuenta::abrir(std::move(entorno));
    self.suscripcion_ = self.cuenta_->observar([&self](Cuenta::Cambio cambio) {
        if (cambio == Cuenta::Cambio::llavero) self.trasRestaurar();
    });
    self.trasRestaurar();
}

void SorveniaTarvelApp::trasRestaurar() {
    if (cuenta_->llavero() == Cuenta::EstadoLlavero::leyendo) return;
    restaurada_ = true;
    entregarEnlaces();
    aplicarLanzamientos();
}

void SorveniaTarvelApp::aplicarLanzamientos() {
    if (!restaurada_ || !ventana_) return;
    for (const auto& argumentos : std::exchange(lanzamientos_, {}))
        if (auto id = aplicarArgumentosLanzamiento(argumentos, cuenta_->cliente().has_value(), *nav_))
            lanzar(abrirPorId(cuenta_, nav_, std::move(*id)));
}

void SorveniaTarvelApp::alActivar(GApplication*, gpointer datos) {
    static_cast<SorveniaTarvelApp*>(datos)->mostrarVentana();
}

void SorveniaTarvelApp::alAbrir(GApplication*, gpointer archivos, gint n, gchar*, gpointer datos) {
    auto& self = *static_cast<SorveniaTarvelApp*>(datos);
    auto* lista = static_cast<GFile**>(archivos);
    for (gint i = 0; i < n; ++i) {
        const TextoG uri(g_file_get_uri(lista[i]));
        if (uri) self.enlacesPendientes_.emplace_back(uri.get());
    }
    self.mostrarVentana();
    self.entregarEnlaces();
}

void SorveniaTarvelApp::alLanzarOtraVez(GSimpleAction*, GVariant* parametro, gpointer datos) {
    auto& self = *static_cast<SorveniaTarvelApp*>(datos);
    gsize n = 0;
    const std::unique_ptr<const gchar*, LiberarListaG> lista(g_variant_get_strv(parametro, &n));
    self.lanzamientos_.emplace_back(lista.get(), lista.get() + n);
    self.mostrarVentana();
    self.aplicarLanzamientos();
}

void SorveniaTarvelApp::entregarEnlaces() {
    if (!restaurada_) return;  // delivered once the stored customer is restored
    for (const std::string& enlace : std::exchange(enlacesPendientes_, {})) Delegado::enlace(enlace);
}

void SorveniaTarvelApp::mostrarVentana() {
    if (!ventana_) {
        ventana_ = std::make_unique<Ventana>(app_.get(), cuenta_, nav_, servicioLocal_);
        menus_ = std::make_unique<Menus>(
            app_.get(), cuenta_, nav_, [this] { return ventana_->ventana(); }, [this] { ventana_->cerrar(); });
        // The hub's server starts with the first window, so that outside AI
        // clients find the application as soon as it is on screen.
        Centro::compartido().arrancar(cuenta_, nav_);
        // The editor reaches the store window, which sits above it, through this.
        usarAbridorTienda([nav = std::weak_ptr<Navegacion>(nav_)](std::shared_ptr<Cuenta> cuenta, std::string seccion,
                                                                 std::optional<std::string> ir,
                                                                 std::function<void()> alComprar) {
            TiendaVentana::abrir(std::move(cuenta), nav, std::move(seccion), std::move(ir), std::move(alComprar));
        });
        ventana_->presentar();
        trasRestaurar();
        // Settings that could not be read were moved aside while the account
        // was restored: the user learns why the sign-in page is back.
        lanzar(avisarPreferenciasApartadas(ventana_->ventana(), Preferencias::estandar()));
        return;
    }
    ventana_->presentar();
}

gboolean SorveniaTarvelApp::alPedirFin(gpointer datos) {
    auto& self = *static_cast<SorveniaTarvelApp*>(datos);
    if (self.ventana_) {
        self.ventana_->terminarPorSenal();
    } else {
        g_application_quit(comoG<GApplication>(self.app_.get()));
    }
    return G_SOURCE_CONTINUE;
}

void SorveniaTarvelApp::alApagar(GApplication*, gpointer) {
    Centro::compartido().alTerminar();
    // No app project's local server outlives the application.
    ProyectoAplicacion::pararTodos();
    // Nor a mobile build's commands, a mirror or a device bridge server we
    // started.
    Movil::cerrarTodos();
    // A sign-in of an AI tool still waiting for the browser ends with us.
    IAsLocales::terminarInicios();
    // And every page's web process: one busy in a script would not notice
    // that the application is gone, and would go on using memory.
    WebVista::terminarTodas();
}

}  // namespace sorvenia
