#include "editor/gui/renderizador.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "editor/gui/rodaje_video.h"
#include "esperar_bucle.h"
#include "limites_render_prueba.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/objeto_g.h"
#include "procesos_web.h"
#include "video_prueba.h"

namespace sorvenia {
namespace {

using namespace std::chrono_literals;
using Imagen = Renderizador::Imagen;

class RenderizadorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()); }
};

using prueba::limitesRenderHolgados;

// The small limits of a render on a page that never answers: how long the
// renderer waits before giving it up.
constexpr LimitesRender limitesCortos{2, 1, 4};

struct Decodificada {
    Ref<GdkPixbuf> pixbuf;
    int ancho() const { return gdk_pixbuf_get_width(pixbuf.get()); }
    int alto() const { return gdk_pixbuf_get_height(pixbuf.get()); }
    // Red, green and blue of the pixel at (x, y).
    std::vector<int> color(int x, int y) const {
        const guchar* p = gdk_pixbuf_read_pixels(pixbuf.get()) + y * gdk_pixbuf_get_rowstride(pixbuf.get()) +
                          x * gdk_pixbuf_get_n_channels(pixbuf.get());
        return {p[0], p[1], p[2]};
    }
};

Decodificada decodificar(const std::vector<std::uint8_t>& bytes) {
    Ref<GdkPixbufLoader> cargador = Ref<GdkPixbufLoader>::adoptar(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(cargador.get(), bytes.data(), bytes.size(), nullptr);
    gdk_pixbuf_loader_close(cargador.get(), nullptr);
    return {Ref<GdkPixbuf>::compartir(gdk_pixbuf_loader_get_pixbuf(cargador.get()))};
}

bool cerca(const std::vector<int>& a, const std::vector<int>& b) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 24) return false;
    return true;
}

// The web processes this program started (inside WebKit's sandbox, a few
// levels below it), frozen with SIGSTOP until the guard goes: a page that
// never answers again, whatever its content (design markup runs no script,
// so content alone cannot hang a page). The guard lets them go on, so the
// renderer can end them as it does.
class ProcesosWebDetenidos {
public:
    ProcesosWebDetenidos() {
        for (const pid_t pid : prueba::procesosWebBajo(::getpid()))
            if (::kill(pid, SIGSTOP) == 0) detenidos_.push_back(pid);
    }
    ~ProcesosWebDetenidos() {
        for (const pid_t pid : detenidos_) ::kill(pid, SIGCONT);
    }
    ProcesosWebDetenidos(const ProcesosWebDetenidos&) = delete;
    ProcesosWebDetenidos& operator=(const ProcesosWebDetenidos&) = delete;
    const std::vector<pid_t>& procesos() const { return detenidos_; }

private:
    std::vector<pid_t> detenidos_;
};

const std::string bandas =
    R"(<div style="height:150px;background:#f00"></div><div style="height:150px;background:#00f"></div>)";

TEST_F(RenderizadorTest, PngYJpegAlAnchoPedido) {
    Renderizador r(limitesRenderHolgados());
    const auto png = prueba::esperarTarea(r.png(bandas, 400, 300, 200, false), 40s);
    ASSERT_TRUE(png.has_value() && png->has_value());
    const std::vector<std::uint8_t> firmaPng{0x89, 'P', 'N', 'G'};
    ASSERT_TRUE(std::equal(firmaPng.begin(), firmaPng.end(), (*png)->begin()));
    const auto imagen = decodificar(**png);
    ASSERT_TRUE(imagen.pixbuf);
    EXPECT_EQ(imagen.ancho(), 200);
    EXPECT_EQ(imagen.alto(), 150);
    EXPECT_TRUE(cerca(imagen.color(100, 30), {255, 0, 0}));
    EXPECT_TRUE(cerca(imagen.color(100, 120), {0, 0, 255}));

    const auto jpeg = prueba::esperarTarea(r.png(bandas, 400, 300, 100, true), 40s);
    ASSERT_TRUE(jpeg.has_value() && jpeg->has_value());
    EXPECT_EQ((**jpeg)[0], 0xFF);
    EXPECT_EQ((**jpeg)[1], 0xD8);
    EXPECT_EQ(decodificar(**jpeg).ancho(), 100);
}

