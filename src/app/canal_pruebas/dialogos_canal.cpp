#include "app/canal_pruebas/dialogos_canal.h"

#include <optional>
#include <string>

#include "app/canal_pruebas/archivos_canal.h"
#include "app/canal_pruebas/orden_canal.h"
#include "app/canal_pruebas/ventana_canal.h"
#include "plataforma/gui/elegir_rutas.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::CanalPruebas {
namespace {

bool es(gpointer objeto, GType tipo) {
    return g_type_check_instance_is_a(comoG<GTypeInstance>(objeto), tipo) != FALSE;
}

// The shown modal window; the newest when several are.
GtkWindow* ventanaModal() {
    GtkWindow* modal = nullptr;
    for (GtkWindow* ventana : ventanasMostradas())
        if (gtk_window_get_modal(ventana)) modal = ventana;
    return modal;
}

bool esPanel(GtkWindow* ventana) { return es(ventana, gtk_file_chooser_get_type()) && es(ventana, gtk_dialog_get_type()); }

// The path a chooser was asked to select, hung from that chooser (not kept
// by its address: a new chooser may get the address of one gone), with the
// ticks waited since and how many to wait before asking again.
struct PeticionPanel {
    std::string ruta;
    int esperados = 0;
    int paciencia = 8;  // two seconds at first, twice as long each time
};
constexpr const char* clavePeticion = "sorvenia-canal-peticion";

void borrarPeticion(gpointer datos) { delete static_cast<PeticionPanel*>(datos); }

// Whether `ruta` should be asked of the chooser now. The chooser selects it
// once it has read its folder; until then the request waits. A chooser
// busy with its own start (its recent files, say) may drop what it was
// asked, so a request still unmet after a while is asked again, each time
// waiting twice as long, rather than waited for in vain.
bool tocaPedir(GtkWindow* panel, const std::string& ruta) {
    auto* pedida = static_cast<PeticionPanel*>(g_object_get_data(comoG<GObject>(panel), clavePeticion));
    if (pedida != nullptr && pedida->ruta == ruta && ++pedida->esperados < pedida->paciencia) return false;
    const int paciencia = pedida != nullptr && pedida->ruta == ruta ? pedida->paciencia * 2 : PeticionPanel{}.paciencia;
    g_object_set_data_full(comoG<GObject>(panel), clavePeticion, new PeticionPanel{ruta, 0, paciencia},
                           &borrarPeticion);
    return true;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// Asks the chooser to select `ruta`. A save chooser gets the whole path in
// its name box, as a person may type it: the chooser takes a name that is a
// path as that path at once. Moving it to the folder instead would start a
// folder change, and one started while the chooser is still reading the
// folder it was opened in cancels that reading, which GTK's chooser answers
// by moving to the cancelled folder's parent and showing an error window
// over itself.
void pedirRuta(GtkFileChooser* panel, const std::string& ruta) {
    if (gtk_file_chooser_get_action(panel) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_current_name(panel, ruta.c_str());
        return;
    }
    const auto elegido = Ref<GFile>::adoptar(g_file_new_for_path(ruta.c_str()));
    gtk_file_chooser_set_file(panel, elegido.get(), nullptr);
}

// The file the chooser has selected, or else the folder it shows; nothing
// while it is still starting and shows no place yet.
std::optional<std::string> rutaElegida(GtkFileChooser* panel) {
    auto archivo = Ref<GFile>::adoptar(gtk_file_chooser_get_file(panel));
    if (!archivo) archivo = Ref<GFile>::adoptar(gtk_file_chooser_get_current_folder(panel));
    const TextoG ruta(archivo ? g_file_get_path(archivo.get()) : nullptr);
    if (!ruta) return std::nullopt;
    return std::string(ruta.get());
}
G_GNUC_END_IGNORE_DEPRECATIONS

void anadir(GtkWidget* widget, ContenidoAlerta& contenido) {
    if (es(widget, gtk_button_get_type())) {
        const char* titulo = gtk_button_get_label(comoG<GtkButton>(widget));
        if (titulo != nullptr && *titulo != '\0') {
            contenido.botones.push_back(widget);
            return;
        }
    } else if (es(widget, gtk_label_get_type())) {
        const char* texto = gtk_label_get_text(comoG<GtkLabel>(widget));
        if (texto != nullptr && *texto != '\0') contenido.textos.emplace_back(texto);
    }
    for (GtkWidget* hijo = gtk_widget_get_first_child(widget); hijo != nullptr; hijo = gtk_widget_get_next_sibling(hijo))
        anadir(hijo, contenido);
}

}  // namespace

nlohmann::json ContenidoAlerta::comoJSON() const {
    nlohmann::json titulos = nlohmann::json::array();
    for (GtkWidget* boton : botones) titulos.push_back(gtk_button_get_label(comoG<GtkButton>(boton)));
    return {{"textos", textos}, {"botones", titulos}};
}

ContenidoAlerta recorrer(GtkWidget* raiz) {
    ContenidoAlerta contenido;
    if (raiz != nullptr) anadir(raiz, contenido);
    return contenido;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void mirarPanel() {
    const auto archivo = enCarpeta("panel.elegir");
    const auto peticion = leerPeticion(archivo);
    if (!peticion) return;
    GtkWindow* panel = ventanaModal();
    if (panel == nullptr || !esPanel(panel)) return;
    if (recortarPeticion(*peticion) == "cancelar") {
        borrar(archivo);
        gtk_dialog_response(comoG<GtkDialog>(panel), GTK_RESPONSE_CANCEL);
        escribirAtomico(enCarpeta("panel.hecho"), "cancelado\n");
        return;
    }
    // An absolute path is chosen first, never while the chooser reads a
    // folder (choosing would cancel that reading); the request waits until
    // the chooser has selected it.
    const std::string pedida(recortarPeticion(*peticion));
    auto* selector = comoG<GtkFileChooser>(panel);
    if (pedida.starts_with('/') && rutaElegida(selector) != pedida) {
        if (!selectorOcupado(selector) && tocaPedir(panel, pedida)) pedirRuta(selector, pedida);
        return;
    }
    // Any other answer accepts what the chooser shows, once it shows a
    // place: one still starting (on a busy machine, seconds after it
    // appeared) has no folder yet, and accepting then would choose nothing.
    const auto ruta = rutaElegida(selector);
    if (!ruta || selectorOcupado(selector)) return;
    borrar(archivo);
    gtk_dialog_response(comoG<GtkDialog>(panel), GTK_RESPONSE_ACCEPT);
    escribirAtomico(enCarpeta("panel.hecho"), *ruta + "\n");
}
G_GNUC_END_IGNORE_DEPRECATIONS

void mirarBoton() {
    const auto archivo = enCarpeta("boton.pulsar");
    const auto peticion = leerPeticion(archivo);
    if (!peticion) return;
    GtkWindow* alerta = ventanaModal();
    if (alerta == nullptr || esPanel(alerta) || gtk_window_get_child(alerta) == nullptr) return;
    borrar(archivo);
    const ContenidoAlerta contenido = recorrer(gtk_window_get_child(alerta));
    // Whole or not at all: a reader may take the file as soon as it exists.
    escribirAtomico(enCarpeta("boton.hecho"), contenido.comoJSON().dump());
    const std::string_view titulo = recortarPeticion(*peticion);
    if (titulo == "?") return;
    for (GtkWidget* boton : contenido.botones)
        if (titulo == gtk_button_get_label(comoG<GtkButton>(boton))) {
            gtk_widget_activate(boton);
            return;
        }
}

}  // namespace sorvenia::CanalPruebas
