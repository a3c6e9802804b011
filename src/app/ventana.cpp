#include "app/ventana.h"

#include <iostream>

#include "navegacion/salida.h"
#include "plataforma/gui/alerta.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia {
namespace {

constexpr int anchoInicial = 1440, altoInicial = 900;
constexpr int anchoMinimo = 1000, altoMinimo = 640;
constexpr double segundosParaGuardar = 5.0;
// How long the agents get to end by themselves at quit.
constexpr double segundosParaParar = 2.0;

// A flat black title bar with no title: the window reads as one dark surface.
GtkWidget* barraTitulo() {
    GtkWidget* barra = gtk_header_bar_new();
    gtk_header_bar_set_title_widget(comoG<GtkHeaderBar>(barra), gtk_label_new(nullptr));
    gtk_widget_add_css_class(barra, "sorvenia-barra");
    return barra;
}

void aplicarEstilo(GtkWidget* widget) {
    static constexpr const char* css =
        ".sorvenia-barra { background: #000; box-shadow: none; border: none; min-height: 30px; }\n"
        "window.sorvenia { background: #000; }\n";
    const auto proveedor = Ref<GtkCssProvider>::adoptar(gtk_css_provider_new());
    gtk_css_provider_load_from_data(proveedor.get(), css, -1);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(widget),
                                               comoG<GtkStyleProvider>(proveedor.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

Ventana::Ventana(GtkApplication* app, std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav,
                 std::shared_ptr<ServicioLocal> servicio)
    : nav_(nav),
      raiz_(std::move(cuenta), std::move(nav)),
      avisoServicio_(std::move(servicio), raiz_),
      ventana_(Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_application_window_new(app)))),
      ajustes_(nav_, ventana_.get()),
      focoMenus_(ventana_.get()) {
    GtkWidget* widget = comoG<GtkWidget>(ventana_.get());
    aplicarEstilo(widget);
    gtk_widget_add_css_class(widget, "sorvenia");
    gtk_window_set_title(ventana_.get(), "Sorvenia Code");
    gtk_window_set_titlebar(ventana_.get(), barraTitulo());
    gtk_window_set_default_size(ventana_.get(), anchoInicial, altoInicial);
    gtk_widget_set_size_request(raiz_.widget(), anchoMinimo, altoMinimo);
    gtk_window_set_child(ventana_.get(), avisoServicio_.widget());
    gtk_application_window_set_show_menubar(comoG<GtkApplicationWindow>(ventana_.get()), TRUE);
    g_signal_connect(ventana_.get(), "close-request", G_CALLBACK(&Ventana::alPedirCierre), this);
}

void Ventana::cerrar() { gtk_window_close(ventana_.get()); }

gboolean Ventana::alPedirCierre(GtkWindow*, gpointer datos) {
    return static_cast<Ventana*>(datos)->retenerCierre() ? TRUE : FALSE;
}

bool Ventana::retenerCierre() {
    if (cerrable_) return false;
    if (esperando_) return true;
    // Open sheets close first: the editor's page hears of it.
    nav_->fijarAjustes(false);
    nav_->fijarAgentes(false);
    auto editores = editoresPorGuardar();
    if (editores.empty() && agentesEnMarcha().empty()) return false;
    esperando_ = true;
    // The saves first (an agent's last step may still be arriving), then
    // the agents go: none outlives the application.
    guardarAntesDeSalir(std::move(editores), segundosParaGuardar * ModoPrueba::factorEspera(),
                        [this] { despuesDeGuardar(); });
    return true;
}

void Ventana::terminarPorSenal() {
    porSenal_ = true;
    // A question on screen ends as if unanswered, and its end takes the
    // signal's road.
    if (pregunta_ && !pregunta_->terminada()) {
        pregunta_->cancelar();
        return;
    }
    cerrar();
}

void Ventana::despuesDeGuardar() {
    const auto enMemoria = editoresSoloEnMemoria();
    if (enMemoria.empty()) {
        salirYa();
    } else if (porSenal_) {
        dejarCopiasYSalir();
    } else {
        pregunta_ = lanzar(preguntarSiSalir(nombresDeEditores(enMemoria)));
    }
}

Tarea<void> Ventana::preguntarSiSalir(std::string nombres) {
    std::optional<std::size_t> boton;
    try {
        boton = co_await alerta(ventana_.get(), "Hay cambios que no se han guardado en ningún sitio",
                                "No se han podido subir a tu cuenta ni guardar en este ordenador los cambios de " +
                                    nombres + ". Si sales ahora, se pierden.",
                                {"Seguir en Sorvenia Code", "Salir y perder los cambios"});
    } catch (const TareaCancelada&) {
        boton.reset();
    }
    if (porSenal_) {
        dejarCopiasYSalir();
    } else if (boton == 1) {
        salirYa();
    } else {
        // Staying: the editors keep trying, and the next close asks again.
        esperando_ = false;
    }
}

// Nobody can be asked: the changes go to the last folder, the standard
// error says where (or that they are lost), and the exit status says that
// the quit did not end with everything saved.
void Ventana::dejarCopiasYSalir() {
    std::cerr << dejarCopiasDeEmergencia(editoresSoloEnMemoria(), carpetaDeEmergencia()) << std::flush;
    estadoSalida_ = 1;
    salirYa();
}

void Ventana::salirYa() {
    pararAgentesAntesDeSalir(agentesEnMarcha(), segundosParaParar, [this] {
        cerrable_ = true;
        gtk_window_close(ventana_.get());
    });
}

void Ventana::presentar() { gtk_window_present(ventana_.get()); }

}  // namespace sorvenia
