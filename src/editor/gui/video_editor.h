#pragma once
// VideoEditor: the open design's video studio beside the chat. It owns the
// design's VideoEnDirecto (medios/video_en_directo.h): the project is looked
// up when the design loads and stored under the design's id after each
// save, every state goes to the page's "video", the page's "video" messages
// reach the studio, agent runs are told about the project and watched for
// the one they make, and closing the design stops the player.
//
// Part of one EditorAbierto, which owns it (marco_editor.h); the editor
// tells it of uploads and agent runs through the frame's calls.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/gui/parte_editor.h"
#include "medios/video_en_directo.h"

namespace sorvenia {

class MarcoEditor;

class VideoEditor final : public ParteEditor {
public:
    explicit VideoEditor(MarcoEditor& marco);
    ~VideoEditor() override;
    VideoEditor(const VideoEditor&) = delete;
    VideoEditor& operator=(const VideoEditor&) = delete;

    VideoEnDirecto& estudio() { return *estudio_; }
    const VideoEnDirecto& estudio() const { return *estudio_; }

    // The editor is bound to its screen: the studio's states go to the
    // page's "video" while the editor lives.
    void preparar();
    // The page's "video" message, by its "accion"; a message of another
    // shape is ignored.
    void registrar(MensajesEditor& mensajes) override;
    void mensaje(const nlohmann::json& m);
    // The design is in the page: its project, if it still has one.
    void alCargar() override;
    // The design was uploaded (it may just have got its id).
    void alGuardar();
    // The design is being closed.
    void alCerrar() override;

    // What an agent run on this design adds to its brief, and its watch:
    // with AI video on, the project's sentence; a claude run on the design
    // itself (no app, no server) also gets the design's scenes and is
    // watched for the video project it makes. True when the run is watched.
    bool alEmpezarAgente(std::string& brief, bool claudeEnDiseno);
    // The watched run ended: one more look, then the page reloads its scenes.
    void alTerminarAgente();

private:
    void captura(const nlohmann::json& m);

    MarcoEditor& marco_;
    std::shared_ptr<VideoEnDirecto> estudio_;
};

}  // namespace sorvenia
