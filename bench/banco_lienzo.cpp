// The editor canvas at rest and under edits, the application's start, and
// memory, each beside a peer run in this same process tree.
//
// The design: 50 mesas of 200 elements each (10,000 elements), and the same
// mesa alone for the one-mesa figures.
//
// - Start: from starting the application (a fresh home: the sign-in page)
//   to its first painted page, and its idle CPU and memory (the program and
//   its WebKit processes) once shown; the peer is WebKitGTK's MiniBrowser
//   opening the same page file. The screen is sampled from outside
//   (primera_pintura.h), the same way for both.
// - The design shown: the editor with the 50 mesas in a window, the time
//   until its first painting ends (software GL here: it takes seconds),
//   then idle CPU and memory of this process and its web processes; the
//   peer is MiniBrowser showing the same 50 documents (one sandboxed frame
//   per mesa, same sizes, same place and zoom) from a plain file.
//   The same editor once more with WebKit's compositing turned off for its
//   view, and for both the time between animation frames while the canvas
//   pans and zooms (what the user feels when moving around the design).
// - Idle CPU with the view not shown: the CPU time of this process and
//   every process it started over a few seconds while nobody does
//   anything, as a percentage of one core. The peer is the same 50 mesas'
//   HTML and CSS as one plain page in another view of this process.
// - Per-edit cost: the time the page takes for one `texto` tool call on one
//   element (the change, the redraw, the undo step), median over repeated
//   edits, on a design of 1 mesa and on one of 50; the ratio is what the 49
//   untouched mesas add to an edit. Then the same edit at 10, 50 and 100
//   mesas on an element of the first, a middle and the last mesa (a walk of
//   the mesas in order finds the first soonest), each beside the 1-mesa
//   edit, the three places warmed up together and then timed in turns.
//   Then the web processes' memory before
//   and after as many edits as the undo history keeps: a history of whole
//   documents would grow by the design's size at every edit.
// - Main-loop lateness: the editor (1 mesa) in a shown window, a 10 ms
//   timer on the main loop, and how late each of its turns comes (median and
//   95th percentile), with no agent working and with an outside agent's
//   "trabajando" indicator showing; the peer is the same window without it.
// Run under a display (bench/correr.sh uses scripts/entorno-pruebas.sh);
// the first argument, when given, is the MiniBrowser program.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "diseno_banco.h"
#include "diseno_prueba.h"
#include "pagina_prueba.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "procesos_banco.h"

