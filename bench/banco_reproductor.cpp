// The video studio's player beside the chat against the same player on a
// page of its own: frames per second of a moving composition while it
// plays, the longest gaps between frames, and how long the composition
// takes to load from the moment the page is given the player's address.
// Both are served the same way, by a stand-in player on loopback behind the
// studio's own door (PuertaReproductor). The editor is shown in a window
// of the smallest size the application allows, the own page in a window of
// the size the studio gave the player's frame there. The embedded one is the editor
// page's studio panel, with the player bridge injected into every frame as
// the editor's view does, so the page hears the player's time and redraws
// its controls as it plays. Prints each run and the ratio embedded / own
// page (1 is as smooth). Needs a display.
//
// Usage: banco_reproductor [rondas]   (default 3)
// With BANCO_SIN_CUADROS=1 the editor's view does without the player's
// animation-frame beat (cuadros_reproductor.js), as it was before it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "editor_prueba.h"
#include "medios/puerta_reproductor.h"
#include "pagina_prueba.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "servidor_http_prueba.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Reloj = std::chrono::steady_clock;
using namespace sorvenia;

constexpr int anchoVentana = 1000, altoVentana = 640;
// The composition counts its frames for this long, once it has played this long.
constexpr int asentarMs = 1500, medirMs = 5000;

// A player page as the tool serves one: a <hyperframes-player> whose iframe
// holds the composition; it plays by itself once the composition loads and
// reports its time every few milliseconds, as players do.
constexpr const char* paginaReproductor = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; background: #111; }
hyperframes-player { display: block; width: 100vw; height: 100vh; }
</style></head><body>
<script>
"use strict";
class Reproductor extends HTMLElement {
  constructor() { super(); this.tiempo = 0; this.paused = true; this.loop = true; this.duration = 30; }
  connectedCallback() {
    if (this.shadowRoot) return;
    const marco = document.createElement("iframe");
    marco.style.cssText = "border:0;width:100%;height:100%";
    marco.addEventListener("load", () => { this.emitir("ready"); this.play(); }, { once: true });
    marco.src = this.getAttribute("src");
    this.attachShadow({ mode: "open" }).append(marco);
  }
  get currentTime() { return this.tiempo; }
  set currentTime(t) { this.tiempo = t; this.emitir("timeupdate"); }
  play() {
    if (!this.paused) return;
    this.paused = false;
    let antes = performance.now();
    this.reloj = setInterval(() => {
      const ahora = performance.now();
      this.tiempo = (this.tiempo + (ahora - antes) / 1000) % this.duration;
      antes = ahora;
      this.emitir("timeupdate");
    }, 5);
    this.emitir("play");
  }
  pause() { if (!this.paused) { this.paused = true; clearInterval(this.reloj); this.emitir("pause"); } }
  emitir(tipo) { this.dispatchEvent(new Event(tipo)); }
}
customElements.define("hyperframes-player", Reproductor);
const r = document.createElement("hyperframes-player");
r.setAttribute("src", "/composicion.html");
document.body.append(r);
</script></body></html>)";

