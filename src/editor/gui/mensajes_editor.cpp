// The editor page's messages. The web view hands over only objects posted by
// our own page's top frame; each "tipo" is one row of a table and one short
// handler that checks the keys it needs, ignores the message when they are
// missing or of the wrong kind, acts, and answers the page. A new message
// is a new row and a new handler here.

#include "editor/gui/mensajes_editor.h"

#include <map>
#include <string_view>

#include "centro/trabajos.h"
#include "comun/lectura_mensajes.h"
#include "editor/chats_editor.h"
#include "editor/gui/carga_editor.h"
#include "editor/gui/cierre_editor.h"
#include "editor/gui/dominios_editor.h"
#include "editor/gui/editor_abierto.h"
#include "editor/gui/elegir_imagen_editor.h"
#include "editor/gui/exportar_editor.h"
#include "editor/gui/figma_editor.h"
#include "editor/gui/imagenes_editor.h"
#include "editor/gui/tienda_editor.h"
#include "ias/deteccion.h"
#include "ias/modelos.h"
#include "navegacion/navegacion.h"
#include "plataforma/navegador.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

using Mensaje::texto;

// The handlers, one per "tipo"; each reaches the part it acts on through
// the editor's accessors.
struct MensajesEditor {
    using Manejador = ManejadorEditor;

    // The page says it is ready: the load is launched as its own task and this handler returns at
    // once.
    static void listo(EditorAbierto& e, const Json&) { lanzar(e.carga().cargar()); }
    static void cambio(EditorAbierto& e, const Json& m) { e.autoguardado().cambio(m); }

    // An empty "paso" or "nombre" counts as none. For example, {"paso": "", "texto": "Subiendo"}
    // reports progress with no step, while "texto" is passed on even when it is missing.
    static void trabajo(EditorAbierto& e, const Json& m) {
        const auto paso = texto(m, "paso");
        const auto nombre = texto(m, "nombre");
        Trabajos::compartido().progreso(e, paso && !paso->empty() ? paso : std::nullopt, texto(m, "texto"),
                                        nombre && !nombre->empty() ? nombre : std::nullopt);
    }

    // When the navigation is gone, lock() is empty and get() hands Trabajos a null pointer instead
    // of skipping the call.
    static void abrirTrabajo(EditorAbierto& e, const Json& m) {
        if (const auto clave = texto(m, "clave")) Trabajos::compartido().abrir(*clave, e.diseno().nav.lock().get());
    }

    // An agent run started from the page never has a VPS destination; only other callers pass one.
    static void agente(EditorAbierto& e, const Json& m) { lanzar(e.agente().correr(m, std::nullopt)); }
    static void pararAgente(EditorAbierto& e, const Json&) { e.pararAgente(); }

    // The key may name a job of any editor, so this can stop an agent in a different editor from
    // the one that sent it. With no key, or no editor from the registry, nothing stops.
    static void pararTrabajo(EditorAbierto&, const Json& m) {
        const auto clave = texto(m, "clave");
        if (const auto editor = clave ? Trabajos::compartido().modelo(*clave) : nullptr) editor->pararAgente();
    }

    // Only marks the job as seen; nothing running is stopped.
    static void quitarTrabajo(EditorAbierto&, const Json& m) {
        if (const auto clave = texto(m, "clave")) Trabajos::compartido().visto(*clave);
    }

    // Drops the stored session of the named tool, so its next run starts a new conversation;
    // without "ia" nothing changes.
    static void olvidarConversacion(EditorAbierto& e, const Json& m) {
        if (const auto ia = texto(m, "ia")) e.agente().sesiones().erase(*ia);
    }

    // All or nothing: one entry that is not an object rejects the whole message, so the stored
    // chats are never replaced by part of a list.
    static void guardarChats(EditorAbierto& e, const Json& m) {
        const auto it = m.find("chats");
        if (it == m.end() || !it->is_array()) return;
        std::vector<Json> chats;
        for (const Json& chat : *it) {
            if (!chat.is_object()) return;
            chats.push_back(chat);
        }
        e.agente().fijarChats(std::move(chats));
        // Writes what the agent part holds after fijarChats, not the raw message, under the
        // design's id.
        escribirChats(Json(e.agente().chats()), e.diseno().id);
    }

    // Merges into the sessions held. A value that is not a string skips only that tool, and tools
    // not named keep their session. For example, {"sesiones": {"claude": "abc", "codex": 5}} sets
    // only claude.
    static void usarSesion(EditorAbierto& e, const Json& m) {
        const auto it = m.find("sesiones");
        if (it == m.end() || !it->is_object()) return;
        for (const auto& [ia, sesion] : it->items())
            if (sesion.is_string()) e.agente().sesiones()[ia] = sesion.get<std::string>();
    }