namespace sorvenia {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path carpetaEditor = fs::path(SORVENIA_FUENTE) / "resources/editor";
constexpr int ediciones = 40;            // samples, each the mean of a batch
constexpr int porMuestra = 10;           // the page's clock is coarsened to whole milliseconds
constexpr int porMuestraPorPosicion = 50;  // finer than whole milliseconds for sub-millisecond edits
constexpr int edicionesHistorial = 200;  // the undo history's length
constexpr int segundosQuieto = 5;
constexpr int elementosPorMesa = banco::elementosPorMesa;
constexpr int anchoVentana = 1280;
constexpr int altoVentana = 800;
constexpr int limiteAsentarse = 120;  // seconds

// Lets the main loop run for `ms` milliseconds, waking only at the end (a
// wait that polls would show in the idle figures).
void reposar(int ms) {
    bool fin = false;
    g_timeout_add(
        static_cast<guint>(ms),
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &fin);
    while (!fin) g_main_context_iteration(nullptr, TRUE);
}

// Percentage of one core used by this process and its web processes.
banco::Cpu cpuPropia(int segundos) {
    return banco::cpuEnReposo([] { return banco::arbol(::getpid()); }, reposar, segundos);
}

using banco::disenoDe;
using banco::mesaGrande;

json carga(const json& doc) {
    return {{"doc", doc},          {"nombre", "Banco"},          {"ias", json::array()},
            {"chats", json::array()}, {"fuentes", json::array()}, {"tarjetaAgentes", false},
            {"integraciones", json::array()}, {"agentesConectados", json::array()}};
}

double segundosDesde(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Where opening the shown design's time goes, in seconds from the start:
// the page said "listo"; its cargar call returned (the mesas are in its
// DOM), of which `enPagina` ran in the page; the page's first animation
// frame after that ended (laid out and painted once), negative if none did.
struct TiemposCarga {
    double lista = 0;
    double cargada = 0;
    double enPagina = 0;
    double fotograma = -1;
    double finEnPagina = 0;  // the page's clock when cargar ended (ms)
};

// A web process that ends under the benchmark ends it, saying so: every
// call still waiting on that page would otherwise come back as WebKit's
// "Unsupported result type", which hides what happened.
void vigilarProceso(WebVista& vista) {
    g_signal_connect(vista.vistaWeb(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason motivo, gpointer) {
                         std::fprintf(stderr, "banco_lienzo: el proceso web de la página se ha %s; no hay cifras.\n",
                                      motivo == WEBKIT_WEB_PROCESS_CRASHED ? "caído"
                                      : motivo == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                          ? "cerrado por pasar su límite de memoria"
                                          : "cerrado");
                         std::_Exit(2);
                     }),
                     nullptr);
}

// The editor page with a design of `mesas` mesas, loaded and settled.
// `tiempos`, for a shown page, gets where the time went from `t0`.
void abrirEditor(WebVista& vista, int mesas, TiemposCarga* tiempos = nullptr,
                 std::chrono::steady_clock::time_point t0 = {}) {
    vigilarProceso(vista);
    prueba::Buzon buzon(vista);
    vista.cargarPagina(carpetaEditor / "tarvel" / "index.html", carpetaEditor);
    if (!buzon.esperar("listo")) throw std::runtime_error("la página no dice «listo»");
    if (tiempos) tiempos->lista = segundosDesde(t0);
    // The end of the next frame is kept in a global of the page's that only
    // this benchmark reads, after the painting (disenoMostrado).
    const json reloj = prueba::llamarEnPagina(
        vista,
        "const t0 = performance.now();\n"
        "window.tarvel.cargar(dato);\n"
        "const t1 = performance.now();\n"
        "requestAnimationFrame(() => requestAnimationFrame(() => { window.bancoFotograma = performance.now(); }));\n"
        "return [t0, t1];",
        {{"dato", carga(disenoDe(mesas))}});
    if (tiempos) {
        tiempos->cargada = segundosDesde(t0);
        tiempos->enPagina = (reloj[1].get<double>() - reloj[0].get<double>()) / 1000;
        tiempos->finEnPagina = reloj[1].get<double>();
    }
    vista.alMensaje({});  // the mailbox ends here
    reposar(2000);
}

struct Medida {
    banco::Cpu cpu;            // % of one core at rest
    double edicionMs = 0;      // median
    double mediaMs = 0;        // all the edits' time over their number
    double crecimientoMb = 0;  // PSS of the tree after the history's length of edits, minus before
};

// Runs `n` batches of `lote` one-text edits of element `lid` in the page;
// the mean time of an edit in each batch, sorted.
std::vector<double> editar(WebVista& vista, int n, int lote, int desde, const std::string& lid = "m1-titulo") {
    const json tiempos = prueba::llamarEnPagina(
        vista,
        "const t = [];\n"
        "for (let i = 0; i < n; i++) {\n"
        "  const t0 = performance.now();\n"
        "  for (let k = 0; k < lote; k++)\n"
        "    await window.tarvel.herramienta('texto', {id: lid, texto: 'Edición ' + (desde + i * lote + k)});\n"
        "  t.push((performance.now() - t0) / lote);\n"
        "}\n"
        "return t;",
        {{"n", n}, {"lote", lote}, {"desde", desde}, {"lid", lid}}, std::chrono::seconds(300));
    std::vector<double> v = tiempos.get<std::vector<double>>();
    std::sort(v.begin(), v.end());
    return v;
}

Medida medirEditor(int mesas) {
    WebVista vista("tarvel", {});
    abrirEditor(vista, mesas);
    Medida m;
    m.cpu = cpuPropia(segundosQuieto);
    const std::vector<double> v = editar(vista, ediciones, porMuestra, 0);
    m.edicionMs = v[v.size() / 2];
    for (double t : v) m.mediaMs += t / static_cast<double>(v.size());
    reposar(1000);
    const double antes = banco::memoria(::getpid()).pss;
    editar(vista, edicionesHistorial, 1, ediciones * porMuestra);
    reposar(1000);
    m.crecimientoMb = banco::memoria(::getpid()).pss - antes;
    return m;
}

// The median edit of an element of the first, a middle and the last mesa
// of a design of `mesas` mesas.
struct PorPosicion {
    std::array<double, 3> mediana{};
    std::array<double, 3> minimo{};  // the quickest batch: what the edit costs when nothing else takes the CPU
};

// Every place is treated alike. A warm-up round edits all three places and
// is thrown away (the page's code compiled, its caches filled, for every
// place at once); then the timed batches take turns among the places, the
// one that goes first rotating from round to round, so that whatever
// drifts during the run (the engine's compilers, its collector, the
// machine's load) falls on all three evenly. Measuring one place after
// another made the place measured first the slowest at every size, the
// one-mesa design included, where all three are the same edit.
PorPosicion edicionPorPosicion(int mesas) {
    WebVista vista("tarvel", {});
    abrirEditor(vista, mesas);
    json lids = json::array();
    for (int cual : {1, (mesas + 1) / 2, mesas}) lids.push_back("m" + std::to_string(cual) + "-titulo");
    const json tiempos = prueba::llamarEnPagina(
        vista,
        "let n = 0;\n"
        "const lote = async (lid) => {\n"
        "  const t0 = performance.now();\n"
        "  for (let k = 0; k < porLote; k++)\n"
        "    await window.tarvel.herramienta('texto', {id: lid, texto: 'Edición ' + n++});\n"
        "  return (performance.now() - t0) / porLote;\n"
        "};\n"
        "for (let i = 0; i < calentamiento; i++) for (const lid of lids) await lote(lid);\n"
        "const t = lids.map(() => []);\n"
        "for (let i = 0; i < rondas; i++)\n"
        "  for (let j = 0; j < lids.length; j++) {\n"
        "    const p = (i + j) % lids.length;\n"
        "    t[p].push(await lote(lids[p]));\n"
        "  }\n"
        "return t;",
        {{"lids", lids}, {"porLote", porMuestraPorPosicion}, {"calentamiento", 4}, {"rondas", ediciones}},
        std::chrono::seconds(600));
    PorPosicion r;
    for (std::size_t i = 0; i < r.mediana.size(); ++i) {
        std::vector<double> v = tiempos.at(i).get<std::vector<double>>();
        std::sort(v.begin(), v.end());
        r.mediana[i] = v[v.size() / 2];
        r.minimo[i] = v.front();
    }
    return r;
}

// One table of imprimirPorPosicion: `figura` picks the median or the
// minimum of each place's batches.
void imprimirTablaPorPosicion(const char* titulo, const PorPosicion& unaMedida, const PorPosicion& otraVez,
                              const std::vector<std::pair<int, PorPosicion>>& grandes,
                              std::array<double, 3> PorPosicion::*figura) {
    // The one-mesa design is measured first and again last, and its lower
    // figures kept: the first views of a process run slower for reasons of
    // their own, which would flatter the larger designs' ratios.
    std::array<double, 3> una = unaMedida.*figura;
    for (std::size_t i = 0; i < una.size(); ++i) una[i] = std::min(una[i], (otraVez.*figura)[i]);
    std::printf("\nUna edición de texto según el tamaño del diseño (%s de %d tandas de %d por lugar, los tres "
                "lugares por turnos), en un elemento de la primera mesa, una del medio y la última:\n",
                titulo, ediciones, porMuestraPorPosicion);
    std::printf("%-12s %12s %12s %12s %28s %28s\n", "", "primera", "del medio", "última",
                "/ 1 mesa (primera, medio, última)", "/ 1 mesa en el mismo lugar");
    // The one-mesa design's three figures are the same edit: their median is
    // the base, steadier than any one of them.
    std::array<double, 3> orden = una;
    std::sort(orden.begin(), orden.end());
    const double base = std::max(orden[1], 0.001);
    std::printf("%-12s %9.3f ms %9.3f ms %9.3f ms %14s %.3f ms\n", "1 mesa", una[0], una[1], una[2], "base:", base);
    // Each place is also set beside the one-mesa edit measured in the same
    // place of the rotation.
    for (const auto& [mesas, medida] : grandes) {
        const std::array<double, 3>& r = medida.*figura;
        std::printf("%-12s %9.3f ms %9.3f ms %9.3f ms %14.2fx %5.2fx %5.2fx %16.2fx %5.2fx %5.2fx\n",
                    (std::to_string(mesas) + " mesas").c_str(), r[0], r[1], r[2], r[0] / base, r[1] / base, r[2] / base,
                    r[0] / std::max(una[0], 0.001), r[1] / std::max(una[1], 0.001), r[2] / std::max(una[2], 0.001));
    }
}

void imprimirPorPosicion() {
    const PorPosicion una = edicionPorPosicion(1);
    std::vector<std::pair<int, PorPosicion>> grandes;
    for (int mesas : {10, 50, 100}) grandes.emplace_back(mesas, edicionPorPosicion(mesas));
    const PorPosicion otraVez = edicionPorPosicion(1);
    imprimirTablaPorPosicion("mediana", una, otraVez, grandes, &PorPosicion::mediana);
    imprimirTablaPorPosicion("la más rápida", una, otraVez, grandes, &PorPosicion::minimo);
    std::fflush(stdout);
}

// The peer of the hidden figures: the same mesas as one plain page.
double cpuPaginaSimple(int mesas) {
    const json modelo = mesaGrande();
    std::string html = "<!doctype html><html><head><meta charset=utf-8><style>" + modelo["css"].get<std::string>() +
                       "body{margin:0;font-family:sans-serif}.mesa{width:1440px}</style></head><body>";
    for (int i = 0; i < mesas; ++i) html += "<div class=mesa>" + modelo["html"].get<std::string>() + "</div>";
    html += "</body></html>";
    WebVista vista("simple", {});
    vista.cargarHTML(html, "about:blank");
    reposar(2000);
    return cpuPropia(segundosQuieto).total;
}

// A plain file showing what the editor shows (diseno_banco.h).
fs::path paginaPar(const json& doc, const json& marco, const fs::path& carpeta) {
    const fs::path archivo = carpeta / "par.html";
    // The editor page here is the source folder's, as is the typeface's
    // address: both sides draw with the same one.
    std::ofstream(archivo) << banco::htmlPar(doc, marco, carpetaEditor / "fuentes");
    return archivo;
}

struct Mostrada {
    double asentadaS = 0;  // from the design's load to the end of its painting
    TiemposCarga carga;    // the editor's only
    banco::Cpu cpu;
    banco::Memoria memoria;
    // Between animation frames while the canvas pans, then zooms (ms).
    double panMediana = 0, panP95 = 0, zoomMediana = 0, zoomP95 = 0;
    // The frame that paints the world again at a new zoom, as when a wheel
    // zoom rests (ms): median and slowest.
    double repintadoMediana = 0, repintadoMax = 0;
};

// Moves the canvas one step per animation frame, `pasos` times, panning or
// zooming around its place; the sorted times between frames.
std::vector<double> moverLienzo(WebVista& vista, bool zoom, int pasos) {
    const json t = prueba::llamarEnPagina(
        vista,
        "const mundo = document.getElementById('mundo');\n"
        "const base = mundo.style.transform;\n"
        "const m = /translate\\(([-\\d.e]+)px, ([-\\d.e]+)px\\) scale\\(([-\\d.e]+)\\)/.exec(base);\n"
        "const [x, y, k] = [Number(m[1]), Number(m[2]), Number(m[3])];\n"
        "const t = [];\n"
        "let antes = performance.now();\n"
        "for (let i = 0; i < pasos; i++) {\n"
        "  const d = (i % 10) - 5;\n"
        "  mundo.style.transform = zoom ? `translate(${x}px, ${y}px) scale(${k * (1 + d / 50)})`\n"
        "                              : `translate(${x + 8 * d}px, ${y + 4 * d}px) scale(${k})`;\n"
        "  await new Promise((r) => requestAnimationFrame(r));\n"
        "  const ahora = performance.now();\n"
        "  t.push(ahora - antes);\n"
        "  antes = ahora;\n"
        "}\n"
        "mundo.style.transform = base;\n"
        "return t;",
        {{"zoom", zoom}, {"pasos", pasos}}, std::chrono::seconds(300));
    std::vector<double> v = t.get<std::vector<double>>();
    std::sort(v.begin(), v.end());
    return v;
}

// Paints the world's content at another zoom `veces` times (alternately 10 %
// closer and back), as the editor does once a wheel zoom rests; the sorted
// times of the frames that follow.
std::vector<double> repintarZoom(WebVista& vista, int veces) {
    const json t = prueba::llamarEnPagina(
        vista,
        "const escala = document.getElementById('mundo-escala');\n"
        "const lienzo = document.getElementById('lienzo');\n"
        "const base = escala.style.transform;\n"
        "const zoom = lienzo.style.getPropertyValue('--zoom');\n"
        "const k = Number(/scale\\(([-\\d.e]+)\\)/.exec(base)[1]);\n"
        "const fotograma = () => new Promise((r) => requestAnimationFrame(r));\n"
        "const t = [];\n"
        "for (let i = 0; i < veces; i++) {\n"
        "  await fotograma();\n"
        "  const antes = performance.now();\n"
        "  const z = i % 2 ? k : k * 1.1;\n"
        "  escala.style.transform = `scale(${z})`;\n"
        "  lienzo.style.setProperty('--zoom', String(z));\n"
        "  await fotograma();\n"
        "  t.push(performance.now() - antes);\n"
        "}\n"
        "escala.style.transform = base;\n"
        "lienzo.style.setProperty('--zoom', zoom);\n"
        "return t;",
        {{"veces", veces}}, std::chrono::seconds(300));
    std::vector<double> v = t.get<std::vector<double>>();
    std::sort(v.begin(), v.end());
    return v;
}

// The editor with the 50 mesas in a shown window; also gives the peer's file.
Mostrada disenoMostrado(int mesas, const fs::path& carpeta, fs::path& par, bool composicion = true) {
    WebVista vista("tarvel", {});
    if (!composicion)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(vista.vistaWeb()),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* ventana = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(ventana), anchoVentana, altoVentana);
    gtk_window_set_child(GTK_WINDOW(ventana), vista.widget());
    gtk_window_present(GTK_WINDOW(ventana));
    const auto t0 = std::chrono::steady_clock::now();
    Mostrada m;
    abrirEditor(vista, mesas, &m.carga, t0);
    if (banco::asentarse([] { return banco::arbol(::getpid()); }, reposar, limiteAsentarse) >= 0)
        m.asentadaS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    else m.asentadaS = -1;
    const json fotograma = prueba::llamarEnPagina(vista, "return window.bancoFotograma ?? null;", json::object());
    if (fotograma.is_number())
        m.carga.fotograma = m.carga.cargada + (fotograma.get<double>() - m.carga.finEnPagina) / 1000;
    m.cpu = cpuPropia(segundosQuieto);
    m.memoria = banco::memoria(::getpid());
    constexpr int pasos = 60;
    const std::vector<double> pan = moverLienzo(vista, false, pasos);
    const std::vector<double> zoom = moverLienzo(vista, true, pasos);
    m.panMediana = pan[pasos / 2];
    m.panP95 = pan[pasos * 95 / 100];
    m.zoomMediana = zoom[pasos / 2];
    m.zoomP95 = zoom[pasos * 95 / 100];
    const std::vector<double> repintado = repintarZoom(vista, 10);
    m.repintadoMediana = repintado[repintado.size() / 2];
    m.repintadoMax = repintado.back();
    par = paginaPar(disenoDe(mesas), banco::marcoDelEditor(vista), carpeta);
    gtk_window_set_child(GTK_WINDOW(ventana), nullptr);
    gtk_window_destroy(GTK_WINDOW(ventana));
    return m;
}

