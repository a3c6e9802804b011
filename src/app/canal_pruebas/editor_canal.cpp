#include "app/canal_pruebas/editor_canal.h"

#include "editor/gui/carga_editor.h"
#include "editor/gui/cierre_editor.h"
#include "editor/gui/marco_editor.h"
#include "plataforma/argumentos.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia::CanalPruebas {
namespace {

using Json = nlohmann::json;

void ordenesDeLaLineaDeOrdenes(MarcoEditor& editor) {
    const auto& args = Argumentos::todos();
    if (Argumentos::contiene(args, "--rehacer-miniatura")) {
        editor.carga().mas(2.5, [](MarcoEditor& m) { m.js("forzarCambio", Json::object()); });
        editor.carga().mas(4.0, [](MarcoEditor& m) { lanzar(m.cierre().salir()); });
    }
    if (const auto destino = Argumentos::valorTras(args, "--probar-video"))
        editor.carga().mas(2.0, [destino = *destino](MarcoEditor& m) { m.js("probarVideo", {{"destino", destino}}); });
    if (const auto guion = Argumentos::valorTras(args, "--js"))
        editor.carga().mas(4.0, [guion = *guion](MarcoEditor& m) {
            if (m.web()) m.web()->evaluar(guion);
        });
    if (const auto pedido = Argumentos::valorTras(args, "--pedir"))
        editor.js("pedir", {{"texto", *pedido},
                            {"ia", Argumentos::valorTras(args, "--ia").value_or("claude")},
                            {"animar", Argumentos::contiene(args, "--animar")}});
}

}  // namespace

void instalarOrdenesEditor() { CargaEditor::alCargarEnPruebas(&ordenesDeLaLineaDeOrdenes); }

}  // namespace sorvenia::CanalPruebas
