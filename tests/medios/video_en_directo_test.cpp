// The video studio with a stand-in of the hyperframes tool (apoyo/bin/npx-video
// and its player, a node script answering 200 on the port): the engine and
// the names, the player's start, readiness, end and clean-up by pid and by
// group, clip edits one at a time, the design's stored project, the agent's
// watch and the renders it announces.

#include "medios/video_en_directo.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "entornos/aislado.h"
#include "esperar_bucle.h"
#include "ias/proceso.h"
#include "medios/lecturas_video.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void escribir(const fs::path& ruta, const std::string& texto) {
    fs::create_directories(ruta.parent_path());
    std::ofstream(ruta) << texto;
}

int veces(const std::string& texto, const std::string& trozo) {
    int n = 0;
    for (auto p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
    return n;
}

bool grupoVivo(pid_t grupo) { return ::kill(-grupo, 0) == 0; }

// Something accepts connections on the loopback port.
bool escucha(int puerto) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(static_cast<std::uint16_t>(puerto));
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool si = ::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d) == 0;
    ::close(s);
    return si;
}

class VideoEnDirectoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto login = prueba::raizAislada() / "path-login";
        fs::remove(login / "npx");
        fs::remove(login / "node");
        fs::create_symlink(prueba::apoyoBin("npx-video"), login / "npx");
        fs::create_symlink(fs::path(NODE_APPS_BIN) / "node", login / "node");
        registro_ = prueba::raizAislada() / ("npx-" + std::to_string(++n_) + ".log");
        setenv("SORVENIA_NPX_REGISTRO", registro_.c_str(), 1);
        unsetenv("SORVENIA_REPRODUCTOR_ESPERA");
        VideoEnDirecto::tiempos = {.intentos = 60, .pausa = 0.1, .vigilancia = 0.2};
        ajustes_ = std::make_unique<Preferencias>(prueba::raizAislada() / ("ajustes-" + std::to_string(n_) + ".json"));
        estudio_ = VideoEnDirecto::crear(ajustes_.get());
        estudio_->fijarEnviar([this](const Json& e) { estados_.push_back(e); });
        estudio_->fijarMostradores([this](const fs::path& p) { abiertos_.push_back(p); },
                                   [this](const fs::path& p) { mostrados_.push_back(p); });
    }
    void TearDown() override {
        if (estudio_) estudio_->parar();
        VideoEnDirecto::tiempos = {};
    }

    // A project folder of the given engine in the videos folder, with its page.
    fs::path proyecto(const std::string& nombre, const std::string& marca = "hyperframes.json", bool conIndice = true) {
        const auto ruta = VideoEnDirecto::carpeta() / nombre;
        escribir(ruta / marca, "{}");
        if (conIndice) escribir(ruta / "index.html", "<!doctype html>");
        escribir(ruta / "linea.json", R"({"timeline": {"duration": 4, "tracks": [{"rows": [{"ref": "#a"}]}]}})");
        return ruta;
    }
    // The studio of a design whose stored project is `ruta`.
    void conProyecto(const fs::path& ruta) {
        ajustes_->fijarValor("videoDeDiseno", Json{{"d1", ruta.string()}});
        estudio_->recordar("d1");
    }
    std::optional<Json> estado(const std::string& nombre) const {
        for (auto it = estados_.rbegin(); it != estados_.rend(); ++it)
            if ((*it)["estado"] == nombre) return *it;
        return std::nullopt;
    }
    bool esperarEstado(const std::string& nombre, std::chrono::milliseconds limite = 15s) {
        return prueba::esperarHasta([&] { return estado(nombre).has_value(); }, limite);
    }
    std::string registro() const { return leer(registro_); }

    static inline int n_ = 0;
    fs::path registro_;
    std::unique_ptr<Preferencias> ajustes_;
    std::shared_ptr<VideoEnDirecto> estudio_;
    std::vector<Json> estados_;
    std::vector<fs::path> abiertos_, mostrados_;
};