// MiniBrowser showing `pagina`, settled, measured the same way.
Mostrada parMostrado(const std::string& miniBrowser, const fs::path& pagina, const fs::path& carpeta) {
    const std::string casa = (carpeta / "casa-par").string();
    fs::create_directories(casa);
    banco::Hijo par({miniBrowser, "file://" + pagina.string()},
                    {"HOME=" + casa, "XDG_CONFIG_HOME=" + casa + "/config", "XDG_DATA_HOME=" + casa + "/data",
                     "XDG_CACHE_HOME=" + casa + "/cache"});
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = par.pid();
    Mostrada m;
    reposar(2000);  // the program's own start
    if (banco::asentarse([pid] { return banco::arbol(pid); }, reposar, limiteAsentarse) >= 0)
        m.asentadaS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    else m.asentadaS = -1;
    m.cpu = banco::cpuEnReposo([pid] { return banco::arbol(pid); }, reposar, segundosQuieto);
    m.memoria = banco::memoria(pid);
    return m;
}

// How late a 10 ms timer's turns come on the main loop over `ms`
// milliseconds, sorted.
std::vector<double> retrasosDelBucle(int ms) {
    struct Estado {
        std::vector<double> retrasos;
        std::chrono::steady_clock::time_point anterior = std::chrono::steady_clock::now();
    } estado;
    constexpr int periodo = 10;
    const guint fuente = g_timeout_add(
        periodo,
        [](gpointer datos) -> gboolean {
            auto& e = *static_cast<Estado*>(datos);
            const auto ahora = std::chrono::steady_clock::now();
            const double pasado = std::chrono::duration<double, std::milli>(ahora - e.anterior).count();
            e.retrasos.push_back(std::max(0.0, pasado - periodo));
            e.anterior = ahora;
            return G_SOURCE_CONTINUE;
        },
        &estado);
    reposar(ms);
    g_source_remove(fuente);
    std::sort(estado.retrasos.begin(), estado.retrasos.end());
    return estado.retrasos;
}

