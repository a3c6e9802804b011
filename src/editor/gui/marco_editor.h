#pragma once
// MarcoEditor: one open editor as its parts see it. Each part of
// EditorAbierto is a class of its own, `XxxEditor` in xxx_editor.h, with its
// own fields, made with the editor's MarcoEditor and owned by the editor:
// the autosave, publishing, the app panel, the AI tools' sign-in and
// one-shot designs, the agent run; a new panel (the video studio, the mobile
// panel) follows the same pattern. A part reaches the design through the
// shared record, the page through js(), and keeps the editor alive across
// its asynchronous steps with retener(); none is a friend of the editor.
//
// Main thread only.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "centro/editor_modelo.h"
#include "editor/gui/diseno_abierto.h"

namespace sorvenia {

class AutoguardadoEditor;
class WebVista;

class MarcoEditor {
public:
    // The design shown, which the parts read and update.
    virtual DisenoAbierto& diseno() = 0;
    // One call of the page's script; nothing once the page is gone.
    virtual void js(std::string funcion, nlohmann::json argumento) = 0;
    // The user left the editor while its agent works.
    virtual bool aparcado() const = 0;
    // The editor has been closed: late answers are dropped.
    virtual bool cerrado() const = 0;
    // The page's web view while the editor keeps one.
    virtual WebVista* web() const = 0;
    // The editor as the hub and the job registry know it.
    virtual EditorModelo& modelo() = 0;
    // The design's autosave, for the parts that save before they act.
    virtual AutoguardadoEditor& autoguardado() = 0;
    // Holds the editor while an asynchronous step waits.
    virtual std::shared_ptr<MarcoEditor> retener() = 0;

protected:
    ~MarcoEditor() = default;
};

}  // namespace sorvenia
