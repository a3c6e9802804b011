#pragma once
// Serves the editor's own fonts ("fuentes/<file>.woff2" of the resources) to
// a web view under "recurso://editor/fuentes/<file>", the address the
// renderer's documents resolve their relative URLs against. Nothing else of
// the resources, and nothing of the user's files, is reachable through it.

namespace sorvenia {

class WebVista;

void servirRecursosRender(WebVista& vista);

}  // namespace sorvenia