// Renders one after another share a page: each shows its own document laid
// out at its own viewport, never the size or the content of the one before.
TEST_F(RenderizadorTest, CadaRenderConSuTamanoYSuDocumento) {
    Renderizador r(limitesRenderHolgados());
    const auto mitades = [](const std::string& arriba, const std::string& abajo) {
        return "<div style=\"height:50vh;background:" + arriba +
               "\"></div><div style=\"height:50vh;background:" + abajo + "\"></div>";
    };
    const struct {
        double ancho, alto;
        int salida;
        std::string arriba, abajo;
        std::vector<int> rgbArriba, rgbAbajo;
    } casos[] = {
        {400, 300, 200, "#f00", "#00f", {255, 0, 0}, {0, 0, 255}},
        {300, 600, 150, "#0f0", "#000", {0, 255, 0}, {0, 0, 0}},
        {1440, 900, 1000, "#00f", "#f00", {0, 0, 255}, {255, 0, 0}},
        {390, 844, 390, "#000", "#0f0", {0, 0, 0}, {0, 255, 0}},
        {400, 300, 200, "#f00", "#00f", {255, 0, 0}, {0, 0, 255}},
    };
    for (const auto& c : casos) {
        const auto png = prueba::esperarTarea(r.png(mitades(c.arriba, c.abajo), c.ancho, c.alto, c.salida, false), 40s);
        ASSERT_TRUE(png.has_value() && png->has_value()) << c.ancho << "x" << c.alto;
        const auto imagen = decodificar(**png);
        ASSERT_TRUE(imagen.pixbuf);
        const int alto = static_cast<int>(std::lround(c.alto * c.salida / c.ancho));
        EXPECT_EQ(imagen.ancho(), c.salida);
        EXPECT_EQ(imagen.alto(), alto);
        // Just inside each half, near the line between them and the bottom:
        // a viewport of another height puts the line elsewhere.
        for (const int y : {alto / 2 - 3, 2})
            EXPECT_TRUE(cerca(imagen.color(c.salida / 2, y), c.rgbArriba)) << c.ancho << "x" << c.alto << " y=" << y;
        for (const int y : {alto / 2 + 3, alto - 2})
            EXPECT_TRUE(cerca(imagen.color(c.salida / 2, y), c.rgbAbajo)) << c.ancho << "x" << c.alto << " y=" << y;
    }
}

// A smaller picture is painted at its own scale, not painted large and
// averaged down: a one-pixel black border on white stays a black line at
// half the size (a zoomed-out border keeps one device pixel; averaging
// would leave a grey one), at its scaled place.
TEST_F(RenderizadorTest, PintadaALaEscalaDeSalida) {
    Renderizador r(limitesRenderHolgados());
    const std::string raya =
        R"(<div style="position:absolute;left:200px;top:0;width:0;height:100vh;border-left:1px solid #000"></div>)";
    const auto png = prueba::esperarTarea(r.png(raya, 400, 300, 200, false), 40s);
    ASSERT_TRUE(png.has_value() && png->has_value());
    const auto imagen = decodificar(**png);
    ASSERT_TRUE(imagen.pixbuf);
    ASSERT_EQ(imagen.ancho(), 200);
    int masOscuro = 255, donde = -1;
    for (int x = 0; x < imagen.ancho(); ++x)
        if (const int v = imagen.color(x, 75)[0]; v < masOscuro) masOscuro = v, donde = x;
    EXPECT_LT(masOscuro, 40);
    EXPECT_NEAR(donde, 100, 1);
    EXPECT_TRUE(cerca(imagen.color(50, 75), {255, 255, 255}));
}

TEST_F(RenderizadorTest, TamanosFueraDeRangoNoSePintan) {
    Renderizador r(limitesRenderHolgados());
    const struct {
        double ancho, alto;
        int salida;
    } casos[] = {{0, 300, 100}, {-5, 300, 100}, {100000, 300, 100}, {400, 0, 100}, {400, 300, 0}, {400, 300, 20000}};
    for (const auto& c : casos) {
        const auto resultado = prueba::esperarTarea(r.png(bandas, c.ancho, c.alto, c.salida, false), 5s);
        ASSERT_TRUE(resultado.has_value());
        EXPECT_FALSE(resultado->has_value()) << c.ancho << "x" << c.alto << " -> " << c.salida;
    }
}

