#pragma once
// EditorAbierto: the model of one open design together with its editor page.
// It is the hub's model of the design (EditorModelo) and the frame its parts
// share (MarcoEditor, marco_editor.h): it keeps the record of the design it
// shows (DisenoAbierto), owns its parts and walks them (each registers its
// page messages when the editor is made, adds its share when the design
// loads, and ends its work when the editor closes: parte_editor.h), carries
// the few calls one part makes of another's work, and does itself what
// belongs to no part: being bound to its screen, leaving, parking and
// closing (editor_abierto_cierre.cpp), and the agents' canvas tools in the
// page. The parts: the loading and the page's view (CargaEditor), the job
// list (TrabajosEditor), the autosave (AutoguardadoEditor), the video studio
// (VideoEditor), the app panel (AppEditor) and its mobile builds
// (MovilEditor), publishing and the video export (PublicacionEditor), the
// AI tools (IAEditor), the agent run (AgenteEditor), the ways out to
// settings and the browser (EnlacesEditor), and files and pictures in and
// out (ArchivosEditor).
//
// Main thread only. Always held by shared_ptr: the window's editor screen,
// the job registry and the hub share it, and its asynchronous steps hold it
// while they wait.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "centro/agente.h"
#include "editor/gui/agente_editor.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/archivos_editor.h"
#include "editor/gui/autoguardado_editor.h"
#include "editor/gui/carga_editor.h"
#include "editor/gui/enlaces_editor.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/movil_editor.h"
#include "editor/gui/publicacion_editor.h"
#include "editor/gui/trabajos_editor.h"
#include "editor/gui/video_editor.h"
#include "plataforma/gui/pagina_nativa.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class WebVista;