// A composition in motion as the tool's runtime drives one: every frame
// sets each element's place for the time, and a gradient slides under
// them. It tells the server when it has loaded, then its frame count and
// the gaps between frames over the measured stretch.
constexpr const char* composicion = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; overflow: hidden; }
#escena { position: relative; width: 1280px; height: 720px; transform-origin: 0 0; overflow: hidden;
          background: linear-gradient(90deg, #203a8f, #8f2060, #20708f); }
.caja { position: absolute; width: 120px; height: 80px; border-radius: 12px; background: #ffffffcc;
        font: 700 28px sans-serif; color: #123; display: grid; place-items: center; }
h1 { position: absolute; left: 80px; top: 40px; font: 700 72px sans-serif; color: #fff; margin: 0; }
</style></head><body>
<div id="escena" data-composition-id="banco" data-width="1280" data-height="720"><h1 id="titulo">En movimiento</h1></div>
<script>
"use strict";
const escena = document.getElementById("escena");
const ajustar = () => { escena.style.transform = `scale(${Math.min(innerWidth / 1280, innerHeight / 720)})`; };
addEventListener("resize", ajustar);
ajustar();
const cajas = [];
for (let i = 0; i < 40; i++) {
  const c = document.createElement("div");
  c.className = "caja";
  c.textContent = String(i);
  escena.append(c);
  cajas.push(c);
}
const titulo = document.getElementById("titulo");
const inicio = performance.now();
const marcas = [];
const paso = (ahora) => {
  const t = (ahora - inicio) / 1000;
  cajas.forEach((c, i) => {
    const x = 640 + 500 * Math.sin(t * 1.3 + i * 0.4);
    const y = 380 + 260 * Math.cos(t * 0.9 + i * 0.7);
    c.style.transform = `translate(${x - 60}px, ${y - 40}px) rotate(${(t * 90 + i * 9) % 360}deg)`;
    c.style.opacity = String(0.5 + 0.5 * Math.sin(t * 2 + i));
  });
  titulo.style.letterSpacing = `${2 + 2 * Math.sin(t * 3)}px`;
  escena.style.backgroundPosition = `${(t * 200) % 1280}px 0`;
  const desde = ahora - inicio - ASENTAR;
  if (desde >= 0 && desde <= MEDIR) marcas.push(ahora);
  if (desde > MEDIR) {
    const huecos = marcas.slice(1).map((m, i) => m - marcas[i]).sort((a, b) => a - b);
    const p95 = huecos[Math.floor(huecos.length * 0.95)] || 0;
    const largos = huecos.filter((h) => h > 25).length;
    fetch(`/medida?cuadros=${marcas.length}&ms=${marcas[marcas.length - 1] - marcas[0]}&p95=${p95}&largos=${largos}`);
    return;
  }
  requestAnimationFrame(paso);
};
requestAnimationFrame(paso);
fetch("/cargada");
</script></body></html>)";

struct Medida {
    int ancho = 0, alto = 0;  // the player's frame
    double fps = 0;
    double p95 = 0;     // ms between frames, 95th percentile
    int largos = 0;     // gaps over 25 ms (a frame of 60 Hz missed at least once)
    double cargaS = 0;  // from the address given to the composition loaded
    double fpsEditor = 0;  // the editor page's own animation frames meanwhile
};

// The stand-in player and the studio's door in front of it.
class Reproductor {
public:
    Reproductor() {
        auto secreto = PuertaReproductor::secretoNuevo();
        auto puerta = PuertaReproductor::abrir(DireccionIP::v4(0x7f000001), servidor_.puerto(), *secreto);
        if (!puerta) throw std::runtime_error(puerta.fallo().mensaje);
        puerta_ = std::move(*puerta);
    }
    std::string url() const { return puerta_->url(); }
    std::size_t pedidas() const { return servidor_.peticiones().size(); }
    // The request of `ruta` that came after the first `desde` ones, once it
    // comes.
    std::optional<std::string> esperar(const std::string& ruta, std::size_t desde, int segundos = 60) {
        const auto hasta = Reloj::now() + std::chrono::seconds(segundos);
        while (Reloj::now() < hasta) {
            const auto todas = servidor_.peticiones();
            for (std::size_t i = desde; i < todas.size(); ++i)
                if (todas[i].ruta.starts_with(ruta)) return todas[i].ruta;
            prueba::pausa(5);
        }
        return std::nullopt;
    }

private:
    prueba::ServidorHTTPPrueba servidor_{[](const prueba::PeticionHTTP& p) {
        const std::string ruta = p.ruta.substr(0, p.ruta.find('?'));
        if (ruta == "/") return prueba::ServidorHTTPPrueba::respuesta(200, paginaReproductor, "text/html; charset=utf-8");
        if (ruta == "/composicion.html") {
            std::string html = composicion;
            for (const auto& [marca, valor] : {std::pair{std::string("ASENTAR"), asentarMs}, {"MEDIR", medirMs}})
                for (auto at = html.find(marca); at != std::string::npos; at = html.find(marca))
                    html.replace(at, marca.size(), std::to_string(valor));
            return prueba::ServidorHTTPPrueba::respuesta(200, html, "text/html; charset=utf-8");
        }
        return prueba::ServidorHTTPPrueba::respuesta(204, "", "text/plain");
    }};
    std::unique_ptr<PuertaReproductor> puerta_;
};

double numero(const std::string& ruta, const std::string& clave) {
    const auto at = ruta.find(clave + "=");
    return at == std::string::npos ? 0 : std::atof(ruta.c_str() + at + clave.size() + 1);
}

// The composition's report of the requests after the first `desde`; its
// load time from `t0` when it is first seen, unless `cargaS` already says.
std::optional<Medida> leerMedida(Reproductor& r, std::size_t desde, Reloj::time_point t0,
                                 std::optional<double> cargaS = std::nullopt) {
    const auto cargada = r.esperar("/cargada", desde);
    if (!cargada) return std::nullopt;
    Medida m;
    m.cargaS = cargaS.value_or(std::chrono::duration<double>(Reloj::now() - t0).count());
    const auto medida = r.esperar("/medida", desde);
    if (!medida) return std::nullopt;
    const double ms = numero(*medida, "ms");
    m.fps = ms > 0 ? (numero(*medida, "cuadros") - 1) * 1000 / ms : 0;
    m.p95 = numero(*medida, "p95");
    m.largos = static_cast<int>(numero(*medida, "largos"));
    return m;
}

struct Ventana {
    Ventana(WebVista& vista, int ancho, int alto) : ventana(gtk_window_new()) {
        gtk_window_set_default_size(GTK_WINDOW(ventana), ancho, alto);
        gtk_window_set_child(GTK_WINDOW(ventana), vista.widget());
        gtk_window_present(GTK_WINDOW(ventana));
    }
    ~Ventana() {
        gtk_window_set_child(GTK_WINDOW(ventana), nullptr);
        gtk_window_destroy(GTK_WINDOW(ventana));
    }
    GtkWidget* ventana;
};

// The player's page alone in a window of `ancho` x `alto` (the size the
// studio gave its frame), loaded from the door's address.
std::optional<Medida> propia(Reproductor& r, int ancho, int alto) {
    WebVista vista("banco", {});
    Ventana ventana(vista, ancho, alto);
    const std::size_t desde = r.pedidas();
    const auto t0 = Reloj::now();
    vista.cargarHTML(paginaReproductor, r.url());
    auto m = leerMedida(r, desde, t0);
    if (m) {
        m->ancho = gtk_widget_get_width(vista.widget());
        m->alto = gtk_widget_get_height(vista.widget());
    }
    return m;
}

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::ostringstream texto;
    texto << f.rdbuf();
    return texto.str();
}

// The editor page with a design open and the studio's panel showing the
// player, as the application shows it beside the chat.
std::optional<Medida> incrustada(Reproductor& r) {
    WebVista vista("tarvel", {.inspeccionable = true});
    vista.inyectarEnTodosLosMarcos(leer(prueba::carpetaEditor() / "tarvel/puente_reproductor.js"));
    if (!std::getenv("BANCO_SIN_CUADROS"))
        vista.inyectarEnTodosLosMarcos(leer(prueba::carpetaEditor() / "tarvel/cuadros_reproductor.js"), true);
    Ventana ventana(vista, anchoVentana, altoVentana);
    prueba::Buzon buzon(vista);
    vista.cargarPagina(prueba::carpetaEditor() / "tarvel" / "index.html", prueba::carpetaEditor());
    if (!buzon.esperar("listo")) return std::nullopt;
    prueba::llamarEnPagina(vista, "window.tarvel.cargar(dato); return 1;",
                           {{"dato", prueba::cargaEditor(nullptr, "Presentación")}});
    const json disponible = {{"estado", "disponible"}, {"nombre", "Mi Video"}, {"motor", "HyperFrames"}};
    prueba::llamarEnPagina(vista, "window.tarvel.video(d); document.getElementById('video-boton').click(); return 1;",
                           {{"d", disponible}});
    prueba::pausa(500);
    const std::size_t desde = r.pedidas();
    const auto t0 = Reloj::now();
    const json listo = {{"estado", "listo"}, {"url", r.url()}, {"nombre", "Mi Video"}, {"motor", "HyperFrames"}};
    prueba::llamarEnPagina(vista, "window.tarvel.video(d); return 1;", {{"d", listo}});
    // The clip timeline arrives while the player loads, as it does.
    const json linea = json::parse(leer(fs::path(SORVENIA_FUENTE) / "tests/paginas/datos/linea_tres_clips.json"));
    prueba::llamarEnPagina(vista, "window.tarvel.video({estado: 'clips', clips: l}); return 1;", {{"l", linea}});
    // The editor page's own frames over about the same stretch the
    // composition measures: its rate bounds the beat it gives the player.
    prueba::llamarEnPagina(vista,
                           "window.bancoCuadros = 0; const f = () => { window.bancoCuadros++; requestAnimationFrame(f); };"
                           "requestAnimationFrame(f); return 1;");
    if (!r.esperar("/cargada", desde)) return std::nullopt;
    const double carga = std::chrono::duration<double>(Reloj::now() - t0).count();
    prueba::pausa(asentarMs);
    const json antes = prueba::llamarEnPagina(vista, "return [window.bancoCuadros, performance.now()];");
    prueba::pausa(medirMs);
    const json despues = prueba::llamarEnPagina(vista, "return [window.bancoCuadros, performance.now()];");
    auto m = leerMedida(r, desde, t0, carga);
    if (m)
        m->fpsEditor = (despues[0].get<double>() - antes[0].get<double>()) * 1000 /
                       std::max(1.0, despues[1].get<double>() - antes[1].get<double>());
    const json caja = prueba::llamarEnPagina(
        vista, "const r = document.getElementById('video-reproductor').getBoundingClientRect(); return [r.width, r.height];");
    if (m && caja.is_array()) {
        m->ancho = static_cast<int>(caja[0].get<double>());
        m->alto = static_cast<int>(caja[1].get<double>());
    }
    return m;
}

double mediana(std::vector<double> v) {
    std::ranges::sort(v);
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!iniciarGtk()) {
        std::fprintf(stderr, "banco_reproductor: no display\n");
        return 1;
    }
    const int rondas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    double carga[3] = {};
    getloadavg(carga, 3);
    Reproductor reproductor;
    std::vector<double> fpsPropia, fpsIncrustada, cargaPropia, cargaIncrustada;
    std::printf(
        "Editor in a %d x %d window; the own page in a window of the studio frame's size; %d s measured after %.1f s "
        "of playing; load average %.1f %.1f %.1f\n",
        anchoVentana, altoVentana, medirMs / 1000, asentarMs / 1000.0, carga[0], carga[1], carga[2]);
    for (int i = 0; i < rondas; ++i) {
        const auto e = incrustada(reproductor);
        const auto p = e ? propia(reproductor, e->ancho, e->alto) : std::nullopt;
        if (!p || !e) {
            std::fprintf(stderr, "banco_reproductor: the composition did not report (%s)\n", p ? "embedded" : "own page");
            return 1;
        }
        std::printf("  round %d  own page: %5.1f frames/s, p95 gap %5.1f ms, %3d gaps > 25 ms, loaded in %.2f s (%d x %d)\n",
                    i + 1, p->fps, p->p95, p->largos, p->cargaS, p->ancho, p->alto);
        std::printf("           embedded: %5.1f frames/s, p95 gap %5.1f ms, %3d gaps > 25 ms, loaded in %.2f s (%d x %d); "
                    "the editor page itself %.1f frames/s\n",
                    e->fps, e->p95, e->largos, e->cargaS, e->ancho, e->alto, e->fpsEditor);
        fpsPropia.push_back(p->fps);
        fpsIncrustada.push_back(e->fps);
        cargaPropia.push_back(p->cargaS);
        cargaIncrustada.push_back(e->cargaS);
    }
    std::printf("embedded / own page, medians: frames/s %.2f (%.1f / %.1f), load time %.2f (%.2f s / %.2f s)\n",
                mediana(fpsIncrustada) / std::max(mediana(fpsPropia), 0.01), mediana(fpsIncrustada),
                mediana(fpsPropia), mediana(cargaIncrustada) / std::max(mediana(cargaPropia), 0.001),
                mediana(cargaIncrustada), mediana(cargaPropia));
    return 0;
}
