// Opening a design into a ready editor page: where the document comes from
// (the account, a local copy of unsent changes, or a new design of a page
// size), the load payload, and the fixed series of page calls after it.

#include "editor/gui/carga_editor.h"

#include <gtk/gtk.h>

#include "centro/centro.h"
#include "centro/trabajos.h"
#include "cuenta/direccion_cuenta.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/preguntar_recuperar.h"
#include "medios/fuentes.h"
#include "navegacion/navegacion.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/marcas_tiempo.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

const std::string prefijoError = "No se ha podido abrir el diseño: ";

// A document as the page receives it: parsed from its compact JSON text;
// nothing when that text does not parse as a JSON object or array.
std::optional<Json> documentoDe(const JSONValor& doc) {
    Json parsed = Json::parse(doc.cadena(), nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) return std::nullopt;
    return parsed;
}

GtkWindow* ventanaActiva() {
    auto* app = g_application_get_default();
    return GTK_IS_APPLICATION(app) ? gtk_application_get_active_window(GTK_APPLICATION(app)) : nullptr;
}

Json plantillaJS(const Plantilla& p) {
    return {{"id", p.id}, {"nombre", p.nombre}, {"w", p.ancho}, {"h", p.alto}, {"auto", p.altoAutomatico}};
}

// The load payload for the page, before the parts add their shares.
Json argumentosCargar(Json doc, const DisenoAbierto& diseno) {
    Json argumentos = {{"doc", std::move(doc)},
                       {"nombre", diseno.nombre},
                       {"fuentes", Fuentes::json()},
                       // The page notes its own steps when ours are noted.
                       {"marcas", marcas::activas()}};
    if (diseno.plantilla) argumentos["plantilla"] = plantillaJS(*diseno.plantilla);
    return argumentos;
}

// A local copy is offered only on the account site and for the customer it
// was written for, and only when its document can be read.
bool copiaUtilizable(const Cuenta& cuenta, const Cuenta::CopiaLocal& copia) {
    const auto cliente = cuenta.cliente();
    const std::optional<std::int64_t> idCliente = cliente ? std::optional(cliente->id) : std::nullopt;
    return copia.servidor == direccion::host(cuenta.servidor()) && copia.cliente == idCliente &&
           documentoDe(copia.doc).has_value();
}

}  // namespace

CargaEditor::CargaEditor(MarcoEditor& editor, VistaNueva vistaNueva)
    : editor_(editor), vistaNueva_(std::move(vistaNueva)) {}

CargaEditor::~CargaEditor() = default;

void CargaEditor::registrar(MensajesEditor& mensajes) {
    mensajes.en("listo", [this](const Json&) { editor_.lanzarRetenida(cargar()); });
}

void CargaEditor::preparar(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::optional<std::string> id,
                           std::optional<Plantilla> plantilla, bool conservarDiseno) {
    auto& diseno = editor_.diseno();
    diseno.cuenta = std::move(cuenta);
    diseno.nav = std::move(nav);
    if (!conservarDiseno) {
        diseno.id = std::move(id);
        diseno.plantilla = std::move(plantilla);
    }
    const std::shared_ptr<EditorModelo> yo = editor_.retener();
    Centro::compartido().editor = yo;
    Trabajos::compartido().registrar(yo);
    // The design is asked for now, while the page loads.
    if (!listo_)
        if (const auto c = diseno.cuenta.lock()) adelantarPedido(c);
}

void CargaEditor::adelantarPedido(const std::shared_ptr<Cuenta>& cuenta) {
    const auto& id = editor_.diseno().id;
    if (!id || (pedido_.valido() && pedidoDe_ == *id)) return;
    pedidoDe_ = *id;
    pedido_ = Adelanto<DisenoDeLaCuenta>(pedirDiseno(cuenta, *id));
}

Tarea<CargaEditor::DisenoDeLaCuenta> CargaEditor::pedirDiseno(std::shared_ptr<Cuenta> cuenta, std::string id) {
    co_return co_await cuenta->abrir(std::move(id));
}

WebVista& CargaEditor::vista() {
    if (!vista_) vista_ = vistaNueva_();
    return *vista_;
}

std::unique_ptr<WebVista> CargaEditor::soltarVista() { return std::move(vista_); }

void CargaEditor::fijarErrorCarga(std::optional<std::string> error) {
    errorCarga_ = std::move(error);
    cambios_.avisar();
}

