// Chat history files, and their reading when a design opens.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "editor/chats_editor.h"
#include "plataforma/carpetas.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The application folder follows $HOME, read once per process: each test
// program gets a home of its own before anything asks for it.
class ChatsEditorTest : public ::testing::Test {
protected:
    // The static lambda runs once per process, so HOME points at a fresh folder before
    // Carpetas::aplicacion first reads it. mkdtemp swaps the trailing XXXXXX for a unique suffix
    // inside the string's own buffer. If it fails, the lambda returns an empty text and the
    // assertion below stops the suite.
    static void SetUpTestSuite() {
        static const std::string casa = [] {
            std::string plantilla = (fs::temp_directory_path() / "chats-prueba-XXXXXX").string();
            if (mkdtemp(plantilla.data()) == nullptr) return std::string();
            setenv("HOME", plantilla.c_str(), 1);
            return plantilla;
        }();
        ASSERT_FALSE(casa.empty());
        // Confirms the application folder comes from the new home, for example
        // /tmp/chats-prueba-ab12cd/.local/share/SorveniaTarvel.
        ASSERT_EQ(Carpetas::aplicacion(), fs::path(casa) / ".local/share/SorveniaTarvel");
    }
    static void TearDownTestSuite() {
        // Three parent_path steps climb from SorveniaTarvel through share and .local back to the
        // temporary home, so the whole home is removed.
        fs::remove_all(Carpetas::aplicacion().parent_path().parent_path().parent_path());
    }
    // Every test starts without a chats folder, so the absence check and the file counts hold
    // whatever order the tests run in.
    void SetUp() override { fs::remove_all(carpeta()); }

    static fs::path carpeta() { return Carpetas::aplicacion() / "chats"; }

