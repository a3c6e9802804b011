// The video studio in the test build with the real hyperframes (the version
// the application pins, installed from tests/apoyo/hyperframes) and the real
// claude against the scripted stand-in of its model API. With AI video on,
// the agent makes a HyperFrames project in the videos folder (its name has a
// space, a quote and a letter beyond ASCII); the studio takes it as the
// design's, starts the player ("preparando", then "listo"), lists its clips;
// a clip moved from the page and the move undone change what `hyperframes
// timeline --json` prints and back; the MP4 the agent renders with ffmpeg is
// announced and «Ver» opens it; the next brief names the project, and with AI
// video off it does not; closing the design and quitting leave no process
// of the player, nor does the application killed with SIGKILL, and the
// design opened again finds its project.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "agentes_prueba.h"
#include "app_e2e.h"
#include "ayuda.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"
#include "diseno_prueba.h"
#include "ejecutar_prueba.h"
#include "foto_prueba.h"
#include "medios/herramienta_video.h"
#include "medios/video_en_directo.h"
#include "modelo_falso.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

constexpr const char* idDiseno = "00112233445566ee";
constexpr const char* nombreProyecto = "anuncio d'ercilla ñ";

// The composition the agent puts in place: a blue frame with two clips.
constexpr const char* composicion = R"(<!doctype html>
<html lang="es">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=1280, height=720" />
    <style>
      html, body { margin: 0; width: 1280px; height: 720px; overflow: hidden; background: #1f6feb; }
      #root { width: 100%; height: 100%; position: relative; font-family: sans-serif; color: #ffffff; }
      #titulo { position: absolute; left: 80px; top: 200px; margin: 0; font-size: 96px; }
      #lema { position: absolute; left: 80px; top: 360px; margin: 0; font-size: 48px; }
    </style>
  </head>
  <body>
    <div id="root" data-composition-id="main" data-start="0" data-duration="6" data-width="1280" data-height="720">
      <h1 id="titulo" class="clip" data-start="0" data-duration="6" data-track-index="0" data-label="Título">Barbería Ercilla</h1>
      <p id="lema" class="clip" data-start="1" data-duration="3" data-track-index="1" data-label="Lema">Cortes con oficio</p>
    </div>
  </body>
</html>
)";

// Whether a process of group `grupo` other than a zombie still runs.
bool grupoEnMarcha(pid_t grupo) {
    for (const pid_t pid : Procesos::propios()) {
        const auto s = Procesos::statDe(pid);
        if (s && s->grupo == grupo && s->estado != 'Z' && s->estado != 'X') return true;
    }
    return false;
}

class VideoE2E : public prueba::AppE2E {
protected:
    fs::path videos() const { return raiz_ / "home/Videos/Sorvenia Tarvel"; }
    fs::path proyecto() const { return videos() / nombreProyecto; }

    // The pinned version, as the application runs it.
    static std::string paquete() { return "hyperframes@" + std::string(HerramientaVideo::version); }

    // The application's own copy of the tool, as the set-up installs it:
    // the pinned hyperframes of the build.
    void copiaPropia() {
        const fs::path copia = raiz_ / "home/.local/share/SorveniaTarvel/hyperframes";
        fs::create_directories(copia.parent_path());
        fs::create_directory_symlink(HYPERFRAMES_DIR, copia);
    }

    // npx reaches the pinned hyperframes of the build instead of the
    // registry, and refuses any other package or version.
    fs::path npxDePrueba() {
        const fs::path npx = raiz_ / "hf/npx";
        fs::create_directories(npx.parent_path());
        std::ofstream(npx) << "#!/bin/sh\n"
                           << "[ \"$1\" = -y ] && [ \"$2\" = " << paquete() << " ] || exit 3\n"
                           << "shift 2\n"
                           << "exec " << (fs::path(NODE_APPS_BIN) / "node").string() << " "
                           << (fs::path(HYPERFRAMES_DIR) / "node_modules/hyperframes/bin/hyperframes.mjs").string()
                           << " \"$@\"\n";
        fs::permissions(npx, fs::perms::owner_all);
        return npx;
    }