Tarea<void> CargaEditor::cargar() {
    const auto yo = editor_.retener();
    auto& actual = editor_.diseno();
    const auto cuenta = actual.cuenta.lock();
    if (!cuenta) co_return;
    marcas::marcar("página del editor lista");
    Json doc = nullptr;
    bool guardarDeInmediato = false;
    // The copy the home screen chose counts only for this very design.
    const auto nav = actual.nav.lock();
    std::optional<Cuenta::CopiaLocal> elegida = nav ? std::exchange(nav->copiaParaAbrir, std::nullopt) : std::nullopt;
    if (elegida && elegida->id != actual.id) elegida.reset();
    // A page loaded again (its process fell, or it comes back to a design
    // still open) shows the design as native code holds it: the account
    // may not have the newest changes yet, and asking it again would show
    // the older document, which the next change would save over them.
    const auto enMemoriaNativa = listo_ ? editor_.documentoEnMemoria() : std::nullopt;
    const auto enMemoria = enMemoriaNativa ? documentoDe(*enMemoriaNativa) : std::nullopt;
    if (enMemoria) {
        doc = *enMemoria;
    } else if (actual.id) {
        auto abierto = co_await abrirDeLaCuenta(cuenta, std::move(elegida));
        if (!abierto) co_return;
        doc = std::move(*abierto);
        marcas::marcar("diseño recibido y leído");
    } else if (elegida) {
        if (auto copia = documentoDe(elegida->doc)) {
            doc = std::move(*copia);
            actual.nombre = elegida->nombre;
            if (elegida->ref) actual.ref = *elegida->ref;
            editor_.recuperarCambios(elegida->doc);
        }
    } else if (actual.plantilla) {
        // A template with content of its own (the welcome design) starts
        // the design with it, under its name, and is saved at once: the
        // tutorial then finds and opens this same design.
        if (auto inicial = actual.plantilla->documentoInicial()) {
            doc = std::move(*inicial);
            if (*actual.plantilla == Plantilla::bienvenida()) actual.nombre = Plantilla::nombreBienvenida;
            guardarDeInmediato = true;
        }
    }
    if (editor_.cerrado()) co_return;
    Json argumentos = argumentosCargar(std::move(doc), actual);
    editor_.aportarCarga(argumentos);
    // A page on screen draws itself once before the design goes in: the
    // window then shows the editor (and stops showing «Cargando…») while
    // the design, a longer painting, is drawn.
    if (WebVista* v = editor_.web()) {
        // A page that fell meanwhile loads again and says "listo" anew.
        static_cast<void>(co_await v->llamar(
            "if (document.visibilityState === 'visible')\n"
            "  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(null))));\n"
            "return null;",
            Json::object()));
        if (editor_.cerrado()) co_return;
    }
    marcas::marcar("cargar enviado a la página");
    editor_.js("cargar", std::move(argumentos));
    listo_ = true;
    editor_.cargado();
    // The page hands its document over as a change, which uploads it.
    if (guardarDeInmediato) editor_.js("forzarCambio", Json::object());
}

// The design from the account, or the unsent changes kept on this computer
// when the user takes them back. Nothing (and errorCarga set) on failure.
Tarea<std::optional<Json>> CargaEditor::abrirDeLaCuenta(std::shared_ptr<Cuenta> cuenta,
                                                        std::optional<Cuenta::CopiaLocal> elegida) {
    auto& actual = editor_.diseno();
    const std::string id = *actual.id;
    Json doc;
    JSONValor enLaCuenta;
    try {
        adelantarPedido(cuenta);
        auto [diseno, previa, destinos] = co_await pedido_.tomar();
        actual.previa = std::move(previa);
        actual.destinos = std::move(destinos);
        actual.nombre = diseno.nombre;
        actual.version = diseno.version;
        enLaCuenta = diseno.doc;
        // The same test as a local copy's: a bare number or text is no
        // design, and the page would open it as an empty one that the next
        // autosave writes over the stored document.
        auto parsed = documentoDe(diseno.doc);
        if (!parsed) {
            fijarErrorCarga(prefijoError + "el documento guardado no es un diseño que se pueda leer.");
            co_return std::nullopt;
        }
        doc = std::move(*parsed);
    } catch (const std::exception& e) {
        fijarErrorCarga(prefijoError + e.what());
        co_return std::nullopt;
    }
    const auto& lista = cuenta->disenos();
    if (const auto resumen = std::ranges::find_if(lista, [&](const DisenoResumen& d) { return d.id == id; });
        resumen != lista.end())
        actual.modificado = resumen->modificado;
    const bool fueElegida = elegida.has_value();
    std::optional<Cuenta::CopiaLocal> copia = std::move(elegida);
    if (!copia) copia = cuenta->copiaPendiente(id, enLaCuenta);
    if (!copia || !copiaUtilizable(*cuenta, *copia)) co_return doc;
    auto suyo = documentoDe(copia->doc);
    const Recuperacion respuesta =
        fueElegida ? Recuperacion::recuperar : co_await preguntarRecuperar(copia->fecha, ventanaActiva());
    if (respuesta == Recuperacion::recuperar) {
        actual.nombre = copia->nombre;
        editor_.recuperarCambios(copia->doc);
        co_return std::move(*suyo);
    }
    // Only a deliberate "Descartar" deletes the unsent changes; a dialog
    // that ended any other way leaves them to be offered next time.
    if (respuesta == Recuperacion::descartar) cuenta->borrarCopiaLocal(id, std::nullopt);
    co_return doc;
}

}  // namespace sorvenia
