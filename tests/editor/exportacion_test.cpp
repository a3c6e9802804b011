// Exports reach the place the user chose whole or not at all: files and new
// folders appear under their final name only when complete, an existing
// folder keeps what the export does not replace, and the notice counts the
// pages that were really written.
#include "editor/exportacion.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "disco_propio.h"
#include "editor/escenas.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Archivos = std::vector<std::pair<std::string, std::string>>;

// Tests Exportacion's writing of single files and web folders inside a scratch folder named after
// the process id, so separate runs do not share it. Small helpers read a whole file, write one,
// and list a folder's entry names. Each test compares those name sets to show that no temporary or
// partial entry was left beside the result. The fixture creates the scratch folder before each
// test. After each test it removes that folder and the scenes folder of the test's document name.
std::string leer(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the text is flushed and the file closed by the end of this
// statement.
void escribir(const fs::path& archivo, const std::string& texto) { std::ofstream(archivo, std::ios::binary) << texto; }

// Lists direct entries only, not nested ones; a set makes the comparisons independent of directory
// iteration order.
std::set<std::string> nombres(const fs::path& carpeta) {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta)) r.insert(e.path().filename().string());
    return r;
}

class ExportacionTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(lugar_); }
    void TearDown() override {
        fs::remove_all(lugar_);
        // The scenes folder lies outside lugar_ and is filled by UnaWebNuevaConSusEscenas, so it
        // needs its own removal.
        fs::remove_all(Escenas::carpeta(doc_));
    }
    fs::path lugar_ = fs::temp_directory_path() / ("exportacion-" + std::to_string(::getpid()));
    // Uses the same process id suffix as the scratch folder; this is the document name whose
    // scenes folder escribirWeb reads from.
    std::string doc_ = "exportacion-" + std::to_string(::getpid());
};

TEST_F(ExportacionTest, UnArchivoEnteroONada) {
    const fs::path png = lugar_ / "Mi diseño.png";
    ASSERT_TRUE(Exportacion::escribirArchivo(png, "primera"));
    // Writing over an existing file replaces its content, and the name check below shows no second
    // entry was left.
    ASSERT_TRUE(Exportacion::escribirArchivo(png, "segunda"));
    EXPECT_EQ(leer(png), "segunda");
    EXPECT_EQ(nombres(lugar_), std::set<std::string>{"Mi diseño.png"});

    // A place that cannot take it: a sentence naming the file, and nothing
    // left behind under any name.
    const auto sinCarpeta = Exportacion::escribirArchivo(lugar_ / "no-hay" / "a.html", "x");
    ASSERT_FALSE(sinCarpeta);
    EXPECT_EQ(sinCarpeta.fallo().mensaje, "No se ha podido guardar «a.html» ahí: la carpeta no existe o se ha quitado.");
    fs::create_directory(lugar_ / "es-carpeta.html");
    const auto sobreCarpeta = Exportacion::escribirArchivo(lugar_ / "es-carpeta.html", "x");
    ASSERT_FALSE(sobreCarpeta);
    EXPECT_EQ(sobreCarpeta.fallo().mensaje,
              "No se ha podido guardar «es-carpeta.html» ahí: hay una carpeta donde debería ir el archivo.");
    // Both failed writes leave the folder as it was: the earlier file plus the directory this test
    // created.
    EXPECT_EQ(nombres(lugar_), (std::set<std::string>{"Mi diseño.png", "es-carpeta.html"}));
}

// A read-only disk is said in Spanish, not in the C library's words.
TEST_F(ExportacionTest, EnUnDiscoDeSoloLectura) {
    // Skipped rather than failed when not root, since without root the disk cannot be mounted.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a read-only disk needs root";
    fs::create_directories(lugar_ / "disco");
    const prueba::DiscoPropio disco(lugar_ / "disco", {.soloLectura = true});
    ASSERT_TRUE(disco.listo()) << "the read-only disk could not be mounted";
    const auto escrito = Exportacion::escribirArchivo(disco.ruta() / "web.html", "x");
    ASSERT_FALSE(escrito);
    EXPECT_EQ(escrito.fallo().mensaje, "No se ha podido guardar «web.html» ahí: el disco es de solo lectura.");
}

