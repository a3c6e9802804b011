// The editor page's video studio (resources/editor/tarvel/panel_video.js) in a
// real WebKitGTK view under a display (Xvfb): the states native code sends
// through window.tarvel.video, the player frame with the real player bridge
// and animation-frame beat (cuadros_reproductor.js) injected into every
// frame and a stand-in player served on 127.0.0.1
// (reproductor_prueba/), the clip timeline driven with pointer events, the
// messages the page posts, and a picture of the studio in the smallest
// window the application allows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "editor_prueba.h"
#include "esperar_bucle.h"
#include "servidor_http_prueba.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using prueba::Buzon;
using prueba::esperarHasta;
using prueba::esperarTarea;
using prueba::pausa;
using prueba::PeticionHTTP;
using prueba::ServidorHTTPPrueba;

const std::filesystem::path fuente = SORVENIA_FUENTE;
const std::filesystem::path carpetaReproductor = fuente / "tests/editor/reproductor_prueba";

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

// The stand-in player: its page, its composition and the probe it loads.
std::string servirReproductor(const PeticionHTTP& peticion) {
    static const std::map<std::string, std::string, std::less<>> archivos = {
        {"/", "reproductor.html"}, {"/composicion.html", "composicion.html"}, {"/sonda.js", "sonda.js"}};
    const std::string_view ruta = std::string_view(peticion.ruta).substr(0, peticion.ruta.find('?'));
    const auto archivo = archivos.find(ruta);
    if (archivo == archivos.end()) return ServidorHTTPPrueba::respuesta(404, "", "text/plain");
    const char* tipo = archivo->second.ends_with(".js") ? "text/javascript; charset=utf-8" : "text/html; charset=utf-8";
    return ServidorHTTPPrueba::respuesta(200, leer(carpetaReproductor / archivo->second), tipo);
}

// Drags the clip of `ref` by `fraccion` of the tracks' width, from its body
// or from its right edge, with the pointer events a mouse gives.
constexpr const char* arrastrarClip = R"(
const barra = document.querySelector(`.video-clip[data-ref="${ref}"]`);
if (!barra) return false;
const pistas = document.getElementById("video-pistas").getBoundingClientRect();
const r = barra.getBoundingClientRect();
const objetivo = borde ? barra.querySelector(".video-clip-borde") : barra;
const x = borde ? r.right - 3 : r.left + Math.min(10, r.width / 2);
const y = r.top + r.height / 2;
const evento = (tipo, cx) => new PointerEvent(tipo, { bubbles: true, cancelable: true, clientX: cx, clientY: y,
  button: 0, buttons: tipo === "pointerup" ? 0 : 1, pointerId: 1, pointerType: "mouse", isPrimary: true });
objetivo.dispatchEvent(evento("pointerdown", x));
barra.dispatchEvent(evento("pointermove", x + pistas.width * fraccion / 2));
barra.dispatchEvent(evento("pointermove", x + pistas.width * fraccion));
barra.dispatchEvent(evento("pointerup", x + pistas.width * fraccion));
return true;
)";

class EstudioVideoTest : public prueba::EditorPrueba {
protected:
    void SetUp() override {
        // What the editor's view injects into every frame.
        ASSERT_NO_FATAL_FAILURE(abrirEditor({.inspeccionable = true}, [](WebVista& vista) {
            vista.inyectarEnTodosLosMarcos(leer(prueba::carpetaEditor() / "tarvel/puente_reproductor.js"));
            vista.inyectarEnTodosLosMarcos(leer(prueba::carpetaEditor() / "tarvel/cuadros_reproductor.js"), true);
        }));
        // Laid out as the smallest window the application allows: 1000 × 640.
        ASSERT_NO_FATAL_FAILURE(dimensionar(1000, 640));
        cargar(prueba::cargaEditor(nullptr, "Presentación"));
    }

    void video(const json& dato) { llamar("window.tarvel.video(dato); return 1;", {{"dato", dato}}); }

    std::string texto(const std::string& id) {
        const json t = llamar("const e = document.getElementById(id); return e ? e.textContent : null;", {{"id", id}});
        return t.is_string() ? t.get<std::string>() : "(no está)";
    }

    // Whether the element is laid out (not hidden, nor inside something hidden).
    bool visible(const std::string& id) {
        return llamar("const e = document.getElementById(id); return Boolean(e && e.getClientRects().length);", {{"id", id}}) ==
               true;
    }

    // The element's box on the page: [left, top, width, height].
    json caja(const std::string& id) {
        return llamar(
            "const r = document.getElementById(id).getBoundingClientRect(); return [r.left, r.top, r.width, r.height];",
            {{"id", id}});
    }

