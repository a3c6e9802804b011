/*
 * Builds the fallen-page notice as one HTML string, with the caller's sentence escaped into a
 * paragraph and a button that posts a message back.
 */
#include "plataforma/gui/pagina_caida.h"

#include <string_view>

namespace sorvenia {
namespace {

// Escapes the characters that could open markup, end an entity or close a double-quoted attribute,
// so any text lands as plain text: "a<b & c" gives "a&lt;b &amp; c".
std::string escaparHtml(std::string_view texto) {
    std::string r;
    for (const char c : texto) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

}  // namespace

std::string paginaCaida(const std::string& texto) {
    // The click puts the message in the sorvenia-mensaje event's detail as a JSON string, not as
    // an object.
    return R"(<!doctype html><html lang="es"><head><meta charset="utf-8"><title>Página cerrada</title><style>
:root { color-scheme: light dark; }
html, body { height: 100%; margin: 0; }
body { display: flex; align-items: center; justify-content: center; background: Canvas; color: CanvasText;
  font: 15px/1.5 "Inter", system-ui, sans-serif; }
main { max-width: 30em; padding: 24px; text-align: center; }
p { margin: 0 0 16px; text-wrap: balance; }
button { font: inherit; padding: 8px 18px; border-radius: 8px; border: 1px solid #5c7aff; background: #5c7aff;
  color: white; cursor: pointer; }
</style></head><body><main role="alert"><p id="texto-caida">)" +
           escaparHtml(texto) +
           R"(</p><button id="volver-a-cargar" type="button" autofocus>Volver a cargar</button></main><script>
document.getElementById("volver-a-cargar").addEventListener("click", () =>
  document.dispatchEvent(new CustomEvent("sorvenia-mensaje", {detail: JSON.stringify({tipo: "volverACargar"})})));
</script></body></html>)";
}

}  // namespace sorvenia