class EditorAbierto final : public MarcoEditor,
                            public PaginaNativa,
                            public std::enable_shared_from_this<EditorAbierto> {
    struct Clave {};

public:
    // `lanzador` runs the agents of this design (Agente::lanzar in the
    // application); without one, agent requests are refused.
    static std::shared_ptr<EditorAbierto> crear(Agente::Lanzador lanzador = {});
    EditorAbierto(Clave, Agente::Lanzador lanzador);
    ~EditorAbierto() override;

    // The editor's screen.
    // The page's web view, made on first use and kept until the editor
    // closes.
    WebVista& vista() { return carga_.vista(); }
    // Binds the editor to the window's account and navigation and to the
    // design it shows (a parked editor keeps its own design and comes back
    // on screen), makes it the hub's open editor and registers it with the
    // job registry. The design's fetch and the search for the AI tools start
    // here, while the page is still loading.
    void preparar(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav, std::optional<std::string> id,
                  std::optional<Plantilla> plantilla);
    // Observers hear of every change of errorCarga().
    [[nodiscard]] CargaEditor::Suscripcion observarCarga(std::function<void()> observador) {
        return carga_.observar(std::move(observador));
    }

    // Leaving, parking and closing (editor_abierto_cierre.cpp).
    // The page's back action ("salir"): saves with a fresh thumbnail, then
    // goes home.
    Tarea<void> salir();
    // The editor's screen went away: the editor closes, or is parked while
    // its agent still works on the page (the page moves off-screen and
    // keeps running, and is closed once the agent is done and everything is
    // uploaded).
    void alSalir();
    // A parked editor taken back by a new screen: its parked close leaves
    // it alone until the screen has bound it again (preparar).
    void reservar() { reservado_ = true; }
    // Closes a parked editor once its agent has finished and everything is
    // uploaded.
    void cerrarAparcado();

    // What the test build does with each editor once its design is in the
    // page (orders from its command line). The test channel sets it at
    // start; the application leaves it empty.
    using AlCargar = std::function<void(EditorAbierto&)>;
    static void alCargarEnPruebas(AlCargar accion);

    // EditorModelo
    const std::string& clave() const override { return diseno_.clave; }
    const std::optional<std::string>& id() const override { return diseno_.id; }
    const std::string& nombre() const override { return diseno_.nombre; }
    bool listo() const override { return carga_.listo(); }
    const std::optional<std::string>& errorCarga() const override { return carga_.errorCarga(); }
    bool aparcado() const override { return aparcado_; }
    Tarea<nlohmann::json> herramienta(std::string nombre, nlohmann::json argumentos,
                                      std::optional<std::string> externo) override;
    void renombrar(std::string nombre) override;
    void js(std::string funcion, nlohmann::json argumento) override { PaginaNativa::js(funcion, argumento); }
    // The teardown: leaves the hub and the job registry, stops what runs
    // for the page, and hands the page's last change to the autosave.
    void cerrar() override;
    bool porGuardar() const override {
        return !errorCarga() &&
               (autoguardado_.docPendiente() || autoguardado_.guardando() || (listo() && carga_.web() && !cerrado()));
    }
    // The autosave (autoguardado_editor.h) keeps the page's changes and
    // uploads them; the hub's calls below are its work.
    Tarea<bool> guardarAhora() override { return autoguardado_.guardarAhora(); }
    bool soloEnMemoria() const override { return !errorCarga() && autoguardado_.soloEnMemoria(); }
    Resultado<std::filesystem::path> copiaDeEmergencia(const std::filesystem::path& carpeta) override {
        return autoguardado_.copiaDeEmergencia(carpeta);
    }
    std::shared_ptr<Proceso> procesoAgente() const override { return agente_.proceso(); }
    void pararAgente() override { agente_.parar(); }
    bool agenteEnMarcha() const override { return agente_.enMarcha(); }

    // MarcoEditor
    DisenoAbierto& diseno() override { return diseno_; }
    bool cerrado() const override { return cerrado_; }
    WebVista* web() const override { return carga_.web(); }
    bool abrirEnlace(const std::string& url) override { return PaginaNativa::abrirEnlace(url); }
    std::shared_ptr<MarcoEditor> retener() override { return shared_from_this(); }
    std::optional<JSONValor> documentoEnMemoria() const override { return autoguardado_.docActual(); }
    void recuperarCambios(JSONValor doc) override { autoguardado_.recuperar(std::move(doc)); }
    void aportarCarga(nlohmann::json& argumentos) override;
    void cargado() override;
    Tarea<Hecho> guardarAntesDePublicar() override { return autoguardado_.guardarAntesDePublicar(); }
    void subido(bool primeraVez) override;
    Tarea<void> leerDestinos() override { return publicacion_.leerDestinos(); }
    Tarea<std::vector<IA>> iasEncontradas() override { return ia_.encontradas(); }
    std::shared_ptr<ProyectoAplicacion> proyectoApp() const override { return app_.proyecto(); }
    Tarea<std::shared_ptr<ProyectoAplicacion>> asegurarProyectoApp(bool movil) override {
        return app_.asegurarProyecto(movil);
    }
    Tarea<std::optional<std::int32_t>> correrAgente(nlohmann::json pedido,
                                                    std::optional<Agente::DestinoVPS> vps) override {
        return agente_.correr(std::move(pedido), std::move(vps));
    }
    bool alEmpezarAgente(std::string& brief, bool claudeEnDiseno) override {
        return video_.alEmpezarAgente(brief, claudeEnDiseno);
    }
    void alTerminarAgente(bool enApp, bool vigilado) override;

private:
    // Every part, in the order the editor walks them.
    std::vector<std::reference_wrapper<ParteEditor>> partes();
    void aparcar();
    void volverDelAparcamiento();
    Tarea<void> esperarYCerrarAparcado();

    DisenoAbierto diseno_;
    // Before the other parts, so the page's view outlives them.
    CargaEditor carga_;
    TrabajosEditor trabajos_{*this};
    AutoguardadoEditor autoguardado_{*this};
    VideoEditor video_{*this};
    AppEditor app_{*this};
    MovilEditor movil_{*this};
    PublicacionEditor publicacion_{*this};
    IAEditor ia_{*this};
    AgenteEditor agente_;
    EnlacesEditor enlaces_{*this};
    ArchivosEditor archivos_{*this};
    bool cerrado_ = false;
    // The user left the editor while its agent works.
    bool aparcado_ = false;
    // Taken back by a new screen that has not bound it yet.
    bool reservado_ = false;
};

}  // namespace sorvenia