TEST_F(ExportacionTest, UnaWebNuevaConSusEscenas) {
    fs::create_directories(Escenas::carpeta(doc_));
    escribir(Escenas::carpeta(doc_) / "ola.mp4", "video");
    escribir(Escenas::carpeta(doc_) / "ola.jpg", "poster");
    const Archivos archivos = {{"index.html", R"(<video data-escena="ola" src="escenas/ola.mp4"></video>)"},
                               {"servicios.html", "<p>servicios</p>"}};
    // Both scene files end up under escenas in the result, alongside the two pages.
    const auto web = Exportacion::escribirWeb(lugar_ / "Mi web", archivos, doc_);
    EXPECT_EQ(web.escritas, 2);
    EXPECT_EQ(Exportacion::aviso(web), "Web exportada: 2 páginas en Mi web");
    // Only the finished folder, no temporary one beside it.
    EXPECT_EQ(nombres(lugar_), std::set<std::string>{"Mi web"});
    EXPECT_EQ(nombres(lugar_ / "Mi web"), (std::set<std::string>{"index.html", "servicios.html", "escenas"}));
    EXPECT_EQ(leer(lugar_ / "Mi web" / "servicios.html"), "<p>servicios</p>");
    EXPECT_EQ(leer(lugar_ / "Mi web" / "escenas" / "ola.mp4"), "video");
    EXPECT_EQ(leer(lugar_ / "Mi web" / "escenas" / "ola.jpg"), "poster");
}

TEST_F(ExportacionTest, EnUnaCarpetaQueYaExiste) {
    const fs::path carpeta = lugar_ / "web";
    // A directory under a page's name makes that page unwritable, so two of the three pages are
    // written and the notice reads «2 de 3».
    fs::create_directories(carpeta / "contacto.html");  // a folder where a page should go
    escribir(carpeta / "index.html", "vieja");
    escribir(carpeta / "antigua.html", "de antes");
    const Archivos archivos = {{"index.html", "nueva"}, {"contacto.html", "contacto"}, {"mas.html", "mas"}};
    const auto web = Exportacion::escribirWeb(carpeta, archivos, std::nullopt);
    EXPECT_EQ(web.escritas, 2);
    EXPECT_EQ(Exportacion::aviso(web), "Web exportada: 2 de 3 páginas en web");
    EXPECT_EQ(leer(carpeta / "index.html"), "nueva");
    EXPECT_EQ(leer(carpeta / "antigua.html"), "de antes");
    // The pre-existing folder named contacto.html is still there, and antigua.html is kept because
    // the export does not replace it.
    EXPECT_EQ(nombres(carpeta), (std::set<std::string>{"index.html", "antigua.html", "contacto.html", "mas.html"}));
}

TEST_F(ExportacionTest, NadaEscritoNadaQueda) {
    escribir(lugar_ / "fichero", "no es una carpeta");
    const Archivos archivos = {{"index.html", "x"}};
    // The parent path is a regular file, so the folder cannot be made, zero pages are written, and
    // nothing new appears in lugar_.
    const auto web = Exportacion::escribirWeb(lugar_ / "fichero" / "web", archivos, std::nullopt);
    EXPECT_EQ(web.escritas, 0);
    EXPECT_EQ(Exportacion::aviso(web), "No se ha podido exportar la web.");
    EXPECT_EQ(nombres(lugar_), std::set<std::string>{"fichero"});
}

// The second field is pages written and the third pages asked for. For example, 1 and 2 give «1 de
// 2», equal counts drop the «de», and 0 gives the failure sentence. Only the last component of the
// path is shown.
TEST(ExportacionAviso, Textos) {
    const struct {
        Exportacion::Web web;
        const char* esperado;
    } casos[] = {
        {{"/a/Mi web", 3, 3}, "Web exportada: 3 páginas en Mi web"},
        {{"/a/web", 1, 1}, "Web exportada: 1 página en web"},
        {{"/a/web", 1, 2}, "Web exportada: 1 de 2 páginas en web"},
        {{"/a/web", 0, 2}, "No se ha podido exportar la web."},
    };
    for (const auto& c : casos) EXPECT_EQ(Exportacion::aviso(c.web), c.esperado);
}

}  // namespace
}  // namespace sorvenia
