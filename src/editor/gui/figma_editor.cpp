/*
 * Imports the frames of a Figma link for the editor page. The stored token is looked up among the
 * user's connections off the calling path, or asked for in a dialog when there is none. The import
 * then runs with its progress sent to the page, and the frames or the failure come back as
 * "figma". After reading the message the coroutine keeps the editor only weakly, and every answer
 * first checks that the editor is still open.
 */
#include "editor/gui/figma_editor.h"

#include <utility>

#include "comun/lectura_mensajes.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/token_figma.h"
#include "integraciones/conexiones.h"
#include "medios/figma_importar.h"
#include "medios/figma_token.h"
#include "plataforma/gui/elegir_rutas.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// The stored token, looked up among the user's connections (blocking).
std::optional<std::string> tokenGuardado() {
    std::vector<Figma::ConexionGuardada> conexiones;
    for (const auto& c : Conexiones::lista()) conexiones.push_back({c.id, c.nombre});
    return Figma::token(conexiones);
}

// The editor when it is still open.
std::shared_ptr<MarcoEditor> abierto(const std::weak_ptr<MarcoEditor>& debil) {
    auto e = debil.lock();
    // A closed editor counts as gone even while something still holds it, so nothing is sent to a
    // page being torn down.
    return e && !e->cerrado() ? e : nullptr;
}

Json comoJSON(const std::vector<Figma::Marco>& marcos) {
    Json lista = Json::array();
    for (const auto& m : marcos)
        lista.push_back({{"nombre", m.nombre}, {"html", m.html}, {"w", m.ancho}, {"h", m.alto}});
    return lista;
}

}  // namespace

Tarea<void> importarFigma(std::shared_ptr<MarcoEditor> editor, Json mensaje) {
    const auto enlace = Mensaje::texto(mensaje, "enlace");
    if (!enlace) co_return;
    // The import may outlive the editor: it holds it only to answer.
    const std::weak_ptr<MarcoEditor> debil = editor;
    // Dropping the strong reference means this coroutine's frame does not keep the editor alive
    // across the waits below.
    editor.reset();

    // The lookup blocks, so it is awaited through enSegundoPlano.
    auto token = co_await enSegundoPlano(&tokenGuardado);
    if (!token) {
        const auto e = abierto(debil);
        if (!e) co_return;
        GtkWindow* padre = e->web() != nullptr ? ventanaDe(e->web()->widget()) : nullptr;
        token = co_await pedirTokenFigma(padre, [debil](const std::string& texto) {
            if (const auto e = abierto(debil)) e->js("aviso", {{"texto", texto}});
        });
        // A dismissed token dialog ends the import with no answer to the page.
        if (!token) co_return;
    }

    auto progreso = [debil](const std::string& texto) {
        if (const auto e = abierto(debil)) e->js("figma", {{"progreso", texto}});
    };
    const auto marcos = co_await Figma::importar(*enlace, *token, progreso);
    const auto e = abierto(debil);
    // A result that arrives after the editor closed is dropped.
    if (!e) co_return;
    if (!marcos) e->js("figma", {{"error", marcos.fallo().mensaje}});
    else e->js("figma", {{"marcos", comoJSON(*marcos)}});
}

}  // namespace sorvenia