struct Retraso {
    double medianaMs = 0;
    double p95Ms = 0;
};

Retraso resumir(const std::vector<double>& v) {
    if (v.empty()) return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

// The editor in a shown window, without and then with an outside agent's
// indicator.
std::pair<Retraso, Retraso> retrasoConIndicador() {
    WebVista vista("tarvel", {});
    GtkWidget* ventana = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(ventana), anchoVentana, altoVentana);
    gtk_window_set_child(GTK_WINDOW(ventana), vista.widget());
    gtk_window_present(GTK_WINDOW(ventana));
    abrirEditor(vista, 1);
    const Retraso sin = resumir(retrasosDelBucle(segundosQuieto * 1000));
    const nlohmann::json visible = prueba::llamarEnPagina(
        vista,
        "window.tarvel.agenteExterno({nombre: 'Cursor', herramienta: 'editar', terminar: false});\n"
        "return !document.getElementById('agente-externo').hidden;");
    if (visible != true) throw std::runtime_error("el indicador del agente no se muestra");
    reposar(500);
    const Retraso con = resumir(retrasosDelBucle(segundosQuieto * 1000));
    gtk_window_set_child(GTK_WINDOW(ventana), nullptr);
    gtk_window_destroy(GTK_WINDOW(ventana));
    return {sin, con};
}