    static void salir(EditorAbierto& e, const Json&) { lanzar(e.cierre().salir()); }
    // shared_from_this keeps the editor alive across the detection, which may take seconds.
    static void redetectarIAs(EditorAbierto& e, const Json&) { lanzar(redetectar(e.shared_from_this())); }

    // The list is read after the await, so the page gets the result of this detection, not the one
    // before it.
    static Tarea<void> redetectar(std::shared_ptr<EditorAbierto> e) {
        co_await e->ia().detectar();
        e->js("ias", IAsLocales::json(e->ia().ias()));
    }

    // Ignored unless both keys are strings and "ia" names a known tool type. After the model is
    // stored, the whole list is sent again so the page shows it.
    static void modeloIA(EditorAbierto& e, const Json& m) {
        const auto ia = texto(m, "ia");
        const auto modelo = texto(m, "modelo");
        if (!ia || !modelo || !IA::tipoDesde(*ia)) return;
        IAsLocales::fijarModelo(*ia, *modelo);
        e.js("ias", IAsLocales::json(e.ia().ias()));
    }

    // Only opens the settings screen; the message's keys are not read.
    static void ajustes(EditorAbierto& e, const Json&) {
        if (const auto nav = e.diseno().nav.lock()) nav->fijarAjustes(true);
    }

    // "instalar" goes through enlace with the same message, so its "url" gets the same check. Any
    // other action opens the settings instead, and a message with no "accion" does nothing.
    static void integracion(EditorAbierto& e, const Json& m) {
        const auto accion = texto(m, "accion");
        if (!accion) return;
        if (*accion == "instalar") {
            enlace(e, m);
        } else if (const auto nav = e.diseno().nav.lock()) {
            nav->fijarAjustes(true);
        }
    }

    // Marks the agents card as seen and opens the agents screen; agentesVisto below only does the
    // first step.
    static void conectarAgentes(EditorAbierto& e, const Json&) {
        Preferencias::estandar().fijarBooleano("tarjetaAgentesVista", true);
        if (const auto nav = e.diseno().nav.lock()) nav->fijarAgentes(true);
    }

    static void agentesVisto(EditorAbierto&, const Json&) {
        Preferencias::estandar().fijarBooleano("tarjetaAgentesVista", true);
    }

    // The video studio beside the chat (video_editor.h).
    static void video(EditorAbierto& e, const Json& m) { e.video().mensaje(m); }
    // A missing "url" is ignored. A refused link is never opened, and the page gets the refusal as
    // an "aviso".
    static void enlace(EditorAbierto& e, const Json& m) {
        const auto url = texto(m, "url");
        if (!url) return;
        if (const auto rechazo = Navegador::enlaceRechazado(*url)) {
            e.js("aviso", {{"texto", *rechazo}});
            return;
        }
        e.abrirEnlace(*url);
    }

    // The three publishing steps run as launched tasks; their answers reach the page from the
    // publishing part.
    static void publicar(EditorAbierto& e, const Json& m) { lanzar(e.publicacion().publicar(m)); }
    static void publicarVPS(EditorAbierto& e, const Json& m) { lanzar(e.publicacion().publicarVPS(m)); }
    static void comprarPack(EditorAbierto& e, const Json& m) { lanzar(e.publicacion().comprarPack(m)); }

    // The account and store window at the page's section ("mio" when it
    // names none); a purchase there refreshes the page's destinations.
    static void tienda(EditorAbierto& e, const Json& m) {
        // Without an account nothing opens and the page is not told.
        const auto cuenta = e.diseno().cuenta.lock();
        if (!cuenta) return;
        // The store's callback holds only a weak pointer, so a purchase made after the editor
        // closed refreshes nothing.
        const std::weak_ptr<EditorAbierto> debil = e.shared_from_this();
        const bool abierta = abrirTienda(cuenta, texto(m, "seccion").value_or("mio"), std::nullopt, [debil] {
            if (const auto editor = debil.lock()) lanzar(refrescarDestinos(editor));
        });
        if (!abierta) e.js("aviso", {{"texto", "La tienda no se puede abrir ahora."}});
    }

    // The domain search (dominios_editor.cpp); a missing "q" searches "".
    static void dominios(EditorAbierto& e, const Json& m) {
        // The account goes on as a weak pointer; the search itself decides what to do when it is
        // gone.
        lanzar(buscarDominios(e.shared_from_this(), e.diseno().cuenta, texto(m, "q").value_or("")));
    }

    // A pasted Figma link imported as mesas (figma_editor.cpp).
    static void importarFigma(EditorAbierto& e, const Json& m) {
        // Only a string "enlace" starts the import, and the whole message is passed on.
        if (texto(m, "enlace")) lanzar(sorvenia::importarFigma(e.shared_from_this(), m));
    }