    void pulsar(const std::string& id) { llamar("document.getElementById(id).click(); return 1;", {{"id", id}}); }

    std::vector<json> deVideo() const { return buzon_->de("video"); }

    bool arrastrar(const std::string& ref, double fraccion, bool borde = false) {
        return llamar(arrastrarClip, {{"ref", ref}, {"fraccion", fraccion}, {"borde", borde}}) == true;
    }

    std::string urlReproductor() const { return "http://127.0.0.1:" + std::to_string(reproductor_.puerto()) + "/"; }

    // The timeline as `hyperframes timeline --json` printed it for a project
    // of three clips: "#title" 0–10 s, "#sub" 2–6.5 s and "#fondo" 6–9 s.
    static json lineaReal() { return json::parse(leer(fuente / "tests/paginas/datos/linea_tres_clips.json")); }

    ServidorHTTPPrueba reproductor_{servirReproductor};
};

TEST_F(EstudioVideoTest, CadaEstadoSeVeYReintentarVuelveAAbrir) {
    EXPECT_FALSE(visible("video-boton")) << "sin proyecto no hay estudio";
    video({{"estado", "disponible"}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    ASSERT_TRUE(visible("video-boton"));
    EXPECT_FALSE(visible("panel-video")) << "el proyecto que ya tenía el diseño espera a que lo abran";
    EXPECT_TRUE(deVideo().empty());
    // The render found with the project was already there: listed, not
    // announced. One found later is, while the panel is shut.
    video({{"estado", "render"}, {"mp4", "/home/ana/Vídeos/Sorvenia Tarvel/mi-video-nuevo/renders/antes.mp4"}, {"nombre", "Mi Video Nuevo"}});
    EXPECT_EQ(texto("avisos").find("Vídeo renderizado"), std::string::npos) << texto("avisos");
    llamar("const ahora = Date.now(); Date.now = () => ahora + 5000; return 1;");
    video({{"estado", "render"}, {"mp4", "/home/ana/Vídeos/Sorvenia Tarvel/mi-video-nuevo/renders/nuevo.mp4"}, {"nombre", "Mi Video Nuevo"}});
    EXPECT_NE(texto("avisos").find("Vídeo renderizado: nuevo.mp4"), std::string::npos) << texto("avisos");

    pulsar("video-boton");
    ASSERT_EQ(deVideo().size(), 1u);
    EXPECT_EQ(deVideo()[0], json({{"tipo", "video"}, {"accion", "abrir"}}));
    EXPECT_TRUE(visible("panel-video"));
    EXPECT_EQ(texto("video-titulo"), "Mi Video Nuevo");
    EXPECT_EQ(texto("video-motor"), "HyperFrames");

    video({{"estado", "preparando"}, {"texto", "Preparando el reproductor…"}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    EXPECT_TRUE(visible("video-espera"));
    EXPECT_EQ(texto("video-espera-texto"), "Preparando el reproductor…");
    EXPECT_FALSE(visible("video-escenario"));

    video({{"estado", "error"}, {"texto", "El reproductor no contesta."}});
    EXPECT_FALSE(visible("video-espera"));
    EXPECT_TRUE(visible("video-error"));
    EXPECT_EQ(texto("video-error-texto"), "El reproductor no contesta.");
    pulsar("video-reintentar");
    ASSERT_EQ(deVideo().size(), 2u);
    EXPECT_EQ(deVideo()[1].value("accion", ""), "abrir");

    // An engine without a live view: no player, and its renders listed.
    video({{"estado", "sinVista"}, {"nombre", "Anuncio"}, {"motor", "Remotion"}});
    EXPECT_TRUE(visible("video-sinvista"));
    EXPECT_FALSE(visible("video-escenario"));
    EXPECT_EQ(llamar("return document.getElementById('video-ver').disabled;"), true);
    video({{"estado", "render"}, {"mp4", "/home/ana/Vídeos/Sorvenia Tarvel/anuncio/out/anuncio.mp4"}, {"nombre", "Anuncio"}});
    EXPECT_NE(texto("video-renders").find("anuncio.mp4"), std::string::npos) << texto("video-renders");
    EXPECT_EQ(llamar("return document.getElementById('video-ver').disabled;"), false);
    pulsar("video-ver");
    pulsar("video-carpeta");
    ASSERT_EQ(deVideo().size(), 4u);
    EXPECT_EQ(deVideo()[2].value("accion", ""), "verMP4");
    EXPECT_EQ(deVideo()[3].value("accion", ""), "finder");
}

TEST_F(EstudioVideoTest, UnaDireccionQueNoEsElBucleLocalNoSeCarga) {
    // A project that appears while the chat's agent works opens by itself.
    llamar("window.tarvel.chat({tipo: 'empieza', ia: 'Claude Code'}); return 1;");
    video({{"estado", "disponible"}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    EXPECT_TRUE(visible("panel-video"));
    ASSERT_EQ(deVideo().size(), 1u);
    EXPECT_EQ(deVideo()[0].value("accion", ""), "abrir");
    for (const std::string& url : {"http://localhost:" + std::to_string(reproductor_.puerto()) + "/",
                                  "https://127.0.0.1:" + std::to_string(reproductor_.puerto()) + "/", std::string("file:///etc/passwd"),
                                  urlReproductor() + "?x"}) {
        video({{"estado", "listo"}, {"url", url}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
        EXPECT_EQ(llamar("return [...document.querySelectorAll('iframe')].filter((f) => (f.getAttribute('src') || '') !== '' || f.closest('#panel-video')).length;"), 0) << url;
        EXPECT_TRUE(visible("video-error")) << url;
    }
    pausa(300);
    EXPECT_TRUE(reproductor_.peticiones().empty()) << "nothing asked the server for anything";
}

TEST_F(EstudioVideoTest, ElReproductorLaLineaDeClipsYUnaFoto) {
    video({{"estado", "disponible"}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    pulsar("video-boton");
    video({{"estado", "listo"}, {"url", urlReproductor()}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    const json marco = llamar(
        "const f = document.getElementById('video-reproductor');"
        "return f && {src: f.src, sandbox: f.getAttribute('sandbox')};");
    ASSERT_TRUE(marco.is_object());
    EXPECT_EQ(marco["src"], urlReproductor());
    // The player's messages come through the bridge, sandbox and all: its
    // duration shows once it is ready.
    ASSERT_TRUE(esperarHasta([&] { return texto("video-reloj").ends_with("/ 0:10.0"); }, std::chrono::seconds(20)))
        << texto("video-reloj");

    // The page itself posting what looks like the player's message is not the
    // player: ignored.
    llamar("window.postMessage({hf: 1, k: 't', t: 4, d: 99, paused: true, w: 10, h: 10}, '*');"
           "await new Promise((r) => setTimeout(r, 100)); return 1;");
    EXPECT_TRUE(texto("video-reloj").ends_with("/ 0:10.0")) << texto("video-reloj");

    pulsar("video-play");
    EXPECT_TRUE(esperarHasta([&] { return !texto("video-reloj").starts_with("0:00.0"); }, std::chrono::seconds(10)))
        << texto("video-reloj");
    pulsar("video-play");

    // The timeline: three clips on two tracks. Its arrival moves none of the
    // player's controls: ▶ stays under the pointer.
    EXPECT_EQ(texto("video-linea-estado"), "Leyendo los clips…");
    const json playAntes = caja("video-play");
    video({{"estado", "clips"}, {"clips", lineaReal()}});
    EXPECT_EQ(caja("video-play"), playAntes);
    EXPECT_EQ(llamar("return [...document.querySelectorAll('#video-pistas .video-pista')].map(p => p.children.length);"),
              json({1, 2}));
    EXPECT_EQ(llamar("return document.getElementById('video-deshacer').disabled;"), true);

    // A tenth of the width right: "#sub" moves from 2 s to 3 s.
    const std::size_t antes = deVideo().size();
    ASSERT_TRUE(arrastrar("#sub", 0.1));
    ASSERT_EQ(deVideo().size(), antes + 1);
    const json mover = deVideo().back();
    EXPECT_EQ(mover.value("accion", ""), "moverClip");
    EXPECT_EQ(mover.value("ref", ""), "#sub");
    EXPECT_NEAR(mover.value("inicio", 0.0), 3.0, 0.05);
    // While that edit is in flight, another drag and the undo send nothing.
    ASSERT_TRUE(arrastrar("#fondo", 0.1));
    pulsar("video-deshacer");
    EXPECT_EQ(deVideo().size(), antes + 1);

    // The tool's timeline ends the edit; the right edge trims.
    video({{"estado", "clips"}, {"clips", lineaReal()}});
    ASSERT_TRUE(arrastrar("#fondo", -0.1, true));
    ASSERT_EQ(deVideo().size(), antes + 2);
    const json recortar = deVideo().back();
    EXPECT_EQ(recortar.value("accion", ""), "recortarClip");
    EXPECT_EQ(recortar.value("ref", ""), "#fondo");
    EXPECT_NEAR(recortar.value("dura", 0.0), 2.0, 0.05);

    // A refused edit: the tool's reason shows, as text, by the timeline and
    // in a notice, and the next timeline takes edits again.
    const std::string rechazo =
        "No se ha podido recortar el clip. HyperFrames dice: «Clip <b>#fondo</b> would end after the composition».";
    video({{"estado", "aviso"}, {"texto", rechazo}});
    EXPECT_NE(texto("avisos").find(rechazo), std::string::npos);
    EXPECT_EQ(llamar("return document.querySelectorAll('#avisos b, #video-linea b').length;"), 0);
    ASSERT_TRUE(arrastrar("#title", 0.1));
    EXPECT_EQ(deVideo().size(), antes + 2);
    video({{"estado", "clips"}, {"clips", lineaReal()}});
    EXPECT_EQ(texto("video-linea-estado"), rechazo);
    pulsar("video-deshacer");
    ASSERT_EQ(deVideo().size(), antes + 3);
    EXPECT_EQ(deVideo().back(), json({{"tipo", "video"}, {"accion", "deshacerClip"}}));
    video({{"estado", "clips"}, {"clips", lineaReal()}});

    video({{"estado", "render"}, {"mp4", "/home/ana/Vídeos/Sorvenia Tarvel/mi-video-nuevo/renders/final.mp4"}, {"nombre", "Mi Video Nuevo"}});
    // The notices go, so that the picture shows the studio whole.
    llamar("document.querySelectorAll('#avisos .aviso').forEach((a) => a.remove()); return 1;");
    pausa(400);
    const auto foto = fotografiarPagina(1000, "estudio_video.png");
    ASSERT_TRUE(foto);
    EXPECT_EQ(foto->ancho, 1000);
    EXPECT_EQ(foto->alto, 640);

    // The panel lies over the canvas, clear of the chat's column, and the
    // player's composition shows in its frame.
    const json cajas = llamar(
        "const caja = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };"
        "return {panel: caja(document.getElementById('panel-video')), chat: caja(document.querySelector('.lateral.derecha')),"
        "        marco: caja(document.getElementById('video-reproductor')), renders: caja(document.getElementById('video-renders'))};");
    EXPECT_LE(cajas["panel"][2].get<double>(), cajas["chat"][0].get<double>());
    EXPECT_LE(cajas["renders"][3].get<double>(), 640.0) << "the renders fit in the window";
    // The stand-in shows its composition 20 px from the left and 10 px from
    // the top of its frame, at half size; around (300, 160) of it there is
    // only the camera's dark blue (#224). The picture is laid out a little
    // taller than the page is afterwards, where the boxes are read, and the
    // frame is centred in the stage: the point is well inside, whatever the
    // few pixels between the two.
    const auto color = foto->color(static_cast<int>(cajas["marco"][0].get<double>()) + 20 + 150,
                                   static_cast<int>(cajas["marco"][1].get<double>()) + 10 + 80);
    EXPECT_NEAR(color[0], 0x22, 12) << cajas.dump();
    EXPECT_NEAR(color[1], 0x22, 12);
    EXPECT_NEAR(color[2], 0x44, 12);
}

// A composition whose clip says it starts a billion seconds in, with
// thousands of clips besides: the panel draws a dozen marks at most and a
// bounded number of clips, says so, and the page goes on answering.
TEST_F(EstudioVideoTest, UnaLineaHostilSeDibujaAcotada) {
    video({{"estado", "disponible"}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    pulsar("video-boton");
    video({{"estado", "listo"}, {"url", urlReproductor()}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    json filas = json::array({{{"ref", "#lejos"}, {"start", 1e9}, {"duration", 5}, {"trackIndex", 0}}});
    for (int i = 0; i < 3000; ++i)
        filas.push_back({{"ref", "#c" + std::to_string(i)}, {"start", i}, {"duration", 1}, {"trackIndex", i % 30}});
    const json linea = {{"duration", 1e12}, {"tracks", json::array({json{{"rows", filas}}})}};
    const json playAntes = caja("video-play");
    video({{"estado", "clips"}, {"clips", linea}});
    // Thirty tracks scroll in the timeline's own space; ▶ does not move.
    EXPECT_EQ(caja("video-play"), playAntes);
    const json dibujo = llamar(
        "return {marcas: document.querySelectorAll('#video-regla .video-marca-tiempo').length,"
        "        ultima: [...document.querySelectorAll('#video-regla .video-marca-tiempo')].pop().textContent,"
        "        clips: document.querySelectorAll('#video-pistas .video-clip').length,"
        "        recortados: document.querySelectorAll('#video-pistas .video-clip.recortado').length};");
    ASSERT_TRUE(dibujo.is_object()) << dibujo.dump();
    EXPECT_GE(dibujo["marcas"].get<int>(), 2);
    EXPECT_LE(dibujo["marcas"].get<int>(), 12);
    EXPECT_EQ(dibujo["ultima"], "24h");
    EXPECT_EQ(dibujo["clips"], 300);
    EXPECT_EQ(dibujo["recortados"], 1);
    EXPECT_NE(texto("video-linea-estado").find("24 horas"), std::string::npos) << texto("video-linea-estado");
    EXPECT_NE(texto("video-linea-estado").find("2701 clips más"), std::string::npos) << texto("video-linea-estado");
}

TEST_F(EstudioVideoTest, LasFlechasEditanYComentarAdjuntaLaImagenAlChat) {
    video({{"estado", "disponible"}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    pulsar("video-boton");
    video({{"estado", "listo"}, {"url", urlReproductor()}, {"nombre", "Mi Video Nuevo"}, {"motor", "HyperFrames"}});
    ASSERT_TRUE(esperarHasta([&] { return texto("video-reloj").ends_with("/ 0:10.0"); }, std::chrono::seconds(20)));
    video({{"estado", "clips"}, {"clips", lineaReal()}});

    // Shift + right arrow moves "#title" a second; the clip keeps the focus
    // once the tool's timeline is drawn; Alt + left arrow shortens it.
    const std::string tecla =
        "const b = document.querySelector(`.video-clip[data-ref=\"${ref}\"]`); b.focus();"
        "b.dispatchEvent(new KeyboardEvent('keydown', {key, shiftKey: mayus, altKey: alt, bubbles: true, cancelable: true}));"
        "return 1;";
    const std::size_t antes = deVideo().size();
    llamar(tecla, {{"ref", "#title"}, {"key", "ArrowRight"}, {"mayus", true}, {"alt", false}});
    ASSERT_EQ(deVideo().size(), antes + 1);
    EXPECT_EQ(deVideo().back(), json({{"tipo", "video"}, {"accion", "moverClip"}, {"ref", "#title"}, {"inicio", 1}}));
    video({{"estado", "clips"}, {"clips", lineaReal()}});
    EXPECT_EQ(llamar("return document.activeElement.dataset.ref ?? null;"), "#title");
    llamar(tecla, {{"ref", "#title"}, {"key", "ArrowLeft"}, {"mayus", false}, {"alt", true}});
    ASSERT_EQ(deVideo().size(), antes + 2);
    EXPECT_EQ(deVideo().back(), json({{"tipo", "video"}, {"accion", "recortarClip"}, {"ref", "#title"}, {"dura", 9.9}}));
    video({{"estado", "clips"}, {"clips", lineaReal()}});

    // «Comentar», then a click on the player: native code is asked for a
    // picture of the frame's box, with the point inside it.
    pulsar("video-marcar");
    ASSERT_TRUE(visible("video-marca"));
    const json punto = llamar(
        "const r = document.getElementById('video-reproductor').getBoundingClientRect();"
        "const x = Math.round(r.left + r.width / 4), y = Math.round(r.top + r.height / 2);"
        "document.getElementById('video-marca').dispatchEvent(new MouseEvent('click', {clientX: x, clientY: y, bubbles: true}));"
        "return {rect: {x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height)},"
        "        punto: {x: Math.round(x - r.left), y: Math.round(y - r.top)}};");
    EXPECT_FALSE(visible("video-marca"));
    ASSERT_EQ(deVideo().size(), antes + 3);
    const json captura = deVideo().back();
    EXPECT_EQ(captura.value("accion", ""), "captura");
    EXPECT_EQ(captura["rect"], punto["rect"]);
    EXPECT_EQ(captura["punto"], punto["punto"]);
    ASSERT_TRUE(captura["req"].is_number_integer());

    // An answer to another request, or without a picture, attaches nothing.
    const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    video({{"estado", "captura"}, {"req", captura["req"].get<int>() + 1}, {"src", png}});
    EXPECT_FALSE(visible("adjuntos"));
    video({{"estado", "captura"}, {"req", captura["req"]}, {"src", png}});
    EXPECT_TRUE(visible("adjuntos"));
    const std::string mensaje = llamar("return document.getElementById('chat-texto').value;").get<std::string>();
    EXPECT_TRUE(mensaje.starts_with("En el vídeo, en el segundo ")) << mensaje;
    EXPECT_NE(mensaje.find("25 % del ancho y 50 % del alto"), std::string::npos) << mensaje;
}

}  // namespace
}  // namespace sorvenia