// Renders asked for together finish in the order they were asked for, and
// a page that never lets go is given up at the render's limits, after which
// the next ones are made on a new page.
TEST_F(RenderizadorTest, EnOrdenYSinQuedarseColgado) {
    Renderizador r(limitesRenderHolgados());
    std::vector<int> orden;
    auto anotar = [&](Tarea<Imagen> render, int marca) -> Tarea<Imagen> {
        auto imagen = co_await std::move(render);
        orden.push_back(marca);
        co_return imagen;
    };
    // The page made by a first render stops answering.
    ASSERT_TRUE(prueba::esperarTarea(r.png(bandas, 300, 200, 100, false), 40s).value_or(std::nullopt))
        << "the first render made no picture";
    const ProcesosWebDetenidos detenidos;
    ASSERT_FALSE(detenidos.procesos().empty());
    // Only the render on the stopped page is asked for under the small
    // limits; the two behind it start new pages, which a busy machine may
    // take long to load.
    r.cambiarLimites(limitesCortos);
    prueba::Pendiente<Imagen> colgada(anotar(r.png(bandas, 300, 200, 100, false), 1));
    r.cambiarLimites(limitesRenderHolgados());
    prueba::Pendiente<Imagen> primera(anotar(r.png(bandas, 300, 200, 100, false), 2));
    prueba::Pendiente<Imagen> segunda(anotar(r.png(bandas, 300, 200, 100, false), 3));
    const auto a = colgada.esperar(40s), b = primera.esperar(40s), c = segunda.esperar(40s);
    ASSERT_TRUE(a) << "the render on the stopped page was never given up";
    ASSERT_TRUE(b && c) << "a render after the given-up one never ended";
    EXPECT_FALSE(a->has_value());
    EXPECT_TRUE(b->has_value());
    EXPECT_TRUE(c->has_value());
    EXPECT_EQ(orden, (std::vector<int>{1, 2, 3}));
}

// A recording refuses sizes it cannot make, and gives up on a page that
// never lets go within the limits; either way nothing is written where the
// video was to go, and a picture asked for meanwhile is not held up.
TEST_F(RenderizadorTest, VideoImposibleOColgadoNoDejaArchivo) {
    const std::filesystem::path carpeta =
        std::filesystem::temp_directory_path() / ("renderizador-video-" + std::to_string(::getpid()));
    std::filesystem::remove_all(carpeta);
    std::filesystem::create_directories(carpeta);
    Renderizador r(limitesRenderHolgados());
    const struct {
        std::int64_t ancho, alto, duracionMs, fps;
    } imposibles[] = {{1, 300, 1000, 30}, {400, 300, 1000, 0}, {400, 300, 0, 30}, {100000, 300, 1000, 30}};
    for (const auto& c : imposibles) {
        const auto hecho =
            prueba::esperarTarea(r.video(bandas, c.ancho, c.alto, c.duracionMs, c.fps, carpeta / "v.mp4", nullptr), 5s);
        ASSERT_TRUE(hecho.has_value());
        ASSERT_FALSE(*hecho) << c.ancho << "x" << c.alto << " " << c.duracionMs << " ms " << c.fps << " fps";
        EXPECT_EQ(hecho->fallo().mensaje, "No se puede escribir el vídeo.");
        EXPECT_EQ(hecho->fallo().codigo, "video");
    }

    // A long recording whose pages all stop answering once they exist. The
    // design keeps moving, so every frame needs a page (a still one would
    // repeat its first picture without them).
    const std::string moviendose =
        bandas + "<style>div{animation:latir 1s infinite alternate}@keyframes latir{to{opacity:.5}}</style>";
    // The recording is asked for under small limits (times the wait factor:
    // its pages must come up before they are stopped); the picture after it
    // under generous ones.
    r.cambiarLimites({prueba::holguraSegundos(limitesCortos.carga), prueba::holguraSegundos(limitesCortos.evaluacion),
                      prueba::holguraSegundos(limitesCortos.total)});
    prueba::Pendiente<Hecho> colgado(r.video(moviendose, 300, 200, 600000, 30, carpeta / "v.mp4", nullptr));
    r.cambiarLimites(limitesRenderHolgados());
    std::vector<std::unique_ptr<ProcesosWebDetenidos>> detenidos;
    // Each look stops the ones found so far again: counted once each.
    std::set<pid_t> parados;
    ASSERT_TRUE(prueba::esperarHasta(
        [&] {
            detenidos.push_back(std::make_unique<ProcesosWebDetenidos>());
            parados.insert(detenidos.back()->procesos().begin(), detenidos.back()->procesos().end());
            return parados.size() >= static_cast<std::size_t>(paginasRodaje());
        },
        20s))
        << "the recording's web processes did not all come up";
    prueba::Pendiente<Imagen> foto(r.png(bandas, 300, 200, 100, false));
    const auto f = foto.esperar(40s);
    ASSERT_TRUE(f) << "the picture asked for during the recording never ended";
    EXPECT_TRUE(f->has_value());
    const auto v = colgado.esperar(40s);
    ASSERT_TRUE(v) << "the recording on stopped pages was never given up";
    ASSERT_FALSE(*v);
    EXPECT_EQ(v->fallo().codigo, "video");
    // The temporary file goes once the encoder's threads have stopped.
    EXPECT_TRUE(prueba::esperarHasta([&] { return std::filesystem::is_empty(carpeta); }, 5s));
    std::filesystem::remove_all(carpeta);
}

