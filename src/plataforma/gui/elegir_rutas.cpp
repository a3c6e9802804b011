/*
 * Shows a modal GTK file chooser built from a PeticionRutas and turns its answer into a coroutine
 * result. The chooser's "response" and "destroy" signals share one Espera through heap copies of a
 * shared_ptr, so whichever signal comes first answers and the other is ignored. An accepted answer
 * collects the selected files, else the single file, else the shown folder when folders are
 * wanted. elegirRutas keeps its own reference to the chooser so that a wait that ends any other
 * way still closes it.
 */
#include "plataforma/gui/elegir_rutas.h"

#include <functional>
#include <memory>
#include <string_view>

#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Eleccion = std::optional<std::vector<fs::path>>;
using Listo = std::function<void(Eleccion)>;

// Shared by the chooser's two signals: whichever comes first answers.
struct Espera {
    // Called once at most, by responder; the chooser's destroy after a response would otherwise
    // answer a second time.
    Listo listo;
    bool respondido = false;
    void responder(Eleccion e) {
        if (respondido) return;
        respondido = true;
        listo(std::move(e));
    }
};

// Nothing for a null file or one that g_file_get_path gives no local path for; such files are left
// out of the choice.
std::optional<fs::path> rutaDe(GFile* archivo) {
    if (archivo == nullptr) return std::nullopt;
    const TextoG ruta(g_file_get_path(archivo));
    if (!ruta) return std::nullopt;
    return fs::path(ruta.get());
}

// The answer of the button that takes folders (botonCarpeta).
constexpr int respuestaCarpeta = 1;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
std::vector<fs::path> elegidas(GtkFileChooser* panel, bool carpetaMostrada) {
    std::vector<fs::path> rutas;
    const auto archivos = Ref<GListModel>::adoptar(gtk_file_chooser_get_files(panel));
    for (guint i = 0; archivos && i < g_list_model_get_n_items(archivos.get()); ++i) {
        const auto archivo = Ref<GFile>::adoptar(comoG<GFile>(g_list_model_get_item(archivos.get(), i)));
        if (auto ruta = rutaDe(archivo.get())) rutas.push_back(std::move(*ruta));
    }
    if (rutas.empty())
        if (auto ruta = rutaDe(Ref<GFile>::adoptar(gtk_file_chooser_get_file(panel)).get()))
            rutas.push_back(std::move(*ruta));
    if (rutas.empty() &&
        (carpetaMostrada || gtk_file_chooser_get_action(panel) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER))
        if (auto ruta = rutaDe(Ref<GFile>::adoptar(gtk_file_chooser_get_current_folder(panel)).get()))
            rutas.push_back(std::move(*ruta));
    return rutas;
}

void alResponder(GtkDialog* dialogo, int respuesta, gpointer datos) {
    // Copied, so the Espera outlives the destroy below, which may free the closure data this
    // pointer points to.
    auto espera = *static_cast<std::shared_ptr<Espera>*>(datos);
    Eleccion eleccion;
    // Only the accept button and the folder button choose; cancel, or an accept that yields no
    // path, answers nothing.
    if (respuesta == GTK_RESPONSE_ACCEPT || respuesta == respuestaCarpeta)
        if (auto rutas = elegidas(comoG<GtkFileChooser>(dialogo), respuesta == respuestaCarpeta); !rutas.empty())
            eleccion = std::move(rutas);
    espera->responder(std::move(eleccion));
    // This destroy emits "destroy", whose answer responder ignores because this one came first.
    gtk_window_destroy(comoG<GtkWindow>(dialogo));
}

void alDestruir(GtkWidget*, gpointer datos) {
    (*static_cast<std::shared_ptr<Espera>*>(datos))->responder(std::nullopt);
}

// Each connection owns its own heap copy of the shared_ptr; GLib frees it when the handler goes.
void liberar(gpointer datos, GClosure*) { delete static_cast<std::shared_ptr<Espera>*>(datos); }

void conectar(GtkWidget* panel, const char* senal, GCallback funcion, const std::shared_ptr<Espera>& espera) {
    // The Espera lives as long as either connection holds a copy.
    g_signal_connect_data(panel, senal, funcion, new std::shared_ptr<Espera>(espera), &liberar,
                          static_cast<GConnectFlags>(0));
}