    // Exports of a mesa and of the whole design (exportar_editor.cpp).
    static void exportar(EditorAbierto& e, const Json& m) { lanzar(exportarMesa(e.shared_from_this(), m)); }
    // Both exports get the whole message and their own hold on the editor.
    static void exportarWeb(EditorAbierto& e, const Json& m) { lanzar(sorvenia::exportarWeb(e.shared_from_this(), m)); }

    // A mesa recorded as a video (exportar_video.cpp); one at a time per
    // editor, and the page may cancel it (publicacion_editor.h).
    static void exportarVideo(EditorAbierto& e, const Json& m) { e.publicacion().exportarVideo(m); }
    // The video part keeps the recording, so cancelling needs no key from the page.
    static void cancelarVideo(EditorAbierto& e, const Json&) { e.publicacion().cancelarVideo(); }

    // An image file from the computer for the selected <img> (elegir_imagen_editor.cpp).
    static void elegirImagen(EditorAbierto& e, const Json& m) {
        // The file choice is asynchronous, so the editor is held until it ends.
        lanzar(sorvenia::elegirImagen(e.shared_from_this(), m));
    }

    // One-shot AI designs and the AI tools' sign-in (ia_editor.cpp).
    static void ia(EditorAbierto& e, const Json& m) { e.ia().empezar(m); }
    // The sign-in, its code and its cancel all act on the one sign-in the AI part keeps.
    static void iniciarSesionIA(EditorAbierto& e, const Json& m) { e.ia().iniciarSesion(m); }
    static void codigoIA(EditorAbierto& e, const Json& m) { e.ia().codigo(m); }
    static void cancelarSesionIA(EditorAbierto& e, const Json&) { e.ia().cancelarSesion(); }

    // An image from the customer's image service (imagen_editor.cpp).
    static void generarImagen(EditorAbierto& e, const Json& m) { lanzar(generarImagenPedida(e.shared_from_this(), m)); }
    // Runs at once, without a task; the snapshot answers the page itself, or not at all.
    static void fotoMesa(EditorAbierto& e, const Json& m) { fotografiarMesa(e, m); }

    // The app panel: one "app" message per action, "accion" naming it.
    static void app(EditorAbierto& e, const Json& m) {
        // A second table under one "tipo". A missing "accion" is ignored silently, but an unknown
        // one gets the not-available error so the panel stops waiting.
        const auto accion = texto(m, "accion");
        if (!accion) return;
        const auto& tabla = accionesApp();
        if (const auto fila = tabla.find(*accion); fila != tabla.end()) {
            fila->second(e, m);
        } else {
            noDisponible(e);
        }
    }

    // Makes the design's project (nothing when it has one already).
    static void crearApp(EditorAbierto& e, const Json& m) {
        // "movil" is optional: when it is absent the project is not mobile, and when it is not a
        // boolean the whole message is ignored. For example, {"movil": "si"} does nothing.
        const auto movil = m.find("movil");
        if (movil != m.end() && !movil->is_boolean()) return;
        lanzar(crearProyecto(e.shared_from_this(), movil != m.end() && movil->get<bool>()));
    }
    // The project, or nothing, is dropped: asegurarProyecto tells the page itself.
    static Tarea<void> crearProyecto(std::shared_ptr<EditorAbierto> e, bool movil) {
        (void)co_await e->app().asegurarProyecto(movil);
    }

    // Sends the panel the app's summary right away, with no task.
    static void estadoApp(EditorAbierto& e, const Json&) {
        e.app().enviarResumen();
    }

    // The local run, its tests and the preview (app_editor.cpp).
    static void vistaApp(EditorAbierto& e, const Json&) { lanzar(e.app().probarApp()); }
    // Stopping and the two openers run at once; only the run and the check are tasks.
    static void pararApp(EditorAbierto& e, const Json&) { e.app().pararApp(); }
    static void comprobarApp(EditorAbierto& e, const Json&) { lanzar(e.app().comprobarApp()); }
    static void navegadorApp(EditorAbierto& e, const Json&) { e.app().abrirAppEnNavegador(); }
    static void finderApp(EditorAbierto& e, const Json&) { e.app().mostrarCarpetaApp(); }
    static void colocarVistaApp(EditorAbierto& e, const Json& m) { e.app().colocarVistaApp(m); }
    // Deployment to a VPS (despliegue_editor.cpp): the step reads its own keys.
    static void estadoServidorApp(EditorAbierto& e, const Json& m) { lanzar(e.app().despliegue("estadoServidor", m)); }
    static void planApp(EditorAbierto& e, const Json& m) { lanzar(e.app().despliegue("plan", m)); }
    static void desplegarApp(EditorAbierto& e, const Json& m) { lanzar(e.app().despliegue("desplegar", m)); }
    static void volverApp(EditorAbierto& e, const Json& m) { lanzar(e.app().despliegue("volver", m)); }
    static void servidoresApp(EditorAbierto& e, const Json&) { lanzar(e.app().servidoresApp()); }
    static void anadirVPSApp(EditorAbierto& e, const Json& m) { e.app().anadirVPSApp(m); }
    // The mobile panel (movil_editor.cpp).
    static void movilEntorno(EditorAbierto& e, const Json&) { lanzar(e.movil().entorno()); }
    static void androidStudio(EditorAbierto& e, const Json&) { lanzar(e.movil().androidStudio()); }
    static void compilarMovil(EditorAbierto& e, const Json& m) { e.movil().compilar(m); }
    static void espejoMovil(EditorAbierto& e, const Json& m) { e.movil().espejo(m); }
    static void espejoPararMovil(EditorAbierto& e, const Json&) { e.movil().pararEspejo(); }
    // "xcode", "simulador" and "instalarXcode" all land here.
    static void soloMac(EditorAbierto& e, const Json&) { e.movil().soloMac(); }

