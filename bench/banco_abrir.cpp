// Opening a big design from the home screen: from the user's click on the
// design's card until the canvas shows the design, beside a plain WebKit
// view showing the same design's documents, in turns (ours, the peer, ours,
// the peer...), the median of each side and their ratio.
//
// Ours: the application's root view (home, editor, «Cargando…») in a
// window, signed in against the local account service on 127.0.0.1, which
// holds a design of 50 mesas of 200 elements each. The click is the home
// page's own card button clicked in the page, so the whole chain runs as for
// the user: the page's message, the screen switch, the editor page and its
// scripts, the design's fetch, its preparation and the canvas painting it.
// The AI tools of the computer are three stand-ins on the login shell's
// search path (claude, codex, gemini), each a Node.js program like the real
// ones, answering its login probe signed in.
//
// The peer: a window of the same size with a bare WebKitWebView, which at the
// "click" starts its web process (loading a blank page) and fetches the
// design from the same service, then shows its documents as a plain page
// (each mesa's document in a sandboxed frame, at the place and zoom the
// editor shows them: diseno_banco.h).
//
// Both are timed the same way, from outside: the X screen is sampled from
// the click (primera_pintura.h), and the time is when the screen first came
// to the picture it settled on. Our steps' times (plataforma/marcas_tiempo.h)
// are printed too, as the median time from the click to each.
// Run under a display: scripts/entorno-pruebas.sh build/bench/banco_abrir

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/raiz.h"
#include "centro/trabajos.h"
#include "diseno_banco.h"
#include "editor/gui/editor_vista.h"
#include "esperar_bucle.h"
#include "pagina_prueba.h"
#include "pantalla_prueba.h"
#include "plataforma/gui/javascript_web.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/marcas_tiempo.h"
#include "plataforma/objeto_g.h"
#include "plataforma/preferencias.h"
#include "plataforma/recursos.h"
#include "primera_pintura.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::esperarHasta;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int mesas = 50;
// Timed runs of each side, after one warm-up run of each; the variable
// SORVENIA_BANCO_TURNOS gives another number (a quick look while working).
int turnos() {
    const char* v = std::getenv("SORVENIA_BANCO_TURNOS");
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 5;
}
constexpr int anchoVentana = 1280;
constexpr int altoVentana = 800;
constexpr auto muestreo = 15s;  // each run's sampling of the screen: long enough to settle on a busy machine

