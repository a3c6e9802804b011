#pragma once
// EnlacesEditor: the editor page's ways out to the rest of the application
// and to the browser: the settings screen ("ajustes"), an integration's
// install link or its settings ("integracion"), the agents' screen
// ("conectarAgentes", whose card the page then stops offering, as it does
// once seen: "agentesVisto"), and a link the user follows ("enlace"), opened
// in the browser once the link check lets it. What the page shows of these
// when the design loads (the agents' card, the integrations, the agents
// connected) is its share of the load.
//
// Part of one EditorAbierto, which owns it (marco_editor.h).

#include "editor/gui/parte_editor.h"

namespace sorvenia {

class MarcoEditor;

class EnlacesEditor final : public ParteEditor {
public:
    explicit EnlacesEditor(MarcoEditor& marco) : marco_(marco) {}
    EnlacesEditor(const EnlacesEditor&) = delete;
    EnlacesEditor& operator=(const EnlacesEditor&) = delete;

    void registrar(MensajesEditor& mensajes) override;
    void aportarCarga(nlohmann::json& argumentos) override;

private:
    // The page's "enlace" ({"url"}): a link the check refuses is a notice
    // in the page instead.
    void enlace(const nlohmann::json& m);

    MarcoEditor& marco_;
};

}  // namespace sorvenia