    void prepararAgente() {
        copiaPropia();
        std::ofstream(raiz_ / "composicion.html") << composicion;
        const std::string videosTxt = videos().string();
        const std::string proyectoTxt = proyecto().string();
        modelo_.emplace(
            json{{"pasos",
                  {{{"texto", "Creo el proyecto de vídeo."},
                    {"herramienta", "Bash"},
                    {"argumentos",
                     {{"command", "mkdir -p \"" + videosTxt + "\" && cd \"" + videosTxt + "\" && npx -y " + paquete() +
                                      " init \"" + nombreProyecto + "\" --non-interactive --skip-skills && cp \"" +
                                      (raiz_ / "composicion.html").string() + "\" \"" + proyectoTxt + "/index.html\""},
                      {"description", "Crea el proyecto"}}}},
                   {{"texto", "Proyecto creado."}},
                   {{"texto", "Renderizo el vídeo."},
                    {"herramienta", "Bash"},
                    {"argumentos",
                     {{"command", "mkdir -p \"" + proyectoTxt +
                                      "/renders\" && ffmpeg -v error -f lavfi -i "
                                      "color=c=0x1f6feb:s=320x180:d=1 -pix_fmt yuv420p -y \"" +
                                      proyectoTxt + "/renders/anuncio.mp4\""},
                      {"description", "Renderiza"}}}},
                   {{"texto", "Vídeo renderizado."}},
                   {{"texto", "Hecho."}}}}});
        darClaudeDePrueba(modelo_->url(),
                          {{"claude", CLAUDE_BIN}, {"node", fs::path(NODE_APPS_BIN) / "node"}, {"npx", npxDePrueba()}});
        entorno_.push_back("HYPERFRAMES_NO_TELEMETRY=1");
        entorno_.push_back("HYPERFRAMES_NO_UPDATE_CHECK=1");
    }

    void escuchar() {
        valor(
            "window.__chat = []; window.__video = [];\n"
            "for (const [f, lista] of [['chat', window.__chat], ['video', window.__video]]) {\n"
            "  const o = window.tarvel[f]; window.tarvel[f] = d => { lista.push(d); return o.call(window.tarvel, d); }; }\n"
            "return true;",
            "editor");
    }
    json lista(const std::string& nombre) {
        const json l = valor("return window." + nombre + " || [];", "editor");
        return l.is_array() ? l : json::array();
    }
    std::optional<json> estado(const std::string& nombre) {
        const json l = lista("__video");
        for (auto it = l.rbegin(); it != l.rend(); ++it)
            if (it->is_object() && it->value("estado", "") == nombre) return *it;
        return std::nullopt;
    }
    std::size_t terminados() {
        std::size_t n = 0;
        for (const auto& m : lista("__chat")) n += m.is_object() && m.value("tipo", "") == "termina";
        return n;
    }
    // The top bar's «Vídeo» button, once there is a project, opens the panel
    // (unless it is open already: a project the agent made opens it itself).
    void abrirEstudio() {
        ASSERT_TRUE(esperarQue([&] {
            return valor("const p = document.getElementById('panel-video');"
                         " if (p && !p.hidden) return true;"
                         " const b = document.getElementById('video-boton');"
                         " if (!b || b.hidden) return false; b.click(); return false;",
                         "editor") == json(true);
        }, 20s));
    }
    void pedir(const std::string& texto) {
        valor("window.tarvel.pedir({texto: " + json(texto).dump() + ", ia: 'claude'}); return 1;", "editor");
    }
    void video(const json& mensaje) {
        json m = mensaje;
        m["tipo"] = "video";
        valor("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: " + json(m.dump()).dump() +
                  "})); return 1;",
              "editor");
    }
    // The start of a clip as the real tool prints the project's timeline.
    std::optional<double> inicioSegunHerramienta(const std::string& ref) {
        const auto salida = prueba::ejecutarPrograma(
            npxDePrueba().string(), {"-y", paquete(), "timeline", "--json", proyecto().string()}, "",
            {{"HYPERFRAMES_NO_TELEMETRY", "1"}, {"HYPERFRAMES_NO_UPDATE_CHECK", "1"}});
        const json j = json::parse(salida.salida, nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        for (const auto& pista : j["timeline"]["tracks"])
            for (const auto& fila : pista["rows"])
                if (fila.value("ref", "") == ref) return fila["start"].get<double>();
        return std::nullopt;
    }
    // The last request's own user text, without the conversation before it.
    std::string ultimoPedido() {
        const auto peticiones = modelo_->peticiones();
        if (peticiones.empty()) return "";
        const json cuerpo = json::parse(peticiones.back().cuerpo, nullptr, false);
        if (cuerpo.is_discarded() || !cuerpo.contains("messages")) return "";
        for (auto it = cuerpo["messages"].rbegin(); it != cuerpo["messages"].rend(); ++it)
            if (it->value("role", "") == "user" && it->contains("content") &&
                (*it)["content"].dump().find("tool_result") == std::string::npos)
                return (*it)["content"].dump();
        return "";
    }
    // The colour of one point of a saved picture, as 0xRRGGBB; -1 when it
    // cannot be read.
    static long colorEn(const fs::path& png, int x, int y) {
        GdkPixbuf* p = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
        if (p == nullptr) return -1;
        long c = -1;
        if (x >= 0 && y >= 0 && x < gdk_pixbuf_get_width(p) && y < gdk_pixbuf_get_height(p)) {
            const guchar* px =
                gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
            c = (long{px[0]} << 16) | (long{px[1]} << 8) | long{px[2]};
        }
        g_object_unref(p);
        return c;
    }
    static bool azul(long c) {
        const auto cerca = [](long v, long w) { return v >= w - 40 && v <= w + 40; };
        return c >= 0 && cerca((c >> 16) & 0xff, 0x1f) && cerca((c >> 8) & 0xff, 0x6f) && cerca(c & 0xff, 0xeb);
    }
    // The player's process (the tool's "play" run) and its process group;
    // the page's address is the studio's door, inside the application.
    std::pair<pid_t, pid_t> reproductor() {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string nombre = e.path().filename();
            if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string linea = prueba::leer(e.path() / "cmdline").value_or("");
            std::replace(linea.begin(), linea.end(), '\0', ' ');
            // Run from the application's copy: its program's link, or the
            // script it names.
            if (linea.find("hyperframes play ") == std::string::npos &&
                linea.find("hyperframes.mjs play ") == std::string::npos)
                continue;
            const pid_t pid = static_cast<pid_t>(std::stoi(nombre));
            return {pid, ::getpgid(pid)};
        }
        return {-1, -1};
    }

