#include "app/aviso_servicio.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/raiz.h"
#include "plataforma/gui/tema.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

// The look of the pages' error notices (resources/editor/comun/avisos.css):
// a raised dark card with a red edge and light red text, and their close
// button.
constexpr const char* hoja =
    ".sorvenia-aviso-servicio { background: #23242b; border: 1px solid rgba(255, 107, 107, 0.5); "
    "border-radius: 12px; padding: 10px 10px 10px 16px; box-shadow: 0 14px 40px rgba(0, 0, 0, 0.5); }\n"
    ".sorvenia-aviso-servicio label { color: #ffb3b3; font-family: \"Inter\", sans-serif; font-size: 13px; }\n"
    ".sorvenia-aviso-servicio spinner { color: #ffb3b3; }\n"
    ".sorvenia-aviso-servicio button { background: none; border: none; box-shadow: none; min-width: 0; "
    "min-height: 0; padding: 0 6px; color: #9a9ca6; font-size: 18px; }\n"
    ".sorvenia-aviso-servicio button:hover { color: #e6e7eb; }\n";
constexpr int espacio = 10;
// The text's width at most, and at least when the room is narrower: a
// wrapping label's natural width is either its whole text on one line or a
// guess from a number of letters, wider than the lines it then wraps into,
// so the width is set. A few letters ask for less than any of these.
constexpr int anchoTexto = 560;
constexpr int anchoTextoMinimo = 240;
constexpr int pocasLetras = 20;
// Where a page's notices go when it places them nowhere else (the
// defaults of avisos.css), and the gap kept above the page's own notices.
constexpr AvisoServicio::Hueco huecoPorDefecto{.izquierda = 16, .derecha = 16, .abajo = 28};
constexpr double huecoSobreAvisos = 8;
// How often the place is looked at again while the card shows (the page
// may open a panel, show a notice, or be replaced by another screen's), and
// how long the page may take to say where it is.
constexpr double segundosEntreMiradas = 0.5;
constexpr double segundosPagina = 1.0;

// The box of the page's notice stack (comun/avisos.css), measured on a box
// of that class made for the purpose when the page has shown no notice yet:
// the margins it leaves, and how high the stack's notices reach.
constexpr const char* guionHueco = R"(
  let caja = document.getElementById("avisos");
  const prestada = !caja && document.body !== null;
  if (prestada) {
    caja = document.createElement("div");
    caja.className = "avisos";
    document.body.append(caja);
  }
  if (!caja) return null;
  const fija = getComputedStyle(caja).position === "fixed";
  const r = caja.getBoundingClientRect();
  if (prestada) caja.remove();
  if (!fija) return null;
  return {izquierda: r.left, derecha: innerWidth - r.right, abajo: innerHeight - r.top,
          conAvisos: r.height > 0, ancho: innerWidth, alto: innerHeight};
)";

double numero(const nlohmann::json& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    return it != objeto.end() && it->is_number() ? it->get<double>() : 0.0;
}

int anchoNatural(GtkWidget* widget) {
    int natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    return natural;
}

}  // namespace