    static std::string leer(const fs::path& archivo) {
        std::ifstream entrada(archivo, std::ios::binary);
        // The extra parentheses keep this from parsing as a function declaration; binary mode
        // returns the bytes unchanged.
        return std::string((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    }
    static void escribir(const fs::path& archivo, const std::string& texto) {
        fs::create_directories(archivo.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any later read.
        std::ofstream(archivo, std::ios::binary) << texto;
    }
    static std::size_t archivosEnCarpeta() {
        std::error_code ec;
        std::size_t n = 0;
        // With an error_code, a missing folder, or a file in its place, counts as zero instead of
        // throwing.
        for (auto it = fs::directory_iterator(carpeta(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
};

// The sample carries non-ASCII text, to check the UTF-8 round trip, and a chat that has no titulo.
const json muestra = json::parse(
    R"([{"id":"c1","titulo":"Portada","mensajes":[{"de":"yo","texto":"Hazla azul é 👍"}]},{"id":"c2","mensajes":[]}])");

TEST_F(ChatsEditorTest, ArchivoDeUnId) {
    EXPECT_FALSE(fs::exists(carpeta()));
    const auto archivo = archivoChats("AbZz09_-x");
    ASSERT_TRUE(archivo);
    EXPECT_EQ(*archivo, carpeta() / "AbZz09_-x.json");
    EXPECT_TRUE(fs::is_directory(carpeta())) << "the folder is made on the way";
    EXPECT_FALSE(fs::exists(*archivo));

    // Eighty characters is accepted here, while eighty-one is refused in IdsSinArchivo.
    const std::string ochenta(80, 'a');
    EXPECT_EQ(archivoChats(ochenta), carpeta() / (ochenta + ".json"));
}

TEST_F(ChatsEditorTest, IdsSinArchivo) {
    for (const std::string& id :
         {std::string(81, 'a'), std::string(), std::string("a.b"), std::string("a/b"), std::string("../x"),
          std::string(".."), std::string("a b"), std::string("año"), std::string("a\0b", 3), std::string("a\n"),
          std::string("a\\b"), std::string("a:b")}) {
        // For each refused id there is no path, the write does nothing and the read gives an empty
        // list. The three-argument string keeps its embedded NUL.
        EXPECT_FALSE(archivoChats(id)) << id;
        escribirChats(muestra, id);
        EXPECT_EQ(leerChats(id), json::array()) << id;
    }
    EXPECT_EQ(archivosEnCarpeta(), 0u);
    // Shows that "../x" did not land in the parent folder either.
    EXPECT_FALSE(fs::exists(Carpetas::aplicacion() / "x.json"));
}

TEST_F(ChatsEditorTest, SinIdNoHayArchivo) {
    escribirChats(muestra, std::nullopt);
    EXPECT_EQ(archivosEnCarpeta(), 0u);
    EXPECT_EQ(leerChats(std::nullopt), json::array());
}

TEST_F(ChatsEditorTest, EscribirYLeer) {
    escribirChats(muestra, "d1");
    const fs::path archivo = carpeta() / "d1.json";
    ASSERT_TRUE(fs::exists(archivo));
    EXPECT_EQ(leer(archivo), muestra.dump()) << "compact JSON, keys as they were";
    EXPECT_EQ(leerChats("d1"), muestra);
    struct stat datos {};
    ASSERT_EQ(stat(archivo.c_str(), &datos), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(datos.st_mode & 0777, 0600u);

    // The next write replaces the file whole; no temporary file stays.
    const json otra = json::array({{{"id", "c3"}}});
    escribirChats(otra, "d1");
    EXPECT_EQ(leerChats("d1"), otra);
    escribirChats(json::array(), "d1");
    // An empty list is still written as "[]" rather than removing the file.
    EXPECT_EQ(leer(archivo), "[]");
    EXPECT_EQ(archivosEnCarpeta(), 1u);
    // Another design, another file.
    EXPECT_EQ(leerChats("d2"), json::array());
}

TEST_F(ChatsEditorTest, MuchasEscriturasSeguidas) {
    for (int i = 0; i < 200; ++i) escribirChats(json::array({{{"n", i}, {"texto", std::string(1000, 'x')}}}), "rapido");
    // Two hundred writes in a row: the last, n = 199, wins, and the count shows no temporary file
    // is left.
    EXPECT_EQ(leerChats("rapido")[0]["n"], 199);
    EXPECT_EQ(archivosEnCarpeta(), 1u);
}

TEST_F(ChatsEditorTest, LoQueNoSePuedeEscribirDejaElArchivoAnterior) {
    escribirChats(muestra, "d1");
    const std::string antes = leer(carpeta() / "d1.json");

    // A text that is not UTF-8: nlohmann refuses to write it.
    json malo = muestra;
    malo[0]["titulo"] = std::string("\xff\xfe");
    // Proves dump throws for bytes 0xff 0xfe, so escribirChats must absorb the failure and keep
    // the earlier file.
    ASSERT_THROW((void)malo.dump(), json::type_error);
    escribirChats(malo, "d1");
    EXPECT_EQ(leer(carpeta() / "d1.json"), antes);

    // Not a list of objects.
    for (const json& otro :
         {json::object({{"a", 1}}), json::array({1, 2}), json::array({json::object(), "x"}), json("texto"), json()}) {
        escribirChats(otro, "d1");
        EXPECT_EQ(leer(carpeta() / "d1.json"), antes) << otro.dump();
    }
    EXPECT_EQ(archivosEnCarpeta(), 1u) << "no temporary file stays behind";
}

TEST_F(ChatsEditorTest, ArchivosQueNoSonUnaListaDeObjetos) {
    const fs::path archivo = carpeta() / "d1.json";
    for (const std::string& contenido :
         {std::string(R"({"chats":[]})"), std::string("[1,2]"), std::string(R"([{"a":1},2])"),
          std::string(R"([{"a":1},[]])"), std::string("\"texto\""), std::string("null"), std::string("[{\"a\":"),
          std::string(""), std::string("\xff\xfe"), std::string("[{}] basura")}) {
        escribir(archivo, contenido);
        EXPECT_EQ(leerChats("d1"), json::array()) << contenido;
        // The check shows only that nothing is left under the design's name.
        EXPECT_FALSE(fs::exists(archivo)) << contenido << ": moved aside, so no write replaces it";
    }
    escribir(archivo, R"([{"a":1},{}])");
    // A list of objects passes even when an object is empty.
    EXPECT_EQ(leerChats("d1"), json::parse(R"([{"a":1},{}])"));
    escribir(archivo, " [ ] \n");
    // Whitespace around the list is accepted.
    EXPECT_EQ(leerChats("d1"), json::array());

    // Not a file at all: nothing of ours to move aside; it stays, and the
    // write fails quietly.
    fs::remove(archivo);
    fs::create_directory(archivo);
    EXPECT_EQ(leerChats("d1"), json::array());
    escribirChats(muestra, "d1");
    EXPECT_TRUE(fs::is_directory(archivo));
}

TEST_F(ChatsEditorTest, SinCarpetaNoPasaNada) {
    // The folder's place is taken by a file: nothing can be written or read.
    fs::create_directories(Carpetas::aplicacion());
    escribir(carpeta(), "no soy una carpeta");
    // The path is still returned although the folder cannot be created; only the write and the
    // read fail.
    EXPECT_EQ(archivoChats("d1"), carpeta() / "d1.json");
    escribirChats(muestra, "d1");
    EXPECT_EQ(leerChats("d1"), json::array());
    // The file that stands in the folder's place is left as it was.
    EXPECT_EQ(leer(carpeta()), "no soy una carpeta");
    fs::remove(carpeta());
}

}  // namespace
}  // namespace sorvenia