void imprimirSinComposicion(const Mostrada& editor, const Mostrada& sin, const Mostrada& par) {
    std::printf("\nEl mismo editor sin la composición de WebKit (todo se pinta por software en su vista), y el "
                "tiempo entre fotogramas mientras el lienzo se desplaza y se acerca (60 pasos, uno por fotograma):\n");
    std::printf("%-36s %12s %12s %14s %14s %14s %14s\n", "", "PSS", "RSS", "desplazar med.", "desplazar p95",
                "acercar med.", "acercar p95");
    const auto fila = [](const char* nombre, const Mostrada& m) {
        std::printf("%-36s %9.1f MB %9.1f MB %11.1f ms %11.1f ms %11.1f ms %11.1f ms\n", nombre, m.memoria.pss,
                    m.memoria.rss, m.panMediana, m.panP95, m.zoomMediana, m.zoomP95);
    };
    fila("editor, con composición", editor);
    fila("editor, sin composición", sin);
    std::printf("sin composición / MiniBrowser: memoria (PSS) %.2fx; sin / con composición: fotogramas al "
                "desplazar (p95) %.2fx, al acercar (p95) %.2fx\n\n",
                sin.memoria.pss / std::max(par.memoria.pss, 1.0), sin.panP95 / std::max(editor.panP95, 0.1),
                sin.zoomP95 / std::max(editor.zoomP95, 0.1));
}

