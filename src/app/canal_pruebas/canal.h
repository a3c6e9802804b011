#pragma once
// The file-driven test channel of the test build. A harness writes request
// files into CanalPruebas::carpeta(); as soon as one lands there (and four
// times a second besides) the application carries them out on the main
// thread and writes the answers beside them:
// script orders ("orden.js" → "respuesta.json", or "respuesta-<n>.json"
// for an order numbered n), screenshots ("captura.pedir" → "captura.png"),
// file-chooser answers ("panel.elegir" → "panel.hecho"), alert buttons
// ("boton.pulsar" → "boton.hecho"), the window's size ("ventana.tamano",
// taken when done) and what the views and windows show ("vistas.pedir" →
// "vistas.json").
// The test build opens no browser: each address it would open is added as a
// line to "enlaces-abiertos.txt"; while a file "sin-navegador" is there, it
// behaves as a machine with no browser: nothing opens and nothing is added.
//
// The channel starts with the first web view registered; it is never
// stopped. Only the test build links this: it runs JavaScript from a file.

#include <string>

#include <webkit/webkit.h>

namespace sorvenia::CanalPruebas {

// Switches the test seam on (plataforma/modo_prueba.h), makes
// CanalPruebas::registrar() feed this channel and installs the test build's
// launch orders (editor_canal.h) and its servers screen (servidores_canal.h). Called once by the test build's main,
// before anything reads the preferences.
void activar();

// Stores the view and starts the channel.
void registrarEnCanal(const std::string& nombre, WebKitWebView* web);

// Starts the channel once: makes its folder, its watch and the 0.25 s
// timer on the main context. Later calls do nothing.
void arrancar();

// One tick: the screenshot, then the script order (unless the window was
// photographed: that order waits for the next tick), the file chooser, the
// alert, the window's size and the views' list.
void mirarTodo();

}  // namespace sorvenia::CanalPruebas