TEST(LecturasVideo, NumerosNombresYReferencias) {
    // Under a locale with a decimal comma the command words keep the point.
    const char* antes = std::setlocale(LC_NUMERIC, nullptr);
    const std::string anterior = antes ? antes : "C";
    std::setlocale(LC_NUMERIC, "es_ES.UTF-8");
    const struct {
        double x;
        const char* texto;
    } numeros[] = {{1.5, "1.5"},     {3.0, "3"},     {2.0005, "2.001"}, {0.1 + 0.2, "0.3"},
                   {-1.25, "-1.25"}, {-0.0004, "0"}, {12.5, "12.5"},    {1e20, "100000000000000000000"}};
    for (const auto& c : numeros) EXPECT_EQ(VideoEnDirecto::num(c.x), c.texto) << c.x;
    std::setlocale(LC_NUMERIC, anterior.c_str());
    EXPECT_FALSE(LecturasVideo::num(std::nan("")));

    const std::pair<const char*, const char*> nombres[] = {
        {"/v/mi-video-nuevo", "Mi Video Nuevo"}, {"/v/LANZAMIENTO", "Lanzamiento"}, {"/v/año-2026/", "Año 2026"},
        {"/v/ñandú-ÁGIL", "Ñandú Ágil"}, {"/v/anuncio d'ercilla", "Anuncio D'ercilla"}};
    for (const auto& [ruta, nombre] : nombres) EXPECT_EQ(VideoEnDirecto::nombreDe(ruta), nombre) << ruta;

    for (const char* buena : {"#title", "clip-1",
                              "#\xC3\xB1"
                              "a"})
        EXPECT_TRUE(LecturasVideo::refValida(buena));
    for (const std::string& mala :
         {std::string(), std::string("-rf"), std::string("a\nb"), std::string("\xFF"), std::string(201, 'a')})
        EXPECT_FALSE(LecturasVideo::refValida(mala)) << mala;

    EXPECT_TRUE(LecturasVideo::timeline(R"({"timeline": {"duration": 1, "tracks": []}, "_meta": {}})"));
    EXPECT_FALSE(LecturasVideo::timeline("npm warn\n{}"));
    EXPECT_EQ(LecturasVideo::recibo(R"({"ok": true, "receipt": {"file": "index.html"}})"), R"({"file":"index.html"})");
    EXPECT_FALSE(LecturasVideo::recibo(R"({"ok": false, "receipt": {"file": "index.html"}})"));
    EXPECT_FALSE(LecturasVideo::recibo(R"({"ok": true})"));
}

TEST_F(VideoEnDirectoTest, MotorPorOrdenYPuertoOcupado) {
    const struct {
        std::vector<std::string> ficheros;
        std::optional<std::string> motor;
    } casos[] = {{{"hyperframes.json", "remotion.config.ts"}, "HyperFrames"},
                 {{"remotion.config.ts"}, "Remotion"},
                 {{"remotion.config.js"}, "Remotion"},
                 {{"index.html"}, std::nullopt}};
    int i = 0;
    for (const auto& c : casos) {
        const auto ruta = prueba::raizAislada() / ("motor-" + std::to_string(i++));
        for (const auto& f : c.ficheros) escribir(ruta / f, "{}");
        EXPECT_EQ(VideoEnDirecto::motor(ruta), c.motor) << ruta;
    }

    // A port held by a listener moves the player to the next one.
    const int libre = VideoEnDirecto::puertoLibre(23110);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(static_cast<std::uint16_t>(libre));
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
    ::listen(s, 1);
    EXPECT_GT(VideoEnDirecto::puertoLibre(libre), libre);
    ::close(s);
}