// Frames are taken by several pages at once and must reach the video in
// their order, each showing its own time: the red steps by 25 every 100 ms
// (frame i at 10 fps: red 25 i). Progress is heard once a frame, rising to 1.
TEST_F(RenderizadorTest, VideoFotogramasEnSuOrden) {
    const std::filesystem::path carpeta =
        std::filesystem::temp_directory_path() / ("renderizador-orden-" + std::to_string(::getpid()));
    std::filesystem::remove_all(carpeta);
    std::filesystem::create_directories(carpeta);
    const std::string html =
        "<style>body{margin:0}.paso{position:absolute;left:0;top:0;width:320px;height:240px;"
        "animation:rojo 1000ms steps(10,end) -50ms both}"
        "@keyframes rojo{from{background:rgb(0,0,0)}to{background:rgb(250,0,0)}}</style>"
        "<div class=\"paso\"></div>";
    Renderizador r(limitesRenderHolgados());
    std::vector<double> avance;
    const auto hecho = prueba::esperarTarea(
        r.video(html, 320, 240, 1000, 10, carpeta / "orden.mp4", [&](double f) { avance.push_back(f); }), 60s);
    ASSERT_TRUE(hecho.has_value());
    ASSERT_TRUE(*hecho) << (*hecho).fallo().mensaje;
    ASSERT_EQ(avance.size(), 10u);
    EXPECT_TRUE(std::is_sorted(avance.begin(), avance.end()));
    EXPECT_DOUBLE_EQ(avance.back(), 1.0);

    const auto archivo = carpeta / "orden.mp4";
    const auto video = prueba::leerVideo(archivo);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->fotogramas, 10);
    // Sought at its exact time, ffmpeg gives frame i (the first frame at or
    // after the time asked for).
    for (int i = 0; i < 10; ++i) {
        const auto color = prueba::colorEnVideo(archivo, i / 10.0, 160, 120);
        ASSERT_TRUE(color) << i;
        EXPECT_NEAR((*color)[0], 25 * i, 8) << "frame " << i;
    }
    std::filesystem::remove_all(carpeta);
}

TEST(Documento, EnvolturaDelHtml) {
    const std::string d = Renderizador::documento("<p>hola</p>", "a<b<c", false);
    EXPECT_EQ(d.rfind("<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">", 0), 0u);
    EXPECT_NE(d.find("<title>abc</title>"), std::string::npos);
    EXPECT_NE(d.find("url(fuentes/inter.woff2)"), std::string::npos);
    EXPECT_NE(d.find("</head><body><p>hola</p></body></html>"), std::string::npos);
    EXPECT_EQ(d.find("<script"), std::string::npos);
    EXPECT_NE(Renderizador::documento("", "", false).find("<title></title>"), std::string::npos);
    const std::string web = Renderizador::documento("x", "", true);
    EXPECT_NE(web.find("family=Inter:wght@100..900&family=JetBrains+Mono:wght@100..800&display=swap"),
              std::string::npos);
    EXPECT_EQ(web.find("@font-face"), std::string::npos);
}

}  // namespace
}  // namespace sorvenia
