/*
 * Hands EditorAbierto a hook that reads the command line and queues orders on an editor: delayed
 * calls and a script through mas(), and a request through js() straight away.
 */
#include "app/canal_pruebas/editor_canal.h"

#include "editor/gui/editor_abierto.h"
#include "plataforma/argumentos.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia::CanalPruebas {
namespace {

using Json = nlohmann::json;

void ordenesDeLaLineaDeOrdenes(EditorAbierto& editor) {
    const auto& args = Argumentos::todos();
    if (Argumentos::contiene(args, "--rehacer-miniatura")) {
        // --rehacer-miniatura gives forzarCambio the value 2.5 and the exit the value 4.0, both
        // with mas().
        editor.mas(2.5, [](MarcoEditor& m) { m.js("forzarCambio", Json::object()); });
        // mas() runs only while this same editor lives and is open.
        editor.mas(4.0, [&editor](MarcoEditor&) { lanzar(editor.salir()); });
    }
    // The value is copied into the closure, because the closure runs after this function has
    // returned.
    if (const auto destino = Argumentos::valorTras(args, "--probar-video"))
        editor.mas(2.0, [destino = *destino](MarcoEditor& m) { m.js("probarVideo", {{"destino", destino}}); });
    if (const auto guion = Argumentos::valorTras(args, "--js"))
        editor.mas(4.0, [guion = *guion](MarcoEditor& m) {
            // With no web view in the frame, the script is skipped without a trace.
            if (m.web()) m.web()->evaluar(guion);
        });
    // --pedir goes to js() at once, not through mas(). --ia falls back to a fixed name when it is
    // absent, and --animar is a bare flag.
    if (const auto pedido = Argumentos::valorTras(args, "--pedir"))
        editor.js("pedir", {{"texto", *pedido},
                            {"ia", Argumentos::valorTras(args, "--ia").value_or("claude")},
                            {"animar", Argumentos::contiene(args, "--animar")}});
}

}  // namespace

// The function is only handed over here, not called.
void instalarOrdenesEditor() { EditorAbierto::alCargarEnPruebas(&ordenesDeLaLineaDeOrdenes); }

}  // namespace sorvenia::CanalPruebas