TEST_F(VideoEnDirectoTest, RemotionSinVistaYNadaArranca) {
    const auto ruta = proyecto("escenas-remotion", "remotion.config.ts");
    escribir(ruta / "out" / "no-cuenta.mp4", "x");
    escribir(ruta / "renders" / "final.mp4", "x");
    conProyecto(ruta);
    ASSERT_TRUE(estado("disponible"));
    EXPECT_EQ((*estado("disponible"))["nombre"], "Escenas Remotion");
    EXPECT_EQ((*estado("render"))["mp4"], (ruta / "renders" / "final.mp4").string());
    estudio_->abrir();
    EXPECT_EQ((*estado("sinVista"))["motor"], "Remotion");
    prueba::esperarHasta([] { return false; }, 500ms);
    EXPECT_FALSE(estudio_->proceso());
    EXPECT_EQ(registro(), "");
    estudio_->verMP4();
    estudio_->mostrarEnFinder();
    EXPECT_EQ(abiertos_, std::vector<fs::path>{ruta / "renders" / "final.mp4"});
    EXPECT_EQ(mostrados_, std::vector<fs::path>{ruta / "renders" / "final.mp4"});
}

// A project path with spaces, quotes and letters beyond ASCII reaches every
// command whole; a second opening while ready starts nothing; stopping leaves
// no process of the player's group and its port free.
TEST_F(VideoEnDirectoTest, ListoUnaVezYParadoSinRestos) {
    const auto ruta = proyecto("mi vídeo 'de' \"prueba\" $HOME");
    conProyecto(ruta);
    estudio_->abrir();
    ASSERT_EQ((*estado("preparando"))["texto"], "Preparando el reproductor…");
    ASSERT_TRUE(esperarEstado("listo")) << registro();
    const auto listo = *estado("listo");
    EXPECT_EQ(listo["url"], "http://127.0.0.1:" + std::to_string(estudio_->puerto()) + "/");
    EXPECT_EQ(listo["motor"], "HyperFrames");
    ASSERT_TRUE(esperarEstado("clips"));
    EXPECT_EQ((*estado("clips"))["clips"]["tracks"][0]["rows"][0]["ref"], "#a");

    const auto n = estados_.size();
    estudio_->abrir();
    ASSERT_EQ(estados_.size(), n + 1);
    EXPECT_EQ(estados_.back()["estado"], "listo");
    prueba::esperarHasta([] { return false; }, 300ms);
    EXPECT_EQ(veces(registro(), "play --no-open --port"), 1);
    EXPECT_NE(registro().find("\t" + ruta.string() + "\n"), std::string::npos) << registro();

    const pid_t grupo = estudio_->proceso()->pid();
    const int puerto = estudio_->puerto();
    ASSERT_TRUE(escucha(puerto));
    estudio_->parar();
    EXPECT_FALSE(estudio_->proceso());
    EXPECT_TRUE(prueba::esperarHasta([&] { return !grupoVivo(grupo); }, 10s));
    EXPECT_FALSE(escucha(puerto));
    prueba::esperarHasta([] { return false; }, 300ms);
    EXPECT_FALSE(estado("error"));
}

TEST_F(VideoEnDirectoTest, PararAntesDeContestarNoEsError) {
    setenv("SORVENIA_REPRODUCTOR_ESPERA", "30", 1);
    conProyecto(proyecto("lento"));
    estudio_->abrir();
    ASSERT_TRUE(prueba::esperarHasta([&] { return estudio_->proceso() != nullptr; }));
    const pid_t grupo = estudio_->proceso()->pid();
    prueba::esperarHasta([] { return false; }, 600ms);
    estudio_->parar();
    prueba::esperarHasta([] { return false; }, 800ms);
    EXPECT_FALSE(estado("error"));
    EXPECT_FALSE(estado("listo"));
    EXPECT_TRUE(prueba::esperarHasta([&] { return !grupoVivo(grupo); }, 10s));
}

