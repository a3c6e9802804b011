#pragma once
// MarcoEditor: one open editor as its parts see it: the hub's model of the
// design (EditorModelo) and the pieces the parts share. Each part of
// EditorAbierto is a class of its own, `XxxEditor` in xxx_editor.h, with its
// own fields, made with the editor's MarcoEditor and owned by the editor:
// the loading (with the page's view), the closing and parking, the
// autosave, publishing, the app panel, the AI tools' sign-in and one-shot
// designs, the agent run; a new panel (the video studio, the mobile panel)
// follows the same pattern. A part reaches the design through the shared
// record, the page through js(), a sibling through its accessor here, and
// keeps the editor alive across its asynchronous steps with retener(); none
// is a friend of the editor or of another part.
//
// Main thread only.

#include <memory>
#include <string>

#include "centro/editor_modelo.h"
#include "editor/gui/diseno_abierto.h"

namespace sorvenia {

class AutoguardadoEditor;
class CargaEditor;
class CierreEditor;
class PublicacionEditor;
class VideoEditor;
class WebVista;

class MarcoEditor : public EditorModelo {
public:
    // The design shown, which the parts read and update.
    virtual DisenoAbierto& diseno() = 0;
    // The editor has been closed: late answers are dropped.
    virtual bool cerrado() const = 0;
    // The page's web view while the editor keeps one.
    virtual WebVista* web() const = 0;
    // The editor as the hub and the job registry know it.
    EditorModelo& modelo() { return *this; }
    // The design's autosave, for the parts that save before they act.
    virtual AutoguardadoEditor& autoguardado() = 0;
    // Opening the design into the page, and the page's view.
    virtual CargaEditor& carga() = 0;
    // Leaving, parking and closing.
    virtual CierreEditor& cierre() = 0;
    // The video studio beside the chat.
    virtual VideoEditor& video() = 0;
    // Publishing, its destinations and the video export.
    virtual PublicacionEditor& publicacion() = 0;
    // Opens a link in the browser; when none opened it, the page shows the
    // link to copy. True when a browser took it.
    virtual bool abrirEnlace(const std::string& url) = 0;
    // Holds the editor while an asynchronous step waits.
    virtual std::shared_ptr<MarcoEditor> retener() = 0;

protected:
    ~MarcoEditor() override = default;
};

}  // namespace sorvenia
