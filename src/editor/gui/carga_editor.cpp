// Opening a design into a ready editor page: where the document comes from
// (the account, a local copy of unsent changes, or a new design of a page
// size), the load payload, and the fixed series of page calls after it.

#include "editor/gui/carga_editor.h"

#include <gtk/gtk.h>

#include "centro/centro.h"
#include "centro/trabajos.h"
#include "cuenta/direccion_cuenta.h"
#include "editor/chats_editor.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/autoguardado_editor.h"
#include "editor/gui/cierre_editor.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/preguntar_recuperar.h"
#include "editor/gui/publicacion_editor.h"
#include "editor/gui/video_editor.h"
#include "ias/deteccion.h"
#include "integraciones/conexion_agente.h"
#include "integraciones/integraciones.h"
#include "medios/fuentes.h"
#include "navegacion/navegacion.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/marcas_tiempo.h"
#include "plataforma/preferencias.h"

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

CargaEditor::AlCargar& alCargar() {
    static CargaEditor::AlCargar accion;
    return accion;
}

// The load payload for the page.
Json argumentosCargar(Json doc, Json ias) {
    return {{"doc", std::move(doc)},
            {"ias", std::move(ias)},
            {"nombre", ""},
            {"chats", Json::array()},
            {"fuentes", Fuentes::json()},
            {"tarjetaAgentes", !Preferencias::estandar().booleano("tarjetaAgentesVista")},
            {"integraciones", Integraciones::estadoActual()},
            {"agentesConectados", agentesConectados()},
            // The page notes its own steps when ours are noted.
            {"marcas", marcas::activas()}};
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

CargaEditor::CargaEditor(MarcoEditor& editor, IAEditor& ia, AppEditor& app, PublicacionEditor& publicacion,
                         VistaNueva vistaNueva)
    : editor_(editor), ia_(ia), app_(app), publicacion_(publicacion), vistaNueva_(std::move(vistaNueva)) {}

CargaEditor::~CargaEditor() = default;

void CargaEditor::alCargarEnPruebas(AlCargar accion) { alCargar() = std::move(accion); }

void CargaEditor::preparar(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::optional<std::string> id,
                           std::optional<Plantilla> plantilla) {
    auto& diseno = editor_.diseno();
    auto& cierre = editor_.cierre();
    diseno.cuenta = std::move(cuenta);
    diseno.nav = std::move(nav);
    const bool estabaAparcado = cierre.aparcado();
    cierre.soltarReserva();
    if (!estabaAparcado) {
        diseno.id = std::move(id);
        diseno.plantilla = std::move(plantilla);
    }
    const std::shared_ptr<EditorModelo> yo = editor_.retener();
    Centro::compartido().editor = yo;
    Trabajos::compartido().registrar(yo);
    if (estabaAparcado) cierre.volverDelAparcamiento();
    editor_.video().preparar();
    Trabajos::compartido().vistoDiseno(diseno.id);
    if (!observadorTrabajos_) {
        const std::weak_ptr<MarcoEditor> debil = editor_.retener();
        observadorTrabajos_ = Trabajos::compartido().observar([debil] {
            if (const auto m = debil.lock()) m->carga().enviarTrabajos();
        });
    }
    enviarTrabajos();
    // What the page needs to show the design is asked for now, while the
    // page loads: the design itself, and the AI tools (not needed to show
    // it, so the page gets them when they are known).
    if (!listo_) {
        if (const auto c = diseno.cuenta.lock()) adelantarPedido(c);
        ia_.empezarDeteccion();
    }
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

void CargaEditor::enviarTrabajos() { editor_.js("trabajos", Trabajos::compartido().lista()); }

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
    auto& autoguardado = editor_.autoguardado();
    const auto cuenta = actual.cuenta.lock();
    if (!cuenta) co_return;
    marcas::marcar("página del editor lista");
    // A page loaded again looks for the tools again, as a new one does.
    if (listo_) ia_.empezarDeteccion();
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
    const auto enMemoria = listo_ && autoguardado.docActual() ? documentoDe(*autoguardado.docActual()) : std::nullopt;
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
            autoguardado.recuperar(elegida->doc);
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
    // Tools still being looked for are no list yet (null): the page shows
    // neither the list nor "no tools", and gets the list when it is known.
    const bool detectando = ia_.detectando();
    Json argumentos = argumentosCargar(std::move(doc), detectando ? Json(nullptr) : IAsLocales::json(ia_.ias()));
    argumentos["nombre"] = actual.nombre;
    argumentos["chats"] = leerChats(actual.id);
    if (actual.plantilla) argumentos["plantilla"] = plantillaJS(*actual.plantilla);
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
    enviarTrabajos();
    despuesDeCargar();
    // The page hands its document over as a change, which uploads it.
    if (guardarDeInmediato) editor_.js("forzarCambio", Json::object());
    if (detectando) {
        co_await ia_.detectadas();
        marcas::marcar("IAs detectadas");
        if (!editor_.cerrado()) editor_.js("ias", IAsLocales::json(ia_.ias()));
    }
}

// The design from the account, or the unsent changes kept on this computer
// when the user takes them back. Nothing (and errorCarga set) on failure.
Tarea<std::optional<Json>> CargaEditor::abrirDeLaCuenta(std::shared_ptr<Cuenta> cuenta,
                                                        std::optional<Cuenta::CopiaLocal> elegida) {
    auto& actual = editor_.diseno();
    auto& autoguardado = editor_.autoguardado();
    const std::string id = *actual.id;
    Json doc;
    JSONValor enLaCuenta;
    try {
        adelantarPedido(cuenta);
        auto [diseno, previa, destinos] = co_await pedido_.tomar();
        publicacion_.previa = std::move(previa);
        publicacion_.destinos = std::move(destinos);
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
        autoguardado.fijarModificado(resumen->modificado);
    const bool fueElegida = elegida.has_value();
    std::optional<Cuenta::CopiaLocal> copia = std::move(elegida);
    if (!copia) copia = cuenta->copiaPendiente(id, enLaCuenta);
    if (!copia || !copiaUtilizable(*cuenta, *copia)) co_return doc;
    auto suyo = documentoDe(copia->doc);
    const Recuperacion respuesta =
        fueElegida ? Recuperacion::recuperar : co_await preguntarRecuperar(copia->fecha, ventanaActiva());
    if (respuesta == Recuperacion::recuperar) {
        actual.nombre = copia->nombre;
        autoguardado.recuperar(copia->doc);
        co_return std::move(*suyo);
    }
    // Only a deliberate "Descartar" deletes the unsent changes; a dialog
    // that ended any other way leaves them to be offered next time.
    if (respuesta == Recuperacion::descartar) cuenta->borrarCopiaLocal(id, std::nullopt);
    co_return doc;
}

void CargaEditor::despuesDeCargar() {
    const auto& actual = editor_.diseno();
    auto& autoguardado = editor_.autoguardado();
    if (autoguardado.docPendiente()) {
        editor_.js("estado", {{"guardado", "cambios recuperados: guardando…"}});
        lanzar(autoguardado.guardar(false));
    }
    editor_.video().alCargar();
    app_.alCargar();
    if (const auto& previa = publicacion_.previa)
        editor_.js("publicado",
                   {{"url", previa->url}, {"caduca", previa->caduca}, {"paginas", previa->paginas}, {"recordada", true}});
    // A design the account did not open here (a new one, or unsent changes
    // of one never uploaded) has no destinations yet: the publish menu
    // still lists the account's servers at once.
    if (publicacion_.destinos) editor_.js("destinos", PublicacionEditor::destinosJS(*publicacion_.destinos));
    else lanzar(publicacion_.leerDestinos());
    if (actual.id) {
        const auto publicados = Preferencias::estandar().valor("vpsPublicado");
        if (publicados && publicados->is_object() && publicados->contains(*actual.id))
            editor_.js("vpsPublicado", (*publicados)[*actual.id]);
    }
    pedidoPendiente();
    if (const auto& enPruebas = alCargar(); enPruebas) enPruebas(editor_);
}

// What the home screen left for the next new design: its attached files,
// then its request, a moment after the page has drawn the design.
void CargaEditor::pedidoPendiente() {
    const auto nav = editor_.diseno().nav.lock();
    if (!nav) return;
    auto pendiente = nav->tomarPendiente();
    if (!pendiente) return;
    // The tool is chosen among those found: a search under way ends first.
    if (!ia_.detectando()) return enviarPendiente(std::move(*pendiente));
    lanzar([](std::shared_ptr<MarcoEditor> yo, Navegacion::Pendiente p) -> Tarea<void> {
        co_await yo->carga().ia_.detectadas();
        if (!yo->cerrado()) yo->carga().enviarPendiente(std::move(p));
    }(editor_.retener(), std::move(*pendiente)));
}

void CargaEditor::enviarPendiente(Navegacion::Pendiente pendiente) {
    std::string ia = "claude";
    if (pendiente.ia) {
        ia = *pendiente.ia;
    } else if (const auto conSesion = std::ranges::find_if(ia_.ias(), [](const IA& i) { return i.sesion; });
               conSesion != ia_.ias().end()) {
        ia = std::string(IA::texto(conSesion->tipo));
    } else if (!ia_.ias().empty()) {
        ia = std::string(IA::texto(ia_.ias().front().tipo));
    }
    mas(0.8, [recursos = std::move(pendiente.recursos), texto = std::move(pendiente.prompt), ia](MarcoEditor& m) {
        for (const Json& recurso : recursos) m.js("anadirRecursoAdjunto", recurso);
        m.js("pedir", {{"texto", texto}, {"ia", ia}});
    });
}

TareaLanzada CargaEditor::mas(double segundos, std::function<void(MarcoEditor&)> accion) {
    return lanzar([](std::weak_ptr<MarcoEditor> editor, double s, std::function<void(MarcoEditor&)> f) -> Tarea<void> {
        co_await dormir(s);
        if (const auto m = editor.lock(); m && !m->cerrado()) f(*m);
    }(editor_.retener(), segundos, std::move(accion)));
}

}  // namespace sorvenia