TEST_F(VideoEnDirectoTest, ElReproductorQueSeCaeAvisaYNoDejaNada) {
    conProyecto(proyecto("se-cae"));
    estudio_->abrir();
    ASSERT_TRUE(esperarEstado("listo"));
    const pid_t grupo = estudio_->proceso()->pid();
    ::kill(grupo, SIGKILL);
    ASSERT_TRUE(esperarEstado("error"));
    EXPECT_EQ((*estado("error"))["texto"], "El reproductor se ha cerrado.");
    EXPECT_FALSE(estudio_->proceso());
    EXPECT_FALSE(estudio_->url());
    EXPECT_TRUE(prueba::esperarHasta([&] { return !grupoVivo(grupo); }, 10s));
}

TEST_F(VideoEnDirectoTest, SinLaHerramientaUnaFraseYNingunProceso) {
    setenv("SORVENIA_NPX_SIN_RED", "1", 1);
    conProyecto(proyecto("sin-red"));
    estudio_->abrir();
    ASSERT_TRUE(esperarEstado("error"));
    unsetenv("SORVENIA_NPX_SIN_RED");
    EXPECT_EQ((*estado("error"))["texto"],
              "No se ha podido arrancar HyperFrames. La primera vez se descarga con npx: comprueba la conexión a "
              "internet y vuelve a abrir el estudio.");
    EXPECT_FALSE(estudio_->proceso());
    EXPECT_FALSE(estado("listo"));
}

TEST_F(VideoEnDirectoTest, SinNodeUnaFraseYNingunProceso) {
    fs::remove(prueba::raizAislada() / "path-login" / "node");
    conProyecto(proyecto("sin-node"));
    estudio_->abrir();
    ASSERT_TRUE(esperarEstado("error"));
    EXPECT_EQ((*estado("error"))["texto"],
              "Para ver el vídeo en directo hace falta Node.js 22 o más nuevo en este ordenador (nodejs.org, "
              "versión LTS).");
    EXPECT_FALSE(estudio_->proceso());
    EXPECT_EQ(veces(registro(), "play"), 0);
}

TEST_F(VideoEnDirectoTest, EdicionesDeUnaEnUnaConAvisoYDeshacer) {
    conProyecto(proyecto("clips"));
    estudio_->editarClip("#a", 1.5, std::nullopt);
    estudio_->editarClip("#roto", std::nullopt, 2.25);
    estudio_->editarClip("#b", std::nullopt, 0.5);
    estudio_->deshacerClip();
    ASSERT_TRUE(
        prueba::esperarHasta([&] { return veces(registro(), "undo") == 1 && estudio_->recibos().size() == 1; }));
    prueba::esperarHasta([&] {
        int clips = 0;
        for (const auto& e : estados_) clips += e["estado"] == "clips";
        return clips == 4;
    });
    const auto log = registro();
    EXPECT_EQ(veces(log, "SOLAPE"), 0) << log;
    const auto a = log.find("timeline move #a 1.5 --json");
    const auto roto = log.find("timeline trim #roto --duration 2.25 --json");
    const auto b = log.find("timeline trim #b --duration 0.5 --json");
    const auto deshacer = log.find("timeline undo {\"n\":");
    ASSERT_NE(a, std::string::npos) << log;
    EXPECT_LT(a, roto);
    EXPECT_LT(roto, b);
    EXPECT_LT(b, deshacer);
    // The failed trim said so, and its timeline followed; the undo used the
    // newest receipt (the one of "#b") and the first stays.
    std::vector<std::string> orden;
    for (const auto& e : estados_)
        if (e["estado"] == "aviso" || e["estado"] == "clips") orden.push_back(e["estado"]);
    EXPECT_EQ(orden, (std::vector<std::string>{"clips", "aviso", "clips", "clips", "clips"}));
    EXPECT_EQ((*estado("aviso"))["texto"], "No se ha podido recortar el clip.");
    EXPECT_EQ(estudio_->recibos().size(), 1u);
    EXPECT_NE(log.find("timeline undo {\"n\":" + std::to_string(veces(log.substr(0, b), "\n") + 1) + "}"),
              std::string::npos)
        << log;

    // Nothing left to undo: a sentence, no command.
    estudio_->deshacerClip();
    estudio_->deshacerClip();
    ASSERT_TRUE(
        prueba::esperarHasta([&] { return (*estado("aviso"))["texto"] != "No se ha podido recortar el clip."; }));
    EXPECT_EQ((*estado("aviso"))["texto"], "No hay ningún cambio de clips que deshacer.");
}

