/*
 * Keeps one registrar for the test channel and hands it each named web view, but only in test mode
 * and once instalar has given a registrar.
 */
#include "plataforma/gui/canal_pruebas.h"

#include "plataforma/carpetas.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia::CanalPruebas {
namespace {

Registrador& instalado() {
    static Registrador registrador;
    return registrador;
}

}  // namespace

std::filesystem::path carpeta() { return Carpetas::canalPruebas(); }

void registrar(const std::string& nombre, WebKitWebView* web) {
    // Outside test mode, before instalar, or for a null view, the view is dropped without a word.
    if (!ModoPrueba::activo() || !instalado() || web == nullptr) return;
    instalado()(nombre, web);
}

void instalar(Registrador registrador) { instalado() = std::move(registrador); }

}  // namespace sorvenia::CanalPruebas
