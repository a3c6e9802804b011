#pragma once
// ParteEditor: what every part of an open editor does for the editor that
// owns it (editor_abierto.h). A part registers the page messages it answers
// when the editor is made, adds its share to what the page gets when the
// design loads, acts once the design is in the page, and ends its work when
// the editor closes. The editor walks its parts for each of these; what one
// part needs of another goes through the frame (marco_editor.h), never
// through the other part.
//
// MensajesEditor is where parts register their handlers: each handler
// checks the message's shape with the Mensaje:: readers, ignores malformed
// input, acts and answers the page; none runs once the editor is closed.
//
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvenia {

class MarcoEditor;

class MensajesEditor {
public:
    using Manejador = std::function<void(const nlohmann::json&)>;
    // Hands one handler to whatever delivers the page's messages (the
    // editor's page, or a test's table).
    using Registrar = std::function<void(std::string tipo, Manejador manejador)>;

    MensajesEditor(const MarcoEditor& marco, Registrar registrar);

    // `manejador` answers the page's messages of `tipo`; registering a tipo
    // again replaces its handler. It never runs once the editor is closed.
    void en(std::string tipo, Manejador manejador);
    // `manejador` answers the messages of `tipo` whose text "accion" is
    // `accion` (the app panel's "app" message has one per action). A
    // message of that tipo without a text "accion" is ignored; one whose
    // accion nobody registered goes to the handler given to otraAccion.
    void enAccion(const std::string& tipo, std::string accion, Manejador manejador);
    void otraAccion(const std::string& tipo, Manejador manejador);

private:
    struct Acciones {
        std::map<std::string, Manejador, std::less<>> tabla;
        Manejador otra;
    };
    Acciones& acciones(const std::string& tipo);

    const MarcoEditor& marco_;
    Registrar registrar_;
    std::map<std::string, std::shared_ptr<Acciones>, std::less<>> acciones_;
};

class ParteEditor {
public:
    virtual ~ParteEditor() = default;

    // Registers the page messages this part answers.
    virtual void registrar(MensajesEditor& mensajes) = 0;
    // The design is about to go into the page: the part's share of the
    // load payload ("cargar"), which already holds the document.
    virtual void aportarCarga(nlohmann::json& argumentos) { static_cast<void>(argumentos); }
    // The design is in the page.
    virtual void alCargar() {}
    // The editor closes: what the part runs for the page stops.
    virtual void alCerrar() {}
};

}  // namespace sorvenia