    std::optional<prueba::ModeloFalso> modelo_;
};

TEST_F(VideoE2E, ElAgenteHaceElVideoYElEstudioLoMuestra) {
    // The application runs the version the tests install.
    const json instalado =
        json::parse(prueba::leer(fs::path(HYPERFRAMES_DIR) / "node_modules/hyperframes/package.json").value_or("{}"),
                    nullptr, false);
    ASSERT_EQ("hyperframes@" + instalado.value("version", "?"), paquete());

    entrarComoCliente();
    guardarDisenoDePrueba(idDiseno, "Barbería Ercilla");
    arrancarCuentaLocal();
    prepararAgente();
    cambiarPreferencias({{"videosIA", true}});
    arrancarAplicacion({"--abrir", idDiseno});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("«Contacto»") != std::string::npos; }, 40s));
    escuchar();

    // The agent makes the project; the studio takes it as the design's.
    pedir("Hazme un anuncio en vídeo de la barbería.");
    ASSERT_TRUE(esperarQue([&] { return terminados() == 1; }, 180s)) << lista("__chat").dump();
    ASSERT_TRUE(fs::exists(proyecto() / "hyperframes.json"));
    ASSERT_TRUE(esperarQue([&] { return estado("disponible").has_value(); }, 10s)) << lista("__video").dump();
    EXPECT_EQ(estado("disponible")->value("nombre", ""), VideoEnDirecto::nombreDe(proyecto().string()));
    EXPECT_EQ(estado("disponible")->value("motor", ""), "HyperFrames");
    ASSERT_TRUE(esperarQue([&] { return preferencias().value("videoDeDiseno", json::object()).contains(idDiseno); }));
    EXPECT_EQ(preferencias()["videoDeDiseno"][idDiseno], proyecto().string());

    // The player starts and answers; the timeline lists the project's clips.
    abrirEstudio();
    ASSERT_TRUE(esperarQue([&] { return estado("listo").has_value(); }, 90s)) << lista("__video").dump();
    // The application's copy is there: the player only starts.
    EXPECT_EQ(estado("preparando")->value("texto", ""), "Arrancando el reproductor…");
    const std::string url = estado("listo")->value("url", "");
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    const auto [pid, grupo] = reproductor();
    const pid_t cabeza = pid, suGrupo = grupo;
    ASSERT_GT(pid, 0);
    ASSERT_GT(grupo, 0);
    // The real tool's listeners are on loopback only, and the page's
    // address without its secret, or the tool's own port from another
    // account, gives nothing of the project.
    int puertoPropio = 0;
    for (const auto& s : SocketsTCP::escuchasDe(Procesos::delGrupo(grupo))) {
        EXPECT_EQ(s.local, DireccionIP::v4(0x7f000001)) << "the player listens beyond loopback on " << s.puertoLocal;
        puertoPropio = s.puertoLocal;
    }
    ASSERT_GT(puertoPropio, 0);
    const auto codigo = [](const std::vector<std::string>& antes, const std::string& direccion) {
        auto argumentos = antes;
        argumentos.insert(argumentos.end(), {"/usr/bin/curl", "-s", "-m", "10", "-o", "/dev/null", "-w", "%{http_code}",
                                             direccion});
        return prueba::ejecutarPrograma(argumentos.front(), {argumentos.begin() + 1, argumentos.end()}, "").salida;
    };
    const std::string raiz = url.substr(0, url.find('/', 17) + 1);
    EXPECT_EQ(codigo({}, raiz + "composition/index.html"), "403");
    if (::getuid() == 0) {
        const std::vector<std::string> otro = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        EXPECT_EQ(codigo(otro, url), "000");
        EXPECT_EQ(codigo(otro, "http://127.0.0.1:" + std::to_string(puertoPropio) + "/composition/index.html"), "000");
    }
    ASSERT_TRUE(esperarQue([&] { return estado("clips").has_value(); }, 30s)) << lista("__video").dump();
    const json clips = *estado("clips");
    std::vector<std::string> refs;
    for (const auto& pista : clips["clips"]["tracks"])
        for (const auto& fila : pista["rows"]) refs.push_back(fila.value("ref", ""));
    EXPECT_EQ(refs, (std::vector<std::string>{"#titulo", "#lema"})) << clips.dump();

    // The panel beside the chat shows the player, and the player the
    // composition: its blue in the middle of the frame.
    json marco;
    ASSERT_TRUE(esperarQue([&] {
        marco = valor("const f = document.getElementById('video-reproductor');"
                      " if (!f || !f.src || f.offsetParent === null) return null;"
                      " const r = f.getBoundingClientRect();"
                      " return {src: f.src, x: r.x, y: r.y, w: r.width, h: r.height};",
                      "editor");
        return marco.is_object() && marco["w"].get<double>() > 50 && marco["h"].get<double>() > 50;
    }, 30s)) << marco.dump();
    EXPECT_EQ(marco["src"], url);
    const int cx = static_cast<int>(marco["x"].get<double>() + marco["w"].get<double>() / 2);
    const int cy = static_cast<int>(marco["y"].get<double>() + marco["h"].get<double>() / 2);
    long muestra = -1;
    EXPECT_TRUE(esperarQue([&] {
        if (!capturar("editor", "video-estudio-listo.png", "editor")) return false;
        muestra = colorEn(prueba::rutaCaptura("video-estudio-listo.png"), cx, cy);
        return azul(muestra);
    }, 60s)) << std::hex << muestra << " at " << std::dec << cx << "," << cy;

    // A picture of the player for the chat: the frame's rectangle as JPEG.
    video({{"accion", "captura"},
           {"rect", {{"x", marco["x"]}, {"y", marco["y"]}, {"w", marco["w"]}, {"h", marco["h"]}}},
           {"punto", {{"x", 20}, {"y", 20}}},
           {"req", 7}});
    ASSERT_TRUE(esperarQue([&] { return estado("captura").has_value(); }, 20s)) << lista("__video").dump();
    EXPECT_EQ(estado("captura")->value("req", 0), 7);
    EXPECT_EQ(estado("captura")->value("src", "").rfind("data:image/jpeg;base64,", 0), 0u);

    // Moving a clip and undoing the move, as the tool itself then reads it.
    ASSERT_EQ(inicioSegunHerramienta("#lema"), 1.0);
    const auto clipsAntes = lista("__video").size();
    video({{"accion", "moverClip"}, {"ref", "#lema"}, {"inicio", 2.5}});
    ASSERT_TRUE(esperarQue([&] { return lista("__video").size() > clipsAntes; }, 30s));
    EXPECT_EQ(inicioSegunHerramienta("#lema"), 2.5);
    EXPECT_FALSE(estado("aviso")) << lista("__video").dump();
    const auto trasMover = lista("__video").size();
    video({{"accion", "deshacerClip"}});
    ASSERT_TRUE(esperarQue([&] { return lista("__video").size() > trasMover; }, 30s));
    EXPECT_EQ(inicioSegunHerramienta("#lema"), 1.0);
    EXPECT_FALSE(estado("aviso")) << lista("__video").dump();

    // The agent's render is announced and «Ver» opens it; the brief named
    // the project.
    pedir("Renderiza el vídeo.");
    ASSERT_TRUE(esperarQue([&] { return terminados() == 2; }, 180s)) << lista("__chat").dump();
    EXPECT_NE(ultimoPedido().find("[Vídeo de este diseño: "), std::string::npos) << ultimoPedido();
    EXPECT_NE(ultimoPedido().find("(HyperFrames). El cliente lo ve en el estudio de vídeo"), std::string::npos);
    ASSERT_TRUE(esperarQue([&] { return estado("render").has_value(); }, 15s)) << lista("__video").dump();
    EXPECT_EQ(estado("render")->value("mp4", ""), (proyecto() / "renders/anuncio.mp4").string());
    valor("document.getElementById('video-ver').click(); return 1;", "editor");
    ASSERT_TRUE(esperarQue([&] { return enlacesAbiertos().find("/renders/anuncio.mp4") != std::string::npos; }));
    EXPECT_EQ(enlacesAbiertos().rfind("file:///", 0), 0u);

    // With AI video off the brief says nothing of the studio.
    cambiarPreferencias({{"videosIA", false}});
    pedir("Gracias.");
    ASSERT_TRUE(esperarQue([&] { return terminados() == 3; }, 120s)) << lista("__chat").dump();
    EXPECT_NE(ultimoPedido().find("Gracias."), std::string::npos) << ultimoPedido();
    EXPECT_EQ(ultimoPedido().find("[Vídeo de este diseño"), std::string::npos) << ultimoPedido();

    // Closing the design leaves nothing of the player.
    valor("document.getElementById('volver').click(); return 1;", "editor");
    EXPECT_TRUE(esperarQue([&] { return !prueba::vivo(cabeza) && ::kill(-suGrupo, 0) != 0; }, 15s));

    // Opened again, the design finds its project; quitting stops the player.
    app_->senal(SIGTERM);
    ASSERT_TRUE(app_->esperar(30s).has_value());
    arrancarAplicacion({"--abrir", idDiseno});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("«Contacto»") != std::string::npos; }, 40s));
    escuchar();
    abrirEstudio();
    ASSERT_TRUE(esperarQue([&] { return estado("listo").has_value(); }, 90s)) << lista("__video").dump();
    EXPECT_EQ(estado("listo")->value("nombre", ""), VideoEnDirecto::nombreDe(proyecto().string()));
    const auto otro = reproductor();
    ASSERT_GT(otro.second, 0);
    app_->senal(SIGTERM);
    ASSERT_TRUE(app_->esperar(30s).has_value());
    EXPECT_TRUE(esperarQue([&] { return ::kill(-otro.second, 0) != 0; }, 15s));

    // Killed at once, the application leaves no player behind either: its
    // orphans may wait as zombies for whoever adopted them, but none runs.
    arrancarAplicacion({"--abrir", idDiseno});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("«Contacto»") != std::string::npos; }, 40s));
    escuchar();
    abrirEstudio();
    ASSERT_TRUE(esperarQue([&] { return estado("listo").has_value(); }, 90s)) << lista("__video").dump();
    const pid_t huerfano = reproductor().second;
    ASSERT_GT(huerfano, 0);
    app_->senal(SIGKILL);
    ASSERT_TRUE(app_->esperar(30s).has_value());
    EXPECT_TRUE(esperarQue([&] { return !grupoEnMarcha(huerfano); }, 15s));
}

}  // namespace
}  // namespace sorvenia
