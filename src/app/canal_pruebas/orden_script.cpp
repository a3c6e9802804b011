/*
 * Carries out script orders. mirarOrden takes "orden.js", deletes it, looks up the named visible
 * view and runs the script through llamarConLimite. On completion, a JSON answer goes to the
 * numbered or plain answer file, holding ok, the value or error, and the view's frame in its
 * window. The time limit is either set through limitarOrdenes or scaled from
 * ModoPrueba::factorEspera.
 */
#include "app/canal_pruebas/orden_script.h"

#include <cmath>
#include <optional>
#include <string>

#include "app/canal_pruebas/archivos_canal.h"
#include "app/canal_pruebas/orden_canal.h"
#include "app/canal_pruebas/registro_webs.h"
#include "plataforma/gui/llamada_acotada.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::CanalPruebas {
namespace {

using nlohmann::json;

// The orders' scripts answer at once or after a few animation frames: one
// unanswered this long was dropped, and its harness hears so instead of
// waiting for good.
constexpr double segundosOrden = 10;
// When unset, limiteOrdenes uses segundosOrden times the test build's wait factor.
std::optional<double> limiteFijado;

void escribirRespuesta(const std::string& archivo, json respuesta, std::optional<unsigned long long> numero) {
    // The order's number is echoed into the answer, so the harness can match the answer to its
    // order.
    if (numero) respuesta["numero"] = *numero;
    std::string bytes;
    try {
        bytes = respuesta.dump();
    } catch (const json::exception&) {
        // dump throws on a string that is not valid UTF-8, so this fallback is built by hand and
        // still carries the number.
        bytes = R"({"ok":false})";  // a text that is not UTF-8
        if (numero) bytes = R"({"ok":false,"numero":)" + std::to_string(*numero) + "}";
    }
    escribirAtomico(enCarpeta(archivo), bytes);
}

std::string textoDe(JSCValue* valor) {
    const TextoG texto(jsc_value_to_string(valor));
    // A failed conversion gives an empty string rather than null.
    return texto ? texto.get() : "";
}

std::string textoSegundos(double segundos) {
    const long redondeados = std::lround(segundos);
    // Rounds to whole seconds: 10.4 gives "10 segundos", and 0.6 gives "1 segundo".
    return std::to_string(redondeados) + (redondeados == 1 ? " segundo" : " segundos");
}

json respuestaDe(const FinLlamada& fin, GtkWidget* widget, double limite) {
    const json marco = marcoEnVentana(widget);
    // A timeout is reported ahead of an error. Every case carries the frame, which is null when
    // the view is not mapped.
    if (fin.agotada)
        return {{"ok", false},
                {"error", "la orden no ha terminado en " + textoSegundos(limite) + " y se ha dejado"},
                {"agotada", true},
                {"marco", marco}};
    if (fin.error) return {{"ok", false}, {"error", fin.error->message}, {"marco", marco}};
    return {{"ok", true}, {"valor", valorDeResultado(fin.valor.get())}, {"marco", marco}};
}

}  // namespace

json valorDeResultado(JSCValue* valor) {
    // undefined and null both become JSON null.
    if (valor == nullptr || jsc_value_is_undefined(valor) || jsc_value_is_null(valor)) return nullptr;
    // A Date is answered with its string form instead of going through JSON.
    if (jsc_value_is_object(valor) && jsc_value_object_is_instance_of(valor, "Date")) return textoDe(valor);
    const TextoG texto(jsc_value_to_json(valor, 0));
    if (texto) {
        // The parse throws nothing. A discarded parse, or a value with no JSON text, falls back to
        // the string form.
        json leido = json::parse(texto.get(), nullptr, false);
        if (!leido.is_discarded()) return leido;
    }
    return textoDe(valor);
}

json marcoEnVentana(GtkWidget* widget) {
    GtkRoot* raiz = gtk_widget_get_root(widget);
    graphene_rect_t b;
    // The result is null when the widget has no root, is not mapped, or its bounds cannot be taken
    // relative to the root. Otherwise the coordinates are in the root's space.
    if (raiz == nullptr || !gtk_widget_get_mapped(widget) ||
        !gtk_widget_compute_bounds(widget, comoG<GtkWidget>(raiz), &b))
        return nullptr;
    return {{"x", b.origin.x}, {"y", b.origin.y}, {"w", b.size.width}, {"h", b.size.height}};
}

// nullopt brings back the scaled default.
void limitarOrdenes(std::optional<double> segundos) { limiteFijado = segundos; }

double limiteOrdenes() { return limiteFijado.value_or(segundosOrden * ModoPrueba::factorEspera()); }

void mirarOrden() {
    const auto archivo = enCarpeta("orden.js");
    const auto orden = leerPeticion(archivo);
    if (!orden) return;
    // The request is deleted before the script runs, so a slow script is not started again at the
    // next tick.
    borrar(archivo);
    const auto numero = numeroOrden(*orden);
    const std::string respuesta = archivoRespuesta(numero);
    const std::string nombre = destinoOrden(*orden);
    // Only a visible view takes the order. Otherwise the answer lists what websVisibles() reports.
    const Ref<WebKitWebView> web = webVisible(nombre);
    if (!web) {
        escribirRespuesta(
            respuesta, {{"ok", false}, {"error", "no hay web «" + nombre + "» visible"}, {"visibles", websVisibles()}},
            numero);
        return;
    }
    // The page's own world, so its globals are in reach; WebKit holds the
    // view until the script completes, the answer's widget until then too.
    const double limite = limiteOrdenes();
    llamarConLimite(
        web.get(), *orden, nullptr, "", limite,
        [respuesta, numero, limite, widget = Ref<GtkWidget>::compartir(comoG<GtkWidget>(web.get()))](FinLlamada fin) {
            escribirRespuesta(respuesta, respuestaDe(fin, widget.get(), limite), numero);
        });
}

}  // namespace sorvenia::CanalPruebas
