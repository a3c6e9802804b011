#pragma once
// A stand-in for the frame an open editor's parts share (MarcoEditor,
// editor/gui/marco_editor.h): the test registers the parts it tries, posts
// page messages to them as the page would, and reads every page call and
// every call of the frame they made; what the frame answers (the AI tools
// found, the save before publishing, the app project, an agent run) is set
// by the test. It has no page and no account unless the test gives the
// shared record one.
//
// Main thread only; made with std::make_shared (the parts hold the frame
// across their asynchronous steps).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/gui/marco_editor.h"
#include "editor/gui/parte_editor.h"

namespace sorvenia::prueba {

class MarcoPrueba final : public MarcoEditor, public std::enable_shared_from_this<MarcoPrueba> {
public:
    MarcoPrueba();

    // Makes a part of this frame (its constructor gets the frame first),
    // owned by the frame as the editor owns its parts, so that it lives as
    // long as its asynchronous steps hold the frame; registers its page
    // messages, and walks it at load (aportarCarga, cargado) and close
    // (cerrar).
    template <class Parte, class... Argumentos>
    Parte& anadir(Argumentos&&... argumentos) {
        auto parte = std::make_unique<Parte>(*this, std::forward<Argumentos>(argumentos)...);
        Parte& suya = *parte;
        parte->registrar(mensajes_);
        partes_.push_back(std::move(parte));
        return suya;
    }
    // The page posts `mensaje`: an object whose text "tipo" names a
    // registered handler; anything else is ignored, as the page base does.
    void recibir(const nlohmann::json& mensaje);

    // Every page call, in order, and the arguments of one function's calls.
    std::vector<std::pair<std::string, nlohmann::json>> llamadas;
    std::vector<nlohmann::json> llamadasA(const std::string& funcion) const;
    // Links handed to the browser.
    std::vector<std::string> enlaces;

    // What the frame answers, and what it was asked.
    std::vector<IA> ias;
    int iasPedidas = 0;
    Hecho guardado = hecho();
    int guardadosAntesDePublicar = 0;
    std::shared_ptr<ProyectoAplicacion> proyecto;
    std::vector<bool> proyectosPedidos;  // the `movil` of each request
    std::vector<bool> subidas;           // the `primeraVez` of each upload told
    int destinosLeidos = 0;
    std::optional<JSONValor> enMemoria;
    std::vector<JSONValor> recuperados;
    std::optional<std::int32_t> codigoAgente;
    std::vector<nlohmann::json> agentesPedidos;
    std::vector<std::pair<bool, bool>> agentesTerminados;  // (enApp, vigilado)

    // EditorModelo
    const std::string& clave() const override { return diseno_.clave; }
    const std::optional<std::string>& id() const override { return diseno_.id; }
    const std::string& nombre() const override { return diseno_.nombre; }
    bool listo() const override { return true; }
    const std::optional<std::string>& errorCarga() const override { return errorCarga_; }
    bool aparcado() const override { return false; }
    Tarea<nlohmann::json> herramienta(std::string nombre, nlohmann::json argumentos,
                                      std::optional<std::string> externo) override;
    void renombrar(std::string nombre) override { diseno_.nombre = std::move(nombre); }
    void js(std::string funcion, nlohmann::json argumento) override {
        llamadas.emplace_back(std::move(funcion), std::move(argumento));
    }
    // Closes the frame: every part's alCerrar, and no handler runs after.
    void cerrar() override;
    bool porGuardar() const override { return false; }
    Tarea<bool> guardarAhora() override;

    // MarcoEditor
    DisenoAbierto& diseno() override { return diseno_; }
    bool cerrado() const override { return cerrado_; }
    WebVista* web() const override { return nullptr; }
    bool abrirEnlace(const std::string& url) override {
        enlaces.push_back(url);
        return true;
    }
    std::shared_ptr<MarcoEditor> retener() override { return shared_from_this(); }
    std::optional<JSONValor> documentoEnMemoria() const override { return enMemoria; }
    void recuperarCambios(JSONValor doc) override { recuperados.push_back(std::move(doc)); }
    void aportarCarga(nlohmann::json& argumentos) override;
    void cargado() override;
    Tarea<Hecho> guardarAntesDePublicar() override;
    void subido(bool primeraVez) override { subidas.push_back(primeraVez); }
    Tarea<void> leerDestinos() override;
    Tarea<std::vector<IA>> iasEncontradas() override;
    std::shared_ptr<ProyectoAplicacion> proyectoApp() const override { return proyecto; }
    Tarea<std::shared_ptr<ProyectoAplicacion>> asegurarProyectoApp(bool movil) override;
    Tarea<std::optional<std::int32_t>> correrAgente(nlohmann::json pedido,
                                                    std::optional<Agente::DestinoVPS> vps) override;
    bool alEmpezarAgente(std::string& brief, bool claudeEnDiseno) override;
    void alTerminarAgente(bool enApp, bool vigilado) override { agentesTerminados.emplace_back(enApp, vigilado); }

private:
    DisenoAbierto diseno_;
    std::optional<std::string> errorCarga_;
    bool cerrado_ = false;
    std::map<std::string, MensajesEditor::Manejador, std::less<>> manejadores_;
    // One registry for every part, as the editor has: the parts' "accion"
    // tables are shared.
    MensajesEditor mensajes_{*this, [this](std::string tipo, MensajesEditor::Manejador manejador) {
                                 manejadores_.insert_or_assign(std::move(tipo), std::move(manejador));
                             }};
    std::vector<std::unique_ptr<ParteEditor>> partes_;
};

}  // namespace sorvenia::prueba