AvisoServicio::AvisoServicio(std::shared_ptr<ServicioLocal> servicio, const Raiz& raiz)
    : servicio_(std::move(servicio)),
      raiz_(raiz),
      capas_(Ref<GtkOverlay>::adoptar(comoG<GtkOverlay>(gtk_overlay_new()))) {
    Tema::instalarHoja("aviso-servicio", hoja);
    gtk_overlay_set_child(capas_.get(), raiz_.widget());
    tarjeta_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, espacio);
    gtk_widget_add_css_class(tarjeta_, "sorvenia-aviso-servicio");
    gtk_widget_set_halign(tarjeta_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(tarjeta_, GTK_ALIGN_END);
    gtk_widget_set_visible(tarjeta_, FALSE);
    rueda_ = gtk_spinner_new();
    gtk_widget_set_valign(rueda_, GTK_ALIGN_START);
    gtk_box_append(comoG<GtkBox>(tarjeta_), rueda_);
    etiqueta_ = gtk_label_new(nullptr);
    gtk_label_set_wrap(comoG<GtkLabel>(etiqueta_), TRUE);
    gtk_label_set_wrap_mode(comoG<GtkLabel>(etiqueta_), PANGO_WRAP_WORD_CHAR);
    gtk_widget_set_size_request(etiqueta_, anchoTexto, -1);
    gtk_label_set_max_width_chars(comoG<GtkLabel>(etiqueta_), pocasLetras);
    gtk_label_set_xalign(comoG<GtkLabel>(etiqueta_), 0.0F);
    // The folder in it can be copied. Neither the label nor the button ever
    // takes the keyboard focus, though: a selectable label that receives it
    // (when a screen is replaced and GTK hands the focus on) selects its
    // whole text and keeps the keys meant for the screen below.
    gtk_label_set_selectable(comoG<GtkLabel>(etiqueta_), TRUE);
    gtk_widget_set_focusable(etiqueta_, FALSE);
    gtk_box_append(comoG<GtkBox>(tarjeta_), etiqueta_);
    cerrar_ = gtk_button_new_with_label("×");
    gtk_widget_set_valign(cerrar_, GTK_ALIGN_START);
    gtk_widget_set_focusable(cerrar_, FALSE);
    gtk_widget_set_tooltip_text(cerrar_, "Cerrar aviso");
    gtk_accessible_update_property(GTK_ACCESSIBLE(cerrar_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Cerrar aviso", -1);
    g_signal_connect_swapped(cerrar_, "clicked", G_CALLBACK(+[](AvisoServicio* yo) { yo->cerrar(); }), this);
    gtk_box_append(comoG<GtkBox>(tarjeta_), cerrar_);
    gtk_overlay_add_overlay(capas_.get(), tarjeta_);
    if (servicio_) suscripcion_ = servicio_->observar([this] { seguir(); });
    seguir();
}

AvisoServicio::~AvisoServicio() {
    vivo_.reset();
    colocacion_.cancelar();
}

std::string AvisoServicio::texto() const { return gtk_label_get_text(comoG<GtkLabel>(etiqueta_)); }

void AvisoServicio::seguir() {
    const std::optional<std::string> aviso = servicio_ ? servicio_->aviso() : std::nullopt;
    if (!aviso) cerrado_.reset();
    gtk_label_set_text(comoG<GtkLabel>(etiqueta_), aviso.value_or("").c_str());
    const bool mostrar = aviso && aviso != cerrado_;
    gtk_spinner_set_spinning(comoG<GtkSpinner>(rueda_), mostrar ? TRUE : FALSE);
    if (mostrar == mostrar_) return;
    mostrar_ = mostrar;
    colocacion_.cancelar();
    ++vuelta_;
    if (mostrar) {
        colocacion_ = lanzar(colocarMientrasSeVe(vivo_, vuelta_));
    } else {
        gtk_widget_set_visible(tarjeta_, FALSE);
    }
}

void AvisoServicio::cerrar() {
    cerrado_ = servicio_ ? servicio_->aviso() : std::nullopt;
    seguir();
}

Tarea<void> AvisoServicio::colocarMientrasSeVe(std::weak_ptr<bool> vivo, int vuelta) {
    // Each wait may end after the card was hidden, or hidden and shown
    // again under a newer task: this one then ends.
    const auto sigue = [&] { return !vivo.expired() && vuelta == vuelta_; };
    for (;;) {
        const auto hueco = co_await huecoDeLaPagina(vivo);
        if (!sigue()) co_return;
        // A page that did not say keeps the card where it was, or where
        // pages put their notices by default when it was nowhere yet.
        if (hueco || !gtk_widget_get_visible(tarjeta_)) colocar(hueco.value_or(huecoPorDefecto));
        ++colocaciones_;
        gtk_widget_set_visible(tarjeta_, TRUE);
        co_await dormir(segundosEntreMiradas);
        if (!sigue()) co_return;
    }
}

Tarea<std::optional<AvisoServicio::Hueco>> AvisoServicio::huecoDeLaPagina(std::weak_ptr<bool> vivo) {
    WebVista* vista = raiz_.vistaMostrada();
    if (vista == nullptr) co_return huecoPorDefecto;
    const auto respuesta = co_await conTiempoLimite(vista->llamar(guionHueco), segundosPagina);
    // The page may have been replaced meanwhile: its measures are then no
    // one's.
    if (vivo.expired() || raiz_.vistaMostrada() != vista) co_return std::nullopt;
    if (!respuesta || !respuesta->ok() || !(**respuesta).is_object()) co_return std::nullopt;
    const nlohmann::json& medidas = **respuesta;
    graphene_point_t cero, origen;
    graphene_point_init(&cero, 0, 0);
    if (!gtk_widget_compute_point(vista->widget(), widget(), &cero, &origen)) co_return std::nullopt;
    const double x = static_cast<double>(origen.x), y = static_cast<double>(origen.y);
    // Measured while the view was being resized: the next look will do.
    if (numero(medidas, "ancho") != gtk_widget_get_width(vista->widget()) ||
        numero(medidas, "alto") != gtk_widget_get_height(vista->widget()))
        co_return std::nullopt;
    const double ancho = gtk_widget_get_width(widget()), alto = gtk_widget_get_height(widget());
    const auto conAvisos = medidas.find("conAvisos");
    const bool hayAvisos = conAvisos != medidas.end() && conAvisos->is_boolean() && conAvisos->get<bool>();
    const double sobre = hayAvisos ? huecoSobreAvisos : 0.0;
    co_return Hueco{
        .izquierda = x + numero(medidas, "izquierda"),
        .derecha = ancho - (x + numero(medidas, "ancho") - numero(medidas, "derecha")),
        .abajo = alto - (y + numero(medidas, "alto") - numero(medidas, "abajo")) + sobre,
    };
}

void AvisoServicio::colocar(const Hueco& hueco) {
    const int izquierda = std::max(0, static_cast<int>(hueco.izquierda));
    const int derecha = std::max(0, static_cast<int>(hueco.derecha));
    const int sitio = gtk_widget_get_width(widget()) - izquierda - derecha;
    // Padding and border of the card (hoja) besides the spinner, the button
    // and the gaps between them.
    const int resto = 28 + anchoNatural(rueda_) + anchoNatural(cerrar_) + 2 * espacio;
    gtk_widget_set_size_request(etiqueta_, std::clamp(sitio - resto, anchoTextoMinimo, anchoTexto), -1);
    gtk_widget_set_margin_start(tarjeta_, izquierda);
    gtk_widget_set_margin_end(tarjeta_, derecha);
    gtk_widget_set_margin_bottom(tarjeta_, std::max(0, static_cast<int>(hueco.abajo)));
}

}  // namespace sorvenia