void imprimirMostrado(const Mostrada& editor, const Mostrada& par, int mesas) {
    std::printf("El diseño de %d mesas y %d elementos mostrado en una ventana de %d × %d, %d s en reposo:\n", mesas,
                mesas * elementosPorMesa, anchoVentana, altoVentana, segundosQuieto);
    std::printf("%-36s %12s %14s %12s %12s %9s\n", "", "pintado en", "CPU en reposo", "PSS", "RSS", "procesos");
    const auto fila = [](const char* nombre, const Mostrada& m) {
        std::printf("%-36s %10.1f s %13.1f%% %9.1f MB %9.1f MB %9d\n", nombre, m.asentadaS, m.cpu.total, m.memoria.pss,
                    m.memoria.rss, m.memoria.procesos);
        std::printf("    CPU por proceso: %s\n    memoria (PSS) por proceso: %s\n", m.cpu.detalle().c_str(),
                    m.memoria.detalle.c_str());
    };
    fila("editor (este proceso y los suyos)", editor);
    std::printf("    al abrir: página lista a los %.2f s, el diseño dentro a los %.2f s (%.2f s en la página), su primer "
                "fotograma acabado a los %.2f s\n",
                editor.carga.lista, editor.carga.cargada, editor.carga.enPagina, editor.carga.fotograma);
    std::printf("    entre fotogramas (60 pasos, uno por fotograma): desplazar %.1f / %.1f ms, acercar %.1f / %.1f ms "
                "(mediana / p95)\n",
                editor.panMediana, editor.panP95, editor.zoomMediana, editor.zoomP95);
    std::printf("    el mundo pintado a un zoom nuevo (al parar la rueda, 10 veces): %.1f / %.1f ms (mediana / máx.)\n",
                editor.repintadoMediana, editor.repintadoMax);
    fila("MiniBrowser, los mismos documentos", par);
    std::printf(
        "editor / MiniBrowser: memoria (PSS) %.2fx, (RSS) %.2fx; pintado %.2fx; CPU en reposo %+.1f puntos "
        "de un núcleo\n",
        editor.memoria.pss / std::max(par.memoria.pss, 1.0), editor.memoria.rss / std::max(par.memoria.rss, 1.0),
        editor.asentadaS / std::max(par.asentadaS, 0.1), editor.cpu.total - par.cpu.total);
    std::printf(
        "(«pintado en»: desde cargar hasta que el árbol de procesos gasta menos del 3%% de un núcleo dos "
        "segundos seguidos; -1 si no llega en %d s)\n\n",
        limiteAsentarse);
}

}  // namespace
}  // namespace sorvenia

