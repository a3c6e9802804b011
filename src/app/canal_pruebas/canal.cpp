#include "app/canal_pruebas/canal.h"

#include <gio/gio.h>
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
#include "app/canal_pruebas/vistas_canal.h"
#include "plataforma/gui/canal_pruebas.h"
#include "plataforma/gui/mostrar_en_carpeta.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/navegador.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::CanalPruebas {
namespace {

constexpr guint intervaloMs = 250;

gboolean tic(gpointer) {
    mirarTodo();
    return G_SOURCE_CONTINUE;
}

// A look soon after a file lands in the folder, one however many land.
guint mirada = 0;

gboolean mirarAhora(gpointer) {
    mirada = 0;
    mirarTodo();
    return G_SOURCE_REMOVE;
}

// A harness waits on every answer: a request is carried out as soon as
// its file is in place (written, or renamed into the folder), not at the
// next tick. The answers the channel writes land here too, and cost one
// look that finds nothing.
void alCambiar(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent evento, gpointer) {
    if (evento != G_FILE_MONITOR_EVENT_CREATED && evento != G_FILE_MONITOR_EVENT_MOVED_IN &&
        evento != G_FILE_MONITOR_EVENT_RENAMED && evento != G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT)
        return;
    if (mirada == 0) mirada = g_idle_add(&mirarAhora, nullptr);
}

}  // namespace

void arrancar() {
    static guint temporizador = 0;
    if (temporizador != 0) return;
    std::error_code ec;
    std::filesystem::create_directories(carpeta(), ec);
    // The tick stays: a request the watch missed (no inotify, a full
    // queue) is still carried out, and an order held back behind a
    // picture of the window goes at the next one.
    temporizador = g_timeout_add(intervaloMs, &tic, nullptr);
    const auto dir = Ref<GFile>::adoptar(g_file_new_for_path(carpeta().c_str()));
    static const auto vigia =
        Ref<GFileMonitor>::adoptar(g_file_monitor_directory(dir.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (vigia) g_signal_connect(vigia.get(), "changed", G_CALLBACK(&alCambiar), nullptr);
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
    mirarVistas();
}

}  // namespace sorvenia::CanalPruebas
