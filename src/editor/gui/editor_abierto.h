#pragma once
// EditorAbierto: the model of one open design together with its editor page.
// It is the hub's model of the design (EditorModelo), routes every message
// the page posts (the table is mensajes_editor.cpp), keeps the record of the
// design it shows (DisenoAbierto) and carries out the agents' canvas tools
// in the page. The rest is done by the parts it owns, each with a header and
// fields of its own, reaching the editor through MarcoEditor
// (marco_editor.h): the loading and the page's view (CargaEditor), the
// closing and parking (CierreEditor), the autosave (AutoguardadoEditor),
// publishing and the video export (PublicacionEditor), the app panel
// (AppEditor), its mobile builds (MovilEditor), the video studio
// (VideoEditor), the AI tools (IAEditor) and the agent run (AgenteEditor).
//
// Main thread only. Always held by shared_ptr: the window's editor screen,
// the job registry and the hub share it, and its asynchronous steps hold it
// while they wait.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "centro/agente.h"
#include "editor/gui/agente_editor.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/autoguardado_editor.h"
#include "editor/gui/carga_editor.h"
#include "editor/gui/cierre_editor.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/movil_editor.h"
#include "editor/gui/publicacion_editor.h"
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

    // EditorModelo
    const std::string& clave() const override { return diseno_.clave; }
    const std::optional<std::string>& id() const override { return diseno_.id; }
    const std::string& nombre() const override { return diseno_.nombre; }
    bool listo() const override { return carga_.listo(); }
    const std::optional<std::string>& errorCarga() const override { return carga_.errorCarga(); }
    bool aparcado() const override { return cierre_.aparcado(); }
    Tarea<nlohmann::json> herramienta(std::string nombre, nlohmann::json argumentos,
                                      std::optional<std::string> externo) override;
    void renombrar(std::string nombre) override;
    void js(std::string funcion, nlohmann::json argumento) override { PaginaNativa::js(funcion, argumento); }
    void cerrar() override { cierre_.cerrar(); }
    bool abrirEnlace(const std::string& url) override { return PaginaNativa::abrirEnlace(url); }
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

    // MarcoEditor: what the parts share.
    DisenoAbierto& diseno() override { return diseno_; }
    bool cerrado() const override { return cierre_.cerrado(); }
    WebVista* web() const override { return carga_.web(); }
    AutoguardadoEditor& autoguardado() override { return autoguardado_; }
    // Binding to the window, the page's view and its loading.
    CargaEditor& carga() override { return carga_; }
    // Leaving, parking and closing.
    CierreEditor& cierre() override { return cierre_; }
    // The video studio (video_editor.h).
    VideoEditor& video() override { return video_; }
    std::shared_ptr<MarcoEditor> retener() override { return shared_from_this(); }

    // The agent runs, the page's chats and the tools' conversations
    // (agente_editor.h).
    AgenteEditor& agente() { return agente_; }
    // The AI tools, their sign-in and the one-shot designs (ia_editor.h).
    IAEditor& ia() { return ia_; }
    // The app panel (app_editor.h).
    AppEditor& app() { return app_; }
    // The mobile panel (movil_editor.h).
    MovilEditor& movil() { return movil_; }
    // Publishing and the video export (publicacion_editor.h).
    PublicacionEditor& publicacion() override { return publicacion_; }

private:
    DisenoAbierto diseno_;
    // Before the other parts, so the page's view outlives them.
    CargaEditor carga_;
    CierreEditor cierre_{*this, app_, movil_, ia_, agente_};
    AppEditor app_{*this};
    VideoEditor video_{*this};
    MovilEditor movil_{*this, app_};
    IAEditor ia_{*this};
    AgenteEditor agente_;
    AutoguardadoEditor autoguardado_{*this, agente_};
    PublicacionEditor publicacion_{*this, ia_, agente_};
};

}  // namespace sorvenia