double mediana(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A stand-in AI tool: a shell script that answers its login probe from a
// Node.js program, as the real tools (Node.js programs) do.
void herramienta(const fs::path& carpeta, const std::string& nombre, const std::string& argumentos,
                 const std::string& respuesta) {
    const fs::path ruta = carpeta / nombre;
    std::ofstream(ruta) << "#!/bin/sh\nif [ \"$*\" = \"" << argumentos << "\" ]; then exec node -e '" << respuesta
                        << "'; fi\nexit 2\n";
    fs::permissions(ruta, fs::perms::owner_all);
}

// Runs `lanzar` on the main loop and samples the screen from another thread
// meanwhile; the main loop keeps running until the sampling ends.
banco::PrimeraPintura medir(const std::function<void()>& lanzar, const std::string& captura) {
    std::atomic<bool> fin = false;
    banco::PrimeraPintura r;
    std::thread muestras([&] {
        r = banco::medirPrimeraPintura(
            [&] {
                // Posted to the main loop: the click happens there.
                auto* f = new std::function<void()>(lanzar);
                g_idle_add_full(
                    G_PRIORITY_HIGH,
                    [](gpointer p) -> gboolean {
                        (*static_cast<std::function<void()>*>(p))();
                        return G_SOURCE_REMOVE;
                    },
                    f, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
            },
            muestreo, captura);
        fin = true;
        g_main_context_wakeup(nullptr);
    });
    while (!fin) g_main_context_iteration(nullptr, TRUE);
    muestras.join();
    return r;
}

class BancoAbrir : public prueba::PantallaPrueba {
protected:
    static void SetUpTestSuite() {
        PantallaPrueba::SetUpTestSuite();
        ::unsetenv("SORVENIA_RECURSOS");  // the real pages
        ::setenv("SORVENIA_MARCAS_TIEMPO", "1", 1);
        static prueba::CarpetaTemporal ias;
        const fs::path login = ias.ruta() / "path-login";
        fs::create_directories(login);
        fs::create_directories(ias.ruta() / "npm");
        herramienta(login, "claude", "auth status",
                    "console.log(JSON.stringify({loggedIn: true, authMethod: \"claude.ai\"}))");
        herramienta(login, "codex", "login status", "console.error(\"Logged in using ChatGPT\")");
        herramienta(login, "gemini", "--version", "console.log(\"0.9.0\")");
        ::setenv("SHELL", (fs::path(SORVENIA_FUENTE) / "tests/apoyo/bin/shell-login").c_str(), 1);
        ::setenv("SORVENIA_PATH_LOGIN", (login.string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("npm_config_prefix", (ias.ruta() / "npm").c_str(), 1);
    }
};

// Where our side's time went: the median time from the click to each step.
void imprimirPasos(const std::vector<std::vector<marcas::Marca>>& corridas, const std::vector<double>& clics) {
    std::map<std::string, std::vector<double>> porPaso;
    std::vector<std::string> orden;
    for (std::size_t i = 0; i < corridas.size(); ++i)
        for (const auto& m : corridas[i]) {
            if (!porPaso.contains(m.paso)) orden.push_back(m.paso);
            porPaso[m.paso].push_back(m.ms - clics[i]);
        }
    std::ranges::sort(orden, {}, [&](const std::string& paso) { return mediana(porPaso[paso]); });
    std::printf("  nuestros pasos (mediana desde el clic en la página del inicio):\n");
    for (const auto& paso : orden) std::printf("    %8.0f ms  %s\n", mediana(porPaso[paso]), paso.c_str());
}

// The editor page's own steps, from its navigation timing (when its
// navigation started, its web process up; its scripts ran; it loaded) and
// the moments it noted while it put the design in (a moment noted more than
// once gives its first and its last time).
std::vector<marcas::Marca> pasosDeLaPagina(WebVista& vista) {
    const json t = prueba::llamarEnPagina(
        vista,
        "const n = performance.getEntriesByType('navigation')[0];\n"
        "return {origen: performance.timeOrigin, tiempos: [n.responseEnd, n.domContentLoadedEventEnd, n.loadEventEnd],\n"
        "  marcas: performance.getEntriesByType('mark').map((m) => [m.name, m.startTime])};");
    const double origen = t.at("origen").get<double>();
    const json& tiempos = t.at("tiempos");
    std::vector<marcas::Marca> pasos = {
        {"página: navegación empezada", origen},
        {"página: documento recibido", origen + tiempos.at(0).get<double>()},
        {"página: scripts ejecutados (DOMContentLoaded)", origen + tiempos.at(1).get<double>()},
        {"página: cargada (load)", origen + tiempos.at(2).get<double>()}};
    std::map<std::string, std::pair<double, double>> primeraYUltima;
    for (const json& m : t.at("marcas")) {
        const auto nombre = m.at(0).get<std::string>();
        const double ms = origen + m.at(1).get<double>();
        auto [it, nueva] = primeraYUltima.try_emplace(nombre, ms, ms);
        if (!nueva) it->second.second = ms;
    }
    for (const auto& [nombre, veces] : primeraYUltima) {
        pasos.push_back({nombre, veces.first});
        if (veces.second != veces.first) pasos.push_back({nombre + " (la última)", veces.second});
    }
    return pasos;
}

// The state of the typefaces the peer's first mesa document asked for
// («Inter loaded» when it draws in the editor's); empty when the page gives
// no answer.
std::string tipografiaDelPar(WebKitWebView* vista) {
    const auto r =
        prueba::esperarTarea(llamarFuncion(Ref<WebKitWebView>::compartir(vista), "",
                                           "return [...document.querySelector('iframe').contentDocument.fonts]\n"
                                           "  .map((f) => `${f.family} ${f.status}`).join(', ');",
                                           json::object()));
    return r && r->ok() && (*r)->is_string() ? (*r)->get<std::string>() : std::string();
}

double ahoraMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(BancoAbrir, DelClicAlLienzo) {
    ASSERT_TRUE(Preferencias::estandar().fijarBooleano("bienvenidaCreada", true));
    cuenta->usarCarpetaCopias(carpeta.ruta() / "copias");
    const json doc = banco::disenoDe(mesas);
    const auto guardado =
        servicio.pedirComoAna("POST", "accion=guardar", json({{"nombre", "Banco"}, {"doc", doc}}).dump());
    ASSERT_EQ(guardado.status, 200) << guardado.cuerpo;
    const std::string id = json::parse(guardado.cuerpo).at("diseno").at("id").get<std::string>();
    esperarEnBucle(cuenta->refrescar());

    // Ours: the root view in a window.
    auto ventana = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(ventana.get(), anchoVentana, altoVentana);
    auto raiz = std::make_unique<Raiz>(cuenta, nav);
    gtk_window_set_child(ventana.get(), raiz->widget());
    // The peer's window, shown only for its turns.
    auto ventanaPar = Ref<GtkWindow>::compartir(comoG<GtkWindow>(gtk_window_new()));
    gtk_window_set_default_size(ventanaPar.get(), anchoVentana, altoVentana);

    // The peer draws in the typeface the editor page takes, from the same folder.
    const auto fuentes = Recursos::ruta("editor/fuentes");
    ASSERT_TRUE(fuentes) << "the built resources hold no fonts folder";
    const std::string tarjeta = "document.querySelector('article.diseno[data-id=\"" + id + "\"] button.diseno-abrir')";
    json marco;
    std::vector<double> nuestros, pares;
    std::vector<std::vector<marcas::Marca>> pasos;
    std::vector<double> clics;
    std::string cargas;

    const auto nuestro = [&](int turno) {
        gtk_window_present(ventana.get());
        // Home shown, painted and listing the design.
        nav->fijarPantalla(Navegacion::Pantalla::inicio());
        ASSERT_TRUE(esperarHasta(
            [&] {
                WebVista* inicio = raiz->vistaMostrada();
                if (raiz->editor() != nullptr || raiz->cargando() || inicio == nullptr) return false;
                const auto r = prueba::esperarTarea(inicio->llamar("return " + tarjeta + " !== null;", json::object()));
                return r && r->ok() && **r == json(true);
            },
            60s))
            << "the home screen never listed the design";
        ASSERT_TRUE(esperarHasta([&] { return Trabajos::compartido().modelos().empty(); }, 30s))
            << "the previous editor never closed";
        prueba::dejarCorrer(1500ms);
        marcas::tomar();
        double clic = 0;
        const auto r = medir(
            [&] {
                clic = ahoraMs();
                raiz->vistaMostrada()->evaluar(tarjeta + ".click();");
            },
            "banco-abrir-nuestro-" + std::to_string(turno) + ".png");
        ASSERT_NE(raiz->editor(), nullptr) << "the click did not open the editor";
        ASSERT_FALSE(raiz->editor()->muestraError());
        if (marco.is_null()) marco = banco::marcoDelEditor(*raiz->vistaMostrada());
        EXPECT_EQ(prueba::llamarEnPagina(
                      *raiz->vistaMostrada(),
                      "return [...document.querySelector('.mesa iframe').contentDocument.fonts]\n"
                      "  .filter((f) => f.family === 'Inter').map((f) => `${f.family} ${f.status}`).join(', ');"),
                  json("Inter loaded"))
            << "our canvas did not draw in the editor's typeface";
        if (turno > 0) {
            nuestros.push_back(r.ms);
            auto notas = marcas::tomar();
            const auto pagina = pasosDeLaPagina(*raiz->vistaMostrada());
            notas.insert(notas.end(), pagina.begin(), pagina.end());
            std::ranges::sort(notas, {}, &marcas::Marca::ms);
            pasos.push_back(std::move(notas));
            clics.push_back(clic);
        }
        std::printf("  nuestro %d: %.0f ms (muestreo cada %.0f ms)\n", turno, r.ms, r.muestreoMs);
        std::fflush(stdout);
        gtk_widget_set_visible(comoG<GtkWidget>(ventana.get()), FALSE);
    };

    const auto par = [&](int turno) {
        gtk_window_present(ventanaPar.get());
        prueba::dejarCorrer(1500ms);
        WebKitWebView* vista = nullptr;
        const auto r = medir(
            [&] {
                // A fresh view (its own web process, started by the blank
                // page) while the design comes from the service.
                vista = WEBKIT_WEB_VIEW(webkit_web_view_new());
                gtk_window_set_child(ventanaPar.get(), GTK_WIDGET(vista));
                webkit_web_view_load_uri(vista, "about:blank");
                lanzar([](prueba::ServicioLocalPrueba& s, std::string id, json marco, fs::path fuentes,
                          WebKitWebView* v) -> Tarea<void> {
                    const auto cuerpo = co_await enSegundoPlano([&s, id] { return s.pedirComoAna("GET", "id=" + id).cuerpo; });
                    json d = json::parse(cuerpo).at("diseno").at("doc");
                    if (d.is_string()) d = json::parse(d.get<std::string>());
                    webkit_web_view_load_html(v, banco::htmlPar(d, marco, fuentes).c_str(), "file:///");
                }(servicio, id, marco, *fuentes, vista));
            },
            "banco-abrir-par-" + std::to_string(turno) + ".png");
        if (turno > 0) pares.push_back(r.ms);
        std::printf("  par %d: %.0f ms\n", turno, r.ms);
        std::fflush(stdout);
        EXPECT_EQ(tipografiaDelPar(vista), "Inter loaded") << "the peer did not draw in the editor's typeface";
        gtk_window_set_child(ventanaPar.get(), nullptr);
        gtk_widget_set_visible(comoG<GtkWidget>(ventanaPar.get()), FALSE);
    };

    double carga[3] = {};
    if (getloadavg(carga, 3) == 3) cargas = std::to_string(carga[0]);
    for (int turno = 0; turno <= turnos(); ++turno) {
        nuestro(turno);
        if (HasFatalFailure()) return;
        par(turno);
    }
    double cargaFin[3] = {};
    if (getloadavg(cargaFin, 3) == 3) cargas += " → " + std::to_string(cargaFin[0]);

    std::printf("\nDel clic en el inicio al diseño de %d mesas (%d elementos) en el lienzo, ventana de %d × %d, "
                "%d turnos de cada (tras uno de calentamiento), carga %s:\n",
                mesas, mesas * banco::elementosPorMesa, anchoVentana, altoVentana, turnos(), cargas.c_str());
    const auto lista = [](const std::vector<double>& v) {
        std::string s;
        for (double t : v) s += (s.empty() ? "" : ", ") + std::to_string(static_cast<int>(t));
        return s;
    };
    std::printf("  nuestro: mediana %.0f ms (%s)\n", mediana(nuestros), lista(nuestros).c_str());
    std::printf("  vista WebKit sola: mediana %.0f ms (%s)\n", mediana(pares), lista(pares).c_str());
    std::printf("  nuestro / vista sola: %.2fx\n", mediana(nuestros) / std::max(mediana(pares), 1.0));
    imprimirPasos(pasos, clics);
    EXPECT_EQ(std::ranges::count(nuestros, -1.0), 0) << "a run of ours never settled in the sampling time";
    EXPECT_EQ(std::ranges::count(pares, -1.0), 0) << "a run of the peer never settled in the sampling time";

    nav->fijarPantalla(Navegacion::Pantalla::inicio());
    esperarHasta([&] { return Trabajos::compartido().modelos().empty(); }, 30s);
    gtk_window_set_child(ventana.get(), nullptr);
    gtk_window_destroy(ventana.get());
    gtk_window_destroy(ventanaPar.get());
    raiz.reset();
}

}  // namespace
}  // namespace sorvenia