TEST_F(VideoEnDirectoTest, ProyectoGuardadoQueYaNoEsProyecto) {
    const auto ruta = proyecto("borrado");
    fs::remove_all(ruta);
    conProyecto(ruta);
    const auto noEs = prueba::raizAislada() / "carpeta normal";
    fs::create_directories(noEs);
    ajustes_->fijarValor("videoDeDiseno", Json{{"d1", noEs.string()}, {"d2", 7}});
    estudio_->recordar("d1");
    estudio_->recordar("d2");
    estudio_->abrir();
    EXPECT_TRUE(estados_.empty());
    EXPECT_FALSE(estudio_->proyecto());
    EXPECT_FALSE(estudio_->contextoAgente());
    estudio_->asociar("d3");
    EXPECT_EQ(*ajustes_->valor("videoDeDiseno"), (Json{{"d1", noEs.string()}, {"d2", 7}}));
}

// The agent's watch finds the project it made in the videos folder, stores
// it under the design, tells the brief where it is, and announces only the
// renders newer than what the studio had seen.
TEST_F(VideoEnDirectoTest, ElAgenteCreaElProyectoYSusRenders) {
    ajustes_->fijarValor("videoDeDiseno", Json{{"otro", "/v/x"}});
    const auto viejo = proyecto("de-antes");
    fs::last_write_time(viejo, fs::file_time_type::clock::now() - 1h);
    estudio_->vigilar("d9");
    const auto ruta = proyecto("anuncio-nuevo", "hyperframes.json", false);
    ASSERT_TRUE(esperarEstado("disponible"));
    EXPECT_EQ((*estado("disponible"))["nombre"], "Anuncio Nuevo");
    EXPECT_EQ(estudio_->proyecto()->ruta, ruta.string());
    EXPECT_EQ(*ajustes_->valor("videoDeDiseno"), (Json{{"otro", "/v/x"}, {"d9", ruta.string()}}));
    EXPECT_EQ(*estudio_->contextoAgente(),
              "[Vídeo de este diseño: " + ruta.string() +
                  " (HyperFrames). El cliente lo ve en el estudio de vídeo de la app, al lado del chat; si pide "
                  "cambios del vídeo, hazlos en ese proyecto.]");

    // Opened before the page exists: it waits for it, then starts.
    estudio_->abrir();
    EXPECT_EQ((*estado("preparando"))["texto"], "La IA está montando el proyecto…");
    escribir(ruta / "index.html", "<!doctype html>");
    ASSERT_TRUE(esperarEstado("listo"));

    escribir(ruta / "renders" / "corte.mp4", "mp4");
    ASSERT_TRUE(esperarEstado("render"));
    EXPECT_EQ((*estado("render"))["mp4"], (ruta / "renders" / "corte.mp4").string());
    EXPECT_EQ((*estado("render"))["nombre"], "Anuncio Nuevo");
    // An older file is no news.
    escribir(ruta / "renders" / "viejo.mp4", "mp4");
    fs::last_write_time(ruta / "renders" / "viejo.mp4", fs::file_time_type::clock::now() - 1h);
    estudio_->agenteTermino();
    prueba::esperarHasta([] { return false; }, 500ms);
    int renders = 0;
    for (const auto& e : estados_) renders += e["estado"] == "render";
    EXPECT_EQ(renders, 1);
    estudio_->verMP4();
    EXPECT_EQ(abiertos_, std::vector<fs::path>{ruta / "renders" / "corte.mp4"});
}

}  // namespace
}  // namespace sorvenia
