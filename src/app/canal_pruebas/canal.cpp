#include "app/canal_pruebas/canal.h"

#include <glib.h>

#include <fstream>
#include <system_error>

#include "app/canal_pruebas/captura_canal.h"
#include "app/canal_pruebas/dialogos_canal.h"
#include "app/canal_pruebas/editor_canal.h"
#include "app/canal_pruebas/orden_script.h"
#include "app/canal_pruebas/registro_webs.h"
#include "app/canal_pruebas/servidores_canal.h"
#include "app/canal_pruebas/ventana_canal.h"
#include "plataforma/gui/canal_pruebas.h"
#include "plataforma/gui/mostrar_en_carpeta.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/navegador.h"

namespace sorvenia::CanalPruebas {
namespace {

constexpr guint intervaloMs = 250;

gboolean tic(gpointer) {
    mirarTodo();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void arrancar() {
    static guint temporizador = 0;
    if (temporizador != 0) return;
    std::error_code ec;
    std::filesystem::create_directories(carpeta(), ec);
    temporizador = g_timeout_add(intervaloMs, &tic, nullptr);
}

void activar() {
    // First: the test build's data files and stand-ins are chosen from here on.
    ModoPrueba::activar();
    instalar(&registrarEnCanal);
    instalarOrdenesEditor();
    instalarServidoresDePrueba();
    // The test build opens no browser: each address it would open is added
    // as a line to "enlaces-abiertos.txt", where the harness reads it; with
    // "sin-navegador" in the folder, none opens.
    Navegador::usarAbridor([](const std::string& uri) {
        std::error_code ec;
        if (std::filesystem::exists(carpeta() / "sin-navegador", ec)) return false;
        std::filesystem::create_directories(carpeta(), ec);
        std::ofstream(carpeta() / "enlaces-abiertos.txt", std::ios::app) << uri << "\n";
        return true;
    });
    // Nor a file manager: each path it would show goes to "carpetas-mostradas.txt".
    usarMostradorCarpeta([](const std::filesystem::path& ruta) {
        std::error_code ec;
        std::filesystem::create_directories(carpeta(), ec);
        std::ofstream(carpeta() / "carpetas-mostradas.txt", std::ios::app) << ruta.string() << "\n";
    });
}

void registrarEnCanal(const std::string& nombre, WebKitWebView* web) {
    guardarWeb(nombre, web);
    arrancar();
}

void mirarTodo() {
    if (mirarCaptura() != Captura::ventana) mirarOrden();
    mirarPanel();
    mirarBoton();
    mirarTamano();
}

}  // namespace sorvenia::CanalPruebas