    // A function-local static, built on the first call and then shared. The std::less<> comparator
    // lets find take the action name without building a key.
    static const std::map<std::string, Manejador, std::less<>>& accionesApp() {
        static const std::map<std::string, Manejador, std::less<>> tabla = {
            {"crear", &crearApp},
            {"estado", &estadoApp},
            {"vista", &vistaApp},
            {"parar", &pararApp},
            {"comprobar", &comprobarApp},
            {"navegador", &navegadorApp},
            {"finder", &finderApp},
            {"estadoServidor", &estadoServidorApp},
            {"plan", &planApp},
            {"desplegar", &desplegarApp},
            {"volver", &volverApp},
            {"servidores", &servidoresApp},
            {"anadirVPS", &anadirVPSApp},
            {"movilEntorno", &movilEntorno},
            {"androidStudio", &androidStudio},
            {"compilar", &compilarMovil},
            {"espejo", &espejoMovil},
            {"espejoParar", &espejoPararMovil},
            {"xcode", &soloMac},
            {"simulador", &soloMac},
            {"instalarXcode", &soloMac},
        };
        return tabla;
    }

    // An app action that is not built yet: the panel gets its answer as an
    // error, so nothing stays spinning.
    static void noDisponible(EditorAbierto& e) {
        // Every action not in the table gets this same reply under "app".
        e.js("app", {{"error", "Las aplicaciones todavía no están disponibles en Sorvenia Code."}});
    }

    // The page's "vistaApp" goes to colocarVistaApp, which places the preview. The app action
    // "vista" goes to vistaApp, which starts the run, so the two names are easy to mix up.
    static const std::map<std::string, Manejador, std::less<>>& manejadores() {
        static const std::map<std::string, Manejador, std::less<>> tabla = {
            {"listo", &listo},
            {"cambio", &cambio},
            {"trabajo", &trabajo},
            {"abrirTrabajo", &abrirTrabajo},
            {"agente", &agente},
            {"pararAgente", &pararAgente},
            {"pararTrabajo", &pararTrabajo},
            {"quitarTrabajo", &quitarTrabajo},
            {"olvidarConversacion", &olvidarConversacion},
            {"guardarChats", &guardarChats},
            {"usarSesion", &usarSesion},
            {"salir", &salir},
            {"redetectarIAs", &redetectarIAs},
            {"modeloIA", &modeloIA},
            {"ajustes", &ajustes},
            {"integracion", &integracion},
            {"conectarAgentes", &conectarAgentes},
            {"agentesVisto", &agentesVisto},
            {"enlace", &enlace},
            {"video", &video},
            {"publicar", &publicar},
            {"publicarVPS", &publicarVPS},
            {"dominios", &dominios},
            {"tienda", &tienda},
            {"comprarPack", &comprarPack},
            {"ia", &ia},
            {"iniciarSesionIA", &iniciarSesionIA},
            {"codigoIA", &codigoIA},
            {"cancelarSesionIA", &cancelarSesionIA},
            {"generarImagen", &generarImagen},
            {"fotoMesa", &fotoMesa},
            {"exportar", &exportar},
            {"exportarWeb", &exportarWeb},
            {"exportarVideo", &exportarVideo},
            {"cancelarVideo", &cancelarVideo},
            {"importarFigma", &importarFigma},
            {"elegirImagen", &elegirImagen},
            {"app", &app},
            {"vistaApp", &colocarVistaApp},
        };
        return tabla;
    }
};

}  // namespace

// The one entry point outside this file; the struct's handlers stay in an anonymous namespace.
const std::map<std::string, ManejadorEditor, std::less<>>& mensajesEditor() { return MensajesEditor::manejadores(); }

}  // namespace sorvenia
