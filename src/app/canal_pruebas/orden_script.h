#pragma once
// The script order: "orden.js" runs, as the body of an async function, in
// the page's own world of the web view its first line names, and the
// answer goes to "respuesta.json", or to "respuesta-<n>.json" for an order
// that carries a number (a line "// numero: <n>", orden_canal.h), which the
// answer then repeats as "numero":
//   {"ok": true, "valor": v}            the script returned (or resolved to) v
//   {"ok": false, "error": mensaje}     it threw
//   {"ok": false, "error": mensaje, "agotada": true}
//                                       no answer came within the orders' limit
//                                       (a script that never settles, a call
//                                       the engine dropped): the call is
//                                       cancelled, so no order goes unanswered
//   {"ok": false, "error": "no hay web «x» visible", "visibles": [...]}
// The first three also give the view's place in its window as it answers,
// "marco": {"x", "y", "w", "h"} in the window's points (null while the view
// is not laid out): where a native view sits over a page is seen there.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <optional>

namespace sorvenia::CanalPruebas {

// Takes a waiting order, if any. Does not wait for the script: its answer
// is written when it completes, or when the orders' limit passes.
void mirarOrden();

// The orders' limit in seconds: ten times the test build's wait factor,
// unless a test of the channel sets its own (nothing: back to that).
double limiteOrdenes();
void limitarOrdenes(std::optional<double> segundos);

// What a script's result becomes in the answer: JSON values as they are,
// undefined as null, anything JSON cannot hold (a date, a function) as its
// text.
nlohmann::json valorDeResultado(JSCValue* valor);

// The widget's place in its window, or null.
nlohmann::json marcoEnVentana(GtkWidget* widget);

}  // namespace sorvenia::CanalPruebas
