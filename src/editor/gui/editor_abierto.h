#pragma once
// EditorAbierto: the model of one open design together with its editor page.
// It owns the page's web view (so a page can outlive its screen), opens the
// design into the page when the page says it is ready, routes every message
// the page posts, keeps the record of the design it shows (DisenoAbierto),
// closes or parks itself, and carries out the agents' canvas tools in the
// page. The rest is done by the parts it owns, each with a header and fields
// of its own, reaching the editor through MarcoEditor (marco_editor.h): the
// autosave (AutoguardadoEditor), publishing (PublicacionEditor), the app
// panel (AppEditor), the AI tools (IAEditor) and the agent run
// (AgenteEditor); the table of the page's messages is mensajes_editor.cpp.
//
// Main thread only. Always held by shared_ptr: the window's editor screen,
// the job registry and the hub share it, and its asynchronous steps hold it
// while they wait.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "centro/agente.h"
#include "centro/editor_modelo.h"
#include "centro/evento_agente.h"
#include "cuenta/cuenta.h"
#include "cuenta/json_valor.h"
#include "cuenta/registros.h"
#include "editor/gui/agente_editor.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/autoguardado_editor.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/publicacion_editor.h"
#include "editor/recursos_generados.h"
#include "navegacion/plantilla.h"
#include "plataforma/gui/pagina_nativa.h"
#include "plataforma/observadores.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Navegacion;
class WebVista;

class EditorAbierto final : public EditorModelo,
                            public PaginaNativa,
                            public MarcoEditor,
                            public std::enable_shared_from_this<EditorAbierto> {
public:
    // `lanzador` runs the agents of this design (Agente::lanzar in the
    // application); without one, agent requests are refused.
    static std::shared_ptr<EditorAbierto> crear(Agente::Lanzador lanzador = {});
    ~EditorAbierto() override;

    // EditorModelo
    const std::string& clave() const override { return clave_; }
    const std::optional<std::string>& id() const override { return diseno_.id; }
    const std::string& nombre() const override { return diseno_.nombre; }
    bool listo() const override { return listo_; }
    bool aparcado() const override { return aparcado_; }
    Tarea<nlohmann::json> herramienta(std::string nombre, nlohmann::json argumentos,
                                      std::optional<std::string> externo) override;
    void renombrar(std::string nombre) override;
    void js(std::string funcion, nlohmann::json argumento) override;
    void cerrar() override;
    bool porGuardar() const override {
        return !errorCarga_ &&
               (autoguardado_.docPendiente() || autoguardado_.guardando() || (listo_ && webRetenida_ && !cerrado_));
    }
    std::shared_ptr<Proceso> procesoAgente() const override { return agente_.proceso(); }
    bool agenteEnMarcha() const override { return agente_.enMarcha(); }

    // Binds the editor to the window's account and navigation and to the
    // design it shows (a parked editor keeps its own design), makes it the
    // hub's open editor and registers it with the job registry.
    void preparar(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::optional<std::string> id,
                  std::optional<Plantilla> plantilla);
    // The editor's screen went away.
    void alSalir();
    // A parked editor taken back by a new screen: its parked close must
    // leave it alone.
    void reservar() { reservado_ = true; }

    // The page's web view, made on first use and kept until cerrar().
    WebVista& webEditor();
    WebVista* web() const override { return webRetenida_.get(); }

    // Why the design cannot be shown; observers hear of every change.
    const std::optional<std::string>& errorCarga() const override { return errorCarga_; }
    using Suscripcion = Observadores<>::Suscripcion;
    [[nodiscard]] Suscripcion observar(std::function<void()> observador) { return cambios_.observar(std::move(observador)); }

    // The autosave (autoguardado_editor.h) keeps the page's changes and
    // uploads them; the hub's calls below are its work.
    Tarea<bool> guardarAhora() override { return autoguardado_.guardarAhora(); }
    bool soloEnMemoria() const override { return !errorCarga_ && autoguardado_.soloEnMemoria(); }
    Resultado<std::filesystem::path> copiaDeEmergencia(const std::filesystem::path& carpeta) override {
        return autoguardado_.copiaDeEmergencia(carpeta);
    }
    // The page's back action: saves with a fresh thumbnail, then goes home.
    Tarea<void> salir();
    // Closes a parked editor once its agent has finished and everything is
    // uploaded.
    void cerrarAparcado();

    // The agent runs, the page's chats and the tools' conversations
    // (agente_editor.h).
    AgenteEditor& agente() { return agente_; }
    void pararAgente() override { agente_.parar(); }
    // Stores a generated image (its URL, as a rule a "data:" one) in the
    // design the page holds and returns the reference the design uses for
    // it, "recurso:generada-…", never the same one twice.
    std::string anadirRecursoGenerado(const std::string& src);

    // The AI tools, their sign-in and the one-shot designs (ia_editor.h).
    IAEditor& ia() { return ia_; }

    // Fills a newly ready page with its design. Runs once per "listo".
    Tarea<void> cargar();

    // The app panel (app_editor.h).
    AppEditor& app() { return app_; }

    bool cerrado() const override { return cerrado_; }

    // MarcoEditor: what the parts share.
    DisenoAbierto& diseno() override { return diseno_; }
    EditorModelo& modelo() override { return *this; }
    AutoguardadoEditor& autoguardado() override { return autoguardado_; }
    std::shared_ptr<MarcoEditor> retener() override { return shared_from_this(); }

    // Runs `accion` after `segundos`, unless the editor is gone or closed by
    // then.
    TareaLanzada mas(double segundos, std::function<void(EditorAbierto&)> accion);

    // What the test build does with each editor once its design is in the
    // page (orders from its command line). The test channel sets it at
    // start; the application leaves it empty.
    using AlCargar = std::function<void(EditorAbierto&)>;
    static void alCargarEnPruebas(AlCargar accion);


private:
    struct Clave {};
    // The page's message handlers (mensajes_editor.cpp).
    friend struct MensajesEditor;

public:
    EditorAbierto(Clave, Agente::Lanzador lanzador);
    // The page's handlers, one per "tipo" (mensajes_editor.cpp); none runs
    // once the editor is closed.
    void registrarMensajes();

private:
    void fijarErrorCarga(std::optional<std::string> error);
    // The teardown's asynchronous end: takes the page's last change, keeps
    // the newest document as a local copy and uploads it.
    Tarea<void> despedirse(std::unique_ptr<WebVista> pagina);
    void aparcar();
    Tarea<void> esperarYCerrarAparcado();
    // The job list, to the page.
    void enviarTrabajos();
    Tarea<std::optional<nlohmann::json>> abrirDeLaCuenta(std::shared_ptr<Cuenta> cuenta,
                                                         std::optional<Cuenta::CopiaLocal> elegida);
    void despuesDeCargar();
    void pedidoPendiente();

    std::optional<std::string> errorCarga_;
    std::weak_ptr<Navegacion> nav_;
    DisenoAbierto diseno_;
    RecursosGenerados recursosGenerados_;
    bool cerrado_ = false;
    // The video export under way, which the page may cancel.
    TareaLanzada exportacionVideo_;
    std::string clave_;
    bool aparcado_ = false;
    std::unique_ptr<WebVista> webRetenida_;
    bool reservado_ = false;
    std::optional<Observadores<>::Suscripcion> observadorTrabajos_;
    bool listo_ = false;
    AppEditor app_{*this};
    IAEditor ia_{*this};
    AgenteEditor agente_;
    AutoguardadoEditor autoguardado_{*this, agente_};
    PublicacionEditor publicacion_{*this, ia_, agente_};
    Observadores<> cambios_;
};

}  // namespace sorvenia