GtkFileChooserAction accion(ModoEleccion modo) {
    switch (modo) {
        case ModoEleccion::carpeta: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        case ModoEleccion::guardar: return GTK_FILE_CHOOSER_ACTION_SAVE;
        case ModoEleccion::abrir: break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// The folder button, the multiple choice and the filter are set in open mode only; the suggested
// name in save mode only.
GtkWidget* crearPanel(GtkWindow* padre, const PeticionRutas& p) {
    GtkWidget* panel = gtk_file_chooser_dialog_new(p.titulo.c_str(), padre, accion(p.modo), "Cancelar",
                                                   GTK_RESPONSE_CANCEL, p.boton.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(comoG<GtkWindow>(panel), TRUE);
    if (p.modo == ModoEleccion::abrir && !p.botonCarpeta.empty())
        gtk_dialog_add_button(comoG<GtkDialog>(panel), p.botonCarpeta.c_str(), respuestaCarpeta);
    auto* chooser = comoG<GtkFileChooser>(panel);
    if (p.modo == ModoEleccion::abrir) gtk_file_chooser_set_select_multiple(chooser, p.varios ? TRUE : FALSE);
    if (p.modo == ModoEleccion::abrir && !p.patrones.empty()) {
        GtkFileFilter* filtro = gtk_file_filter_new();
        gtk_file_filter_set_name(filtro, p.nombreFiltro.c_str());
        for (const std::string& patron : p.patrones) gtk_file_filter_add_pattern(filtro, patron.c_str());
        gtk_file_chooser_add_filter(chooser, filtro);
        // The chooser keeps the filter; this drops the reference gtk_file_filter_new gave.
        g_object_unref(filtro);
    }
    if (p.carpetaInicial) {
        const auto carpeta = Ref<GFile>::adoptar(g_file_new_for_path(p.carpetaInicial->c_str()));
        // Errors are not reported (no GError); GTK's own folder then stays.
        gtk_file_chooser_set_current_folder(chooser, carpeta.get(), nullptr);
    }
    if (p.modo == ModoEleccion::guardar) gtk_file_chooser_set_current_name(chooser, p.nombreSugerido.c_str());
    return panel;
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

GtkWindow* ventanaDe(GtkWidget* widget) {
    // The root may be something other than a GtkWindow, which also gives null.
    if (widget == nullptr) return nullptr;
    GtkRoot* raiz = gtk_widget_get_root(widget);
    return raiz != nullptr && GTK_IS_WINDOW(raiz) ? GTK_WINDOW(raiz) : nullptr;
}

Tarea<std::optional<std::vector<fs::path>>> elegirRutas(GtkWindow* padre, PeticionRutas peticion) {
    // Held here so that a cancelled wait closes the chooser it leaves.
    auto panel = Ref<GtkWidget>::compartir(crearPanel(padre, peticion));
    struct Cerrar {
        Ref<GtkWidget> panel;
        // Runs whenever the coroutine frame ends. After an answer alResponder has destroyed the
        // chooser, which is then neither realized nor visible, so only a cancelled or abandoned
        // wait destroys it here.
        ~Cerrar() {
            if (gtk_widget_get_realized(panel.get()) || gtk_widget_get_visible(panel.get()))
                gtk_window_destroy(comoG<GtkWindow>(panel.get()));
        }
    } cerrar{panel};
    // Both handlers are connected before the chooser is presented, so no response can come before
    // they listen.
    co_return co_await conRetrollamada<Eleccion>([&panel](Listo listo) {
        auto espera = std::make_shared<Espera>();
        espera->listo = std::move(listo);
        conectar(panel.get(), "response", G_CALLBACK(alResponder), espera);
        conectar(panel.get(), "destroy", G_CALLBACK(alDestruir), espera);
        gtk_window_present(comoG<GtkWindow>(panel.get()));
    });
}

bool selectorOcupado(GtkFileChooser* selector) {
    // GTK's chooser marks its busy time by the "progress" named cursor on its root; any other
    // cursor, none, or no root counts as idle.
    GtkRoot* raiz = gtk_widget_get_root(comoG<GtkWidget>(selector));
    GdkCursor* puntero = raiz != nullptr ? gtk_widget_get_cursor(comoG<GtkWidget>(raiz)) : nullptr;
    const char* nombre = puntero != nullptr ? gdk_cursor_get_name(puntero) : nullptr;
    return nombre != nullptr && std::string_view(nombre) == "progress";
}

}  // namespace sorvenia
