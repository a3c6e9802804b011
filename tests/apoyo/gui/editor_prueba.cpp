/*
 * Provides shared helpers and the fixture for the editor page tests. Free functions build the load
 * the page receives and read its autosave state and its rectangles. EditorPrueba holds one
 * WebVista, the Buzon on it and, after enVentana, a window holding the view. abrirEditor has to
 * run before the other members, which all use vista_.
 */
#include "editor_prueba.h"

#include <utility>

#include "editor/subidas_finales.h"
#include "esperar_bucle.h"
#include "plataforma/gui/iniciar_gtk.h"

namespace sorvenia::prueba {

using nlohmann::json;

bool esperarSubidasFinales() {
    // Runs the main loop until SubidasFinales::lista() is empty, for at most 30 s times the wait
    // factor.
    return esperarHasta([] { return SubidasFinales::lista().empty(); }, std::chrono::seconds(30));
}

std::filesystem::path carpetaEditor() { return std::filesystem::path(SORVENIA_FUENTE) / "resources/editor"; }

json cargaEditor(json doc, const std::string& nombre, const json& cambios) {
    json carga = {{"doc", std::move(doc)},          {"nombre", nombre},
                  {"ias", json::array()},           {"chats", json::array()},
                  {"fuentes", json::array()},       {"tarjetaAgentes", false},
                  {"integraciones", json::array()}, {"agentesConectados", json::array()}};
    // update replaces whole top-level keys: {"ias": [x]} replaces the empty list, and a key that
    // is not among the defaults is added.
    carga.update(cambios);
    return carga;
}

namespace {

// A state that is not an object, such as null before the first "estado" call, reads as empty text.
// It then counts as not uploading and as calm.
std::string textoGuardado(const json& estado) { return estado.is_object() ? estado.value("guardado", "") : ""; }

}  // namespace

// Only the ending is checked, so any text before «guardando…» still counts as an upload under way.
bool subiendoSegun(const json& estado) { return textoGuardado(estado).ends_with("guardando…"); }

bool enCalmaSegun(const json& estado) {
    return !subiendoSegun(estado) && textoGuardado(estado) != "cambios sin guardar";
}

bool cruzan(const json& a, const json& b) {
    // Comparisons are strict: [0,0,10,10] and [10,0,20,10] only share an edge and do not cross.
    return a[0].get<double>() < b[2].get<double>() && b[0].get<double>() < a[2].get<double>() &&
           a[1].get<double>() < b[3].get<double>() && b[1].get<double>() < a[3].get<double>();
}

bool dentro(const json& a, const json& marco) {
    // Each side may overshoot by half a pixel: [0,0,10.4,10] lies within [0,0,10,10], but
    // [0,0,10.6,10] does not.
    return a[0].get<double>() >= marco[0].get<double>() - 0.5 && a[1].get<double>() >= marco[1].get<double>() - 0.5 &&
           a[2].get<double>() <= marco[2].get<double>() + 0.5 && a[3].get<double>() <= marco[3].get<double>() + 0.5;
}

void EditorPrueba::SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run)."; }

void EditorPrueba::abrirEditor(const OpcionesWebVista& opciones, const std::function<void(WebVista&)>& antesDeCargar) {
    vista_ = std::make_unique<WebVista>("tarvel", opciones);
    if (antesDeCargar) antesDeCargar(*vista_);
    // The Buzon is made before the page loads, so it is listening when the page posts «listo».
    buzon_ = std::make_unique<Buzon>(*vista_);
    vista_->cargarPagina(carpetaEditor() / "tarvel" / "index.html", carpetaEditor());
    ASSERT_NE(buzon_->esperar("listo"), nullptr) << "La página no ha dicho «listo».";
}

json EditorPrueba::llamar(const std::string& cuerpo, json argumentos) {
    return llamarEnPagina(*vista_, cuerpo, std::move(argumentos));
}

void EditorPrueba::cargar(const json& carga) { llamar("window.tarvel.cargar(dato); return true;", {{"dato", carga}}); }

void EditorPrueba::dimensionar(int ancho, int alto) {
    // The snapshot lays the page out at `ancho`. If it does not arrive in time, value() throws and
    // the test stops.
    ASSERT_TRUE(esperarTarea(vista_->instantanea(ancho, FormatoImagen::png)).value().ok());
    llamar("document.documentElement.style.height = alto + 'px'; window.dispatchEvent(new Event('resize')); return 1;",
           {{"alto", alto}});
}

std::optional<Foto> EditorPrueba::fotografiarPagina(int ancho, const std::string& nombre) {
    const auto png = esperarTarea(vista_->instantanea(ancho, FormatoImagen::png));
    // Nothing from esperarTarea means the snapshot ran out of time. A result that is not ok
    // carries the view's own message. Both cases add a non-fatal failure and give nothing.
    if (!png.has_value()) {
        ADD_FAILURE() << nombre << ": la vista no ha dado la imagen a tiempo.";
        return std::nullopt;
    }
    if (!png->ok()) {
        ADD_FAILURE() << nombre << ": " << png->fallo().mensaje;
        return std::nullopt;
    }
    return guardarFoto(**png, nombre);
}

void EditorPrueba::enVentana(int ancho, int alto) {
    // The window is created only on the first call; later calls only change its size.
    if (!ventana_) {
        ventana_ = Ref<GtkWindow>::compartir(GTK_WINDOW(gtk_window_new()));
        gtk_window_set_child(ventana_.get(), vista_->widget());
        gtk_window_present(ventana_.get());
    }
    gtk_window_set_default_size(ventana_.get(), ancho, alto);
    const json tamano = {{"ancho", ancho}, {"alto", alto}};
    // Asks the page again on each turn of the loop until both innerWidth and innerHeight match the
    // requested size.
    ASSERT_TRUE(esperarHasta([&] {
        return llamar("return innerWidth === ancho && innerHeight === alto;", tamano) == json(true);
    })) << "La página no ha tomado el tamaño "
        << tamano;
}

std::optional<Foto> EditorPrueba::fotografiarVentana(const std::string& nombre) {
    pausa(300);  // the view hands the window its last frame
    const auto png = pngDeVentana(ventana_.get());
    if (png.empty()) {
        ADD_FAILURE() << nombre << ": la ventana no ha dado la imagen.";
        return std::nullopt;
    }
    return guardarFoto(png, nombre);
}

void EditorPrueba::TearDown() {
    // A test that never called enVentana has no window. Otherwise the view is taken out of the
    // window before the window is destroyed, and ventana_ is emptied.
    if (!ventana_) return;
    gtk_window_set_child(ventana_.get(), nullptr);
    gtk_window_destroy(ventana_.get());
    ventana_ = {};
}

}  // namespace sorvenia::prueba