int main(int argc, char** argv) {
    using namespace sorvenia;
    // iniciarGtk() chooses how web processes paint for this machine (no GPU
    // painting threads where GL is software only) in this process's
    // environment; MiniBrowser is started from it, so both paint alike.
    if (!iniciarGtk()) {
        std::fprintf(stderr, "banco_lienzo: hace falta una pantalla\n");
        return 1;
    }
    const std::string miniBrowser = argc > 1 ? argv[1] : banco::miniBrowserDebian;
    // A second argument runs one part alone (a quick run while working on
    // it): "--ediciones", the edit cost by the design's size and the mesa's
    // place; "--mostrado", the 50-mesa design shown beside MiniBrowser.
    const std::string parte = argc > 2 ? argv[2] : "";
    if (parte == "--ediciones") {
        imprimirPorPosicion();
        return 0;
    }
    char plantilla[] = "/tmp/banco_lienzo-XXXXXX";
    if (::mkdtemp(plantilla) == nullptr) return 1;
    const fs::path carpeta = plantilla;

    // Shown first, while no other view of this process has lived.
    fs::path par;
    const Mostrada editorMostrado = disenoMostrado(50, carpeta, par);
    const Mostrada parMostrada = parMostrado(miniBrowser, par, carpeta);
    imprimirMostrado(editorMostrado, parMostrada, 50);
    if (parte == "--mostrado") {
        std::error_code ec;
        fs::remove_all(carpeta, ec);
        return 0;
    }
    fs::path parSin;
    const Mostrada sinComposicion = disenoMostrado(50, carpeta, parSin, false);
    imprimirSinComposicion(editorMostrado, sinComposicion, parMostrada);

    const Medida una = medirEditor(1);
    const Medida cincuenta = medirEditor(50);
    const double simple = cpuPaginaSimple(50);
    const auto [sinAgente, conAgente] = retrasoConIndicador();
    std::error_code ec;
    fs::remove_all(carpeta, ec);

    std::printf(
        "El lienzo del editor con 1 y con 50 mesas (%d elementos cada una, auto alto) sin mostrar, %d s en "
        "reposo, %d tandas de %d ediciones de un texto (la media de cada tanda) y luego %d más:\n\n",
        elementosPorMesa, segundosQuieto, ediciones, porMuestra, edicionesHistorial);
    std::printf("%-36s %14s %18s %12s %22s\n", "", "CPU en reposo", "edición (mediana)", "(media)",
                "PSS tras las ediciones");
    std::printf("%-36s %13.1f%% %15.2f ms %9.2f ms %+19.1f MB\n", "editor, 1 mesa", una.cpu.total, una.edicionMs,
                una.mediaMs, una.crecimientoMb);
    std::printf("%-36s %13.1f%% %15.2f ms %9.2f ms %+19.1f MB\n", "editor, 50 mesas", cincuenta.cpu.total,
                cincuenta.edicionMs, cincuenta.mediaMs, cincuenta.crecimientoMb);
    std::printf("%-36s %13.1f%% %16s\n", "página simple con las 50 mesas", simple, "-");
    std::printf(
        "\nedición 50 mesas / 1 mesa: %.2fx (medias %.2fx); CPU en reposo 50 mesas - página simple: %+.1f puntos "
        "de un núcleo\n",
        cincuenta.edicionMs / std::max(una.edicionMs, 0.01), cincuenta.mediaMs / std::max(una.mediaMs, 0.01),
        cincuenta.cpu.total - simple);
    std::printf("CPU por proceso, 1 mesa: %s\nCPU por proceso, 50 mesas: %s\n", una.cpu.detalle().c_str(),
                cincuenta.cpu.detalle().c_str());
    std::printf("\nRetraso del bucle principal (temporizador de 10 ms, editor de 1 mesa en una ventana, %d s):\n",
                segundosQuieto);
    std::printf("%-36s %14s %16s\n", "", "mediana", "percentil 95");
    std::printf("%-36s %11.2f ms %13.2f ms\n", "sin agente trabajando", sinAgente.medianaMs, sinAgente.p95Ms);
    std::printf("%-36s %11.2f ms %13.2f ms\n", "con «trabajando» de un agente", conAgente.medianaMs, conAgente.p95Ms);
    std::printf("con indicador / sin indicador (percentil 95): %.2fx\n",
                conAgente.p95Ms / std::max(sinAgente.p95Ms, 0.01));
    imprimirPorPosicion();
    return 0;
}
