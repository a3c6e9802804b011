#pragma once
// The editor page (resources/editor/tarvel/index.html, read from the source
// tree) in a real WebKitGTK view under a display (Xvfb), never shown: the
// view, the messages the page posts, calls into it and its pictures, which
// every test of the page starts from.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pagina_prueba.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::prueba {

// The pages' folder in the source tree; the editor page may read all of it.
std::filesystem::path carpetaEditor();

// A closed editor's last upload goes on by itself, on the test's account:
// waits until no closed editor is still saving, so that none runs into the
// next test once this one's account and folders are gone. False, with the
// wait's message, when one is left at the deadline.
bool esperarSubidasFinales();

// What native code hands window.tarvel.cargar: the design `doc` under
// `nombre`, with no AI tool, chat, font, integration or connected agent and
// no agents' card; `cambios` replaces any of those keys.
nlohmann::json cargaEditor(nlohmann::json doc, const std::string& nombre,
                           const nlohmann::json& cambios = nlohmann::json::object());

// The autosave as the page shows it, from the last "estado" call the page
// got (null: none yet): an upload is under way while its text ends with
// «guardando…»; a change waits for one while it reads «cambios sin
// guardar»; any other text is the outcome of the last upload (or the state
// at load), with nothing waiting and nothing under way.
bool subiendoSegun(const nlohmann::json& estado);
bool enCalmaSegun(const nlohmann::json& estado);

// Rectangles read from the page, as [left, top, right, bottom]: whether `a`
// and `b` overlap, and whether `a` lies within `marco` (half a pixel spared).
bool cruzan(const nlohmann::json& a, const nlohmann::json& b);
bool dentro(const nlohmann::json& a, const nlohmann::json& marco);

class EditorPrueba : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    // A new view of the editor page, once the page has said «listo».
    // `antesDeCargar` runs on the view before the page loads (a script for
    // every frame, as the editor's own view injects).
    void abrirEditor(const OpcionesWebVista& opciones = {}, const std::function<void(WebVista&)>& antesDeCargar = {});

    // Runs `cuerpo` as an async function in the page; its JSON.
    nlohmann::json llamar(const std::string& cuerpo, nlohmann::json argumentos = nlohmann::json::object());
    // Hands the page a design as native code does (cargaEditor()).
    void cargar(const nlohmann::json& carga);

    // Lays the page out `ancho` pixels wide (a snapshot at that width) and
    // `alto` tall, as a window of that size shows it.
    void dimensionar(int ancho, int alto);
    // A picture of the page `ancho` pixels wide, kept as
    // build/capturas/<nombre> and decoded; nothing, and a failure, when the
    // view gives none.
    std::optional<Foto> fotografiarPagina(int ancho, const std::string& nombre);

    // Puts the view in a window of its own (once) and gives the window the
    // size at which the page is `ancho` × `alto`, as a user's window shows
    // it; returns once the page has that size. The window goes with the test.
    void enVentana(int ancho, int alto);
    // That window as the screen shows it, kept as build/capturas/<nombre>
    // and decoded; nothing, and a failure, when it gives no picture.
    std::optional<Foto> fotografiarVentana(const std::string& nombre);

    void TearDown() override;

    std::unique_ptr<WebVista> vista_;
    std::unique_ptr<Buzon> buzon_;
    Ref<GtkWindow> ventana_;
};

}  // namespace sorvenia::prueba
