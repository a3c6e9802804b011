#include "app/aviso_servicio.h"

#include "plataforma/gui/tema.h"

namespace sorvenia {
namespace {

// The look of the pages' error notices (resources/editor/comun/avisos.css):
// a raised dark card with a red edge and light red text.
constexpr const char* hoja =
    ".sorvenia-aviso-servicio { background: #23242b; border: 1px solid rgba(255, 107, 107, 0.5); "
    "border-radius: 12px; padding: 12px 16px; box-shadow: 0 14px 40px rgba(0, 0, 0, 0.5); }\n"
    ".sorvenia-aviso-servicio label { color: #ffb3b3; font-family: \"Inter\", sans-serif; font-size: 13px; }\n"
    ".sorvenia-aviso-servicio spinner { color: #ffb3b3; }\n";
// Below the pages' top bars, whose buttons stay within reach.
constexpr int margenArriba = 62;
// The text's width, fixed: a wrapping label's natural width is either its
// whole text on one line or a guess from a number of letters, wider than
// the lines it then wraps into. A few letters ask for less, so this is it.
constexpr int anchoTexto = 560;
constexpr int pocasLetras = 20;

}  // namespace

AvisoServicio::AvisoServicio(std::shared_ptr<ServicioLocal> servicio, GtkWidget* contenido)
    : servicio_(std::move(servicio)), capas_(Ref<GtkOverlay>::adoptar(comoG<GtkOverlay>(gtk_overlay_new()))) {
    Tema::instalarHoja("aviso-servicio", hoja);
    gtk_overlay_set_child(capas_.get(), contenido);
    tarjeta_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_add_css_class(tarjeta_, "sorvenia-aviso-servicio");
    gtk_widget_set_halign(tarjeta_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(tarjeta_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(tarjeta_, margenArriba);
    rueda_ = gtk_spinner_new();
    gtk_widget_set_valign(rueda_, GTK_ALIGN_START);
    gtk_box_append(comoG<GtkBox>(tarjeta_), rueda_);
    etiqueta_ = gtk_label_new(nullptr);
    gtk_label_set_wrap(comoG<GtkLabel>(etiqueta_), TRUE);
    gtk_label_set_wrap_mode(comoG<GtkLabel>(etiqueta_), PANGO_WRAP_WORD_CHAR);
    gtk_widget_set_size_request(etiqueta_, anchoTexto, -1);
    gtk_label_set_max_width_chars(comoG<GtkLabel>(etiqueta_), pocasLetras);
    gtk_label_set_xalign(comoG<GtkLabel>(etiqueta_), 0.0F);
    // The folder in it can be copied. The label never takes the keyboard
    // focus, though: a selectable label that receives it (when a screen is
    // replaced and GTK hands the focus on) selects its whole text and keeps
    // the keys meant for the screen below.
    gtk_label_set_selectable(comoG<GtkLabel>(etiqueta_), TRUE);
    gtk_widget_set_focusable(etiqueta_, FALSE);
    gtk_box_append(comoG<GtkBox>(tarjeta_), etiqueta_);
    gtk_overlay_add_overlay(capas_.get(), tarjeta_);
    if (servicio_) suscripcion_ = servicio_->observar([this] { seguir(); });
    seguir();
}

std::string AvisoServicio::texto() const { return gtk_label_get_text(comoG<GtkLabel>(etiqueta_)); }

void AvisoServicio::seguir() {
    const std::optional<std::string> aviso = servicio_ ? servicio_->aviso() : std::nullopt;
    gtk_label_set_text(comoG<GtkLabel>(etiqueta_), aviso.value_or("").c_str());
    gtk_widget_set_visible(tarjeta_, aviso ? TRUE : FALSE);
    gtk_spinner_set_spinning(comoG<GtkSpinner>(rueda_), aviso ? TRUE : FALSE);
}

}  // namespace sorvenia
