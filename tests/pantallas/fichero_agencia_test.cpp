// The agency workspace's local file: reading every shape the file may have,
// saving, and never throwing away bytes this build cannot read.

#include "pantallas/fichero_agencia.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "plataforma/carpetas.h"

namespace sorvenia {
namespace {

using nlohmann::json;

// Binary mode keeps the count of bytes equal to the size on disk, which the size-limit test
// compares against tamanoMaximo.
std::string leerArchivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void escribirArchivo(const std::filesystem::path& p, const std::string& texto) {
    // The temporary stream replaces whatever the file held. Binary mode writes the text's bytes
    // without translating newlines.
    std::ofstream(p, std::ios::binary) << texto;
}

// This builds the smallest payload guardarLocal accepts: both "clientes" and "proyectos" lists.
// Each name serves as both id and nombre.
json datos(std::vector<std::string> clientes) {
    json c = json::array();
    for (const auto& n : clientes) c.push_back({{"id", n}, {"nombre", n}});
    return {{"clientes", c}, {"proyectos", json::array()}};
}

class FicheroAgenciaTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder. The file sits under a "sub" folder that does not
    // exist yet, so the first save has to create it.
    void SetUp() override {
        auto c = CarpetaTemporal::crear("agencia-");
        // An assertion inside SetUp stops the test before it can use an empty path.
        ASSERT_TRUE(c);
        carpeta = std::move(*c);
        ruta = carpeta.ruta() / "sub" / "agencia.json";
    }
    // These are the copies set aside beside the file: siblings whose names start with the file
    // name plus ".apartado-".
    std::vector<std::filesystem::path> apartados() const {
        std::vector<std::filesystem::path> r;
        for (const auto& e : std::filesystem::directory_iterator(ruta.parent_path()))
            if (e.path().filename().string().starts_with("agencia.json.apartado-")) r.push_back(e.path());
        return r;
    }
    CarpetaTemporal carpeta;
    std::filesystem::path ruta;
};

// The cases show the read rules. A fractional version is cut to a whole number (4.9 gives 4). A
// version or pendiente of the wrong type reads as 0 or false. A null base reads as absent. An
// entry in the earlier layout is pending only when a list has content. Entries of other accounts
// are ignored, even newer ones. For files that are unreadable or newer, the entry reads as empty.
TEST(LecturaAgencia, CadaFormaDelArchivo) {
    struct Caso {
        const char* que;
        std::string texto;
        LecturaAgencia::Estado estado;
        json datos;
        std::optional<json> base;
        std::int64_t version;
        bool pendiente;
    };
    using E = LecturaAgencia::Estado;
    // This empty object is what entradaDe gives for an account that is not in the file, and for
    // files it cannot use.
    const json vacio = json::object();
    const std::vector<Caso> casos = {
        {"current layout",
         R"({"version":2,"cuentas":{"ana@x.es":{"formato":2,"datos":{"clientes":[1],"proyectos":[]},"base":{"b":1},"version":4.9,"pendiente":true}}})",
         E::valido,
         {{"clientes", {1}}, {"proyectos", json::array()}},
         json{{"b", 1}},
         4,
         true},
        {"formato of any type marks the current layout",
         R"({"cuentas":{"ana@x.es":{"formato":"x","datos":{"a":1},"base":null,"version":"3","pendiente":1}}})",
         E::valido,
         {{"a", 1}},
         std::nullopt,
         0,
         false},
        {"earlier layout with clients",
         R"({"cuentas":{"ana@x.es":{"clientes":[{"id":"a"}],"proyectos":[]}}})",
         E::valido,
         {{"clientes", {{{"id", "a"}}}}, {"proyectos", json::array()}},
         std::nullopt,
         0,
         true},
        {"earlier layout, both lists empty",
         R"({"cuentas":{"ana@x.es":{"clientes":[],"proyectos":[]}}})",
         E::valido,
         {{"clientes", json::array()}, {"proyectos", json::array()}},
         std::nullopt,
         0,
         false},
        {"another account only", R"({"cuentas":{"otro@x.es":{"formato":2,"datos":{"a":1}}}})", E::valido, vacio,
         std::nullopt, 0, false},
        {"not JSON", "{\"cuentas\": {", E::ilegible, vacio, std::nullopt, 0, false},
        {"root is an array", "[1,2]", E::ilegible, vacio, std::nullopt, 0, false},
        {"cuentas is not an object", R"({"cuentas":[]})", E::ilegible, vacio, std::nullopt, 0, false},
        {"newer file layout", R"({"version":3,"cuentas":{"ana@x.es":{"formato":2,"datos":{"a":1}}}})", E::posterior,
         vacio, std::nullopt, 0, false},
        {"newer entry layout", R"({"version":2,"cuentas":{"ana@x.es":{"formato":3,"datos":{"a":1}}}})", E::posterior,
         vacio, std::nullopt, 0, false},
        {"newer entry of another account",
         R"({"version":2,"cuentas":{"otro@x.es":{"formato":3},"ana@x.es":{"formato":2,"datos":{"a":1}}}})",
         E::valido,
         {{"a", 1}},
         std::nullopt,
         0,
         false},
    };
    // The same text and address go through both estadoDe and entradaDe, so the two agree case by
    // case.
    for (const auto& c : casos) {
        EXPECT_EQ(LecturaAgencia::estadoDe(c.texto, "ana@x.es"), c.estado) << c.que;
        const auto e = LecturaAgencia::entradaDe(c.texto, "ana@x.es");
        EXPECT_EQ(e.datos, c.datos) << c.que;
        EXPECT_EQ(e.base, c.base) << c.que;
        EXPECT_EQ(e.version, c.version) << c.que;
        EXPECT_EQ(e.pendiente, c.pendiente) << c.que;
    }
}

TEST(LecturaAgencia, LaClaveEsElCorreoEnMinusculas) {
    // The key is the address in lower case; without a client it is "sin-cuenta".
    EXPECT_EQ(FicheroAgencia::claveCuenta(Cliente{1, "Ana", "Ana@Ejemplo.ES"}), "ana@ejemplo.es");
    EXPECT_EQ(FicheroAgencia::claveCuenta(std::nullopt), "sin-cuenta");
}

TEST(LecturaAgencia, IgualesSinImportarElOrden) {
    // Key order inside objects does not matter, at any depth, while the order of array elements
    // does.
    EXPECT_TRUE(FicheroAgencia::iguales(json::parse(R"({"a":1,"b":{"x":1,"y":2}})"),
                                        json::parse(R"({"b":{"y":2,"x":1},"a":1})")));
    EXPECT_FALSE(FicheroAgencia::iguales(json::parse(R"({"a":[1,2]})"), json::parse(R"({"a":[2,1]})")));
}

// Without a file, the entry is empty, with no base, version 0 and nothing pending.
TEST_F(FicheroAgenciaTest, SinArchivoLeeVacioYElPrimerGuardadoCreaCarpetaYArchivo) {
    const FicheroAgencia f(ruta);
    const auto e = f.entrada("ana@x.es");
    EXPECT_EQ(e.datos, json::object());
    EXPECT_FALSE(e.base);
    EXPECT_EQ(e.version, 0);
    EXPECT_FALSE(e.pendiente);

    // The first save creates the missing "sub" folder and writes a root of version 2, with an
    // entry of formato 2, a null base and version 0.
    ASSERT_TRUE(f.guardarLocal("ana@x.es", datos({"a"}), std::nullopt, std::nullopt, true));
    const json raiz = json::parse(leerArchivo(ruta));
    EXPECT_EQ(raiz.at("version"), 2);
    EXPECT_EQ(raiz.at("cuentas").at("ana@x.es"),
              json({{"formato", 2}, {"datos", datos({"a"})}, {"base", nullptr}, {"version", 0}, {"pendiente", true}}));
    // The saved file must not be readable by other users.
    EXPECT_EQ(std::filesystem::status(ruta).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

TEST_F(FicheroAgenciaTest, GuardarConservaLoDemasYLaBaseYVersionGuardadas) {
    std::filesystem::create_directories(ruta.parent_path());
    // The existing file carries an unknown top-level key and another account in the earlier
    // layout. Both must survive every save.
    escribirArchivo(
        ruta, R"({"version":2,"extra":{"z":1},"cuentas":{"otro@x.es":{"clientes":[{"id":"o"}],"proyectos":[]}}})");
    const FicheroAgencia f(ruta);
    EntradaAgencia subida{datos({"a"}), datos({"a"}), 6, false};
    // escribir stores a whole entry, base and version included, which the saves below can keep.
    ASSERT_TRUE(f.escribir("ana@x.es", subida));

    // No base nor version from the page: the stored ones stay; the flag is the page's.
    ASSERT_TRUE(f.guardarLocal("ana@x.es", datos({"a", "b"}), std::nullopt, std::nullopt, true));
    auto e = f.entrada("ana@x.es");
    EXPECT_EQ(e.datos, datos({"a", "b"}));
    EXPECT_EQ(e.base, datos({"a"}));
    EXPECT_EQ(e.version, 6);
    EXPECT_TRUE(e.pendiente);
    // When base and version are given, they replace the stored ones.
    ASSERT_TRUE(f.guardarLocal("ana@x.es", datos({"c"}), datos({"c"}), 9, false));
    e = f.entrada("ana@x.es");
    EXPECT_EQ(e.base, datos({"c"}));
    EXPECT_EQ(e.version, 9);
    EXPECT_FALSE(e.pendiente);

    const json raiz = json::parse(leerArchivo(ruta));
    EXPECT_EQ(raiz.at("extra"), json({{"z", 1}}));
    EXPECT_EQ(raiz.at("cuentas").at("otro@x.es"), json::parse(R"({"clientes":[{"id":"o"}],"proyectos":[]})"));
    // The file was readable, so nothing was set aside.
    EXPECT_TRUE(apartados().empty());
}

TEST_F(FicheroAgenciaTest, DatosSinLasDosListasNoSeGuardan) {
    const FicheroAgencia f(ruta);
    // The payloads are rejected in three ways: "proyectos" missing, "clientes" not a list, and a
    // root that is not an object. Each one fails with code "agencia", before anything is written.
    for (const json& malo :
         {json::parse(R"({"clientes":[]})"), json::parse(R"({"clientes":{},"proyectos":[]})"), json::array()}) {
        const auto r = f.guardarLocal("ana@x.es", malo, std::nullopt, std::nullopt, true);
        ASSERT_FALSE(r) << malo;
        EXPECT_EQ(r.fallo().mensaje, "Datos de agencia no válidos.");
        EXPECT_EQ(r.fallo().codigo, "agencia");
    }
    EXPECT_FALSE(std::filesystem::exists(ruta));
}

TEST_F(FicheroAgenciaTest, UnArchivoIlegibleOPosteriorSeApartaIntactoAntesDeEscribir) {
    // The three originals are broken JSON, an array root, and a file of a newer version. Each
    // reads as an empty entry, yet saving still succeeds after the original is kept byte for byte
    // in exactly one set-aside copy.
    for (const std::string& original :
         {std::string("{\"cuentas\": [roto"), std::string("[1]"),
          std::string(R"({"version":3,"cuentas":{"ana@x.es":{"formato":3,"datos":{"nuevo":true}}}})")}) {
        // The folder is reset on each turn, so copies set aside on an earlier turn are not
        // counted.
        std::filesystem::remove_all(ruta.parent_path());
        std::filesystem::create_directories(ruta.parent_path());
        escribirArchivo(ruta, original);
        const FicheroAgencia f(ruta);
        EXPECT_EQ(f.entrada("ana@x.es").datos, json::object()) << original;
        ASSERT_TRUE(f.guardarLocal("ana@x.es", datos({"a"}), std::nullopt, std::nullopt, true)) << original;
        const auto aparte = apartados();
        ASSERT_EQ(aparte.size(), 1u) << original;
        EXPECT_EQ(leerArchivo(aparte[0]), original);
        EXPECT_EQ(f.entrada("ana@x.es").datos, datos({"a"}));
        // Once readable, the next save keeps nothing else aside.
        ASSERT_TRUE(f.guardarLocal("ana@x.es", datos({"b"}), std::nullopt, std::nullopt, true));
        EXPECT_EQ(apartados().size(), 1u);
    }
}

// The file's size with an empty "notas" is measured first. Each 'x' added to the text adds one
// byte. If the file measured 300 bytes, a limit minus 300 x's lands exactly on the limit and is
// written, while one x more is refused.
TEST_F(FicheroAgenciaTest, UnArchivoDemasiadoGrandeNoSeEscribeYElAnteriorQueda) {
    const FicheroAgencia f(ruta);
    ASSERT_TRUE(f.guardarLocal("ana@x.es", datos({"a"}), std::nullopt, std::nullopt, true));

    // Measure the file the entry makes, then grow one text to land one byte
    // on either side of the limit.
    json grande = datos({});
    grande["notas"] = "";
    // The measurement includes the first account's entry, since the limit applies to the whole
    // file.
    ASSERT_TRUE(f.guardarLocal("otra@x.es", grande, std::nullopt, std::nullopt, true));
    const std::size_t sinNotas = leerArchivo(ruta).size();
    grande["notas"] = std::string(FicheroAgencia::tamanoMaximo - sinNotas, 'x');
    ASSERT_TRUE(f.guardarLocal("otra@x.es", grande, std::nullopt, std::nullopt, true));
    EXPECT_EQ(leerArchivo(ruta).size(), FicheroAgencia::tamanoMaximo);
    const std::string limite = leerArchivo(ruta);

    grande["notas"] = std::string(FicheroAgencia::tamanoMaximo - sinNotas + 1, 'x');
    const auto r = f.guardarLocal("otra@x.es", grande, std::nullopt, std::nullopt, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().mensaje, "Hay demasiados datos para guardar.");
    // A refused save leaves the previous file exactly as it was.
    EXPECT_EQ(leerArchivo(ruta), limite);
}

// The reader's count of values is checked before writing as its nesting is
// (the text count it uses agrees with the reader's, json_acotado_test.cpp).
TEST_F(FicheroAgenciaTest, UnArchivoDeDemasiadosValoresNoSeEscribeYElAnteriorQueda) {
    const FicheroAgencia f(ruta);
    ASSERT_TRUE(f.guardarLocal("ana@x.es", datos({"a"}), std::nullopt, std::nullopt, true));
    const std::string antes = leerArchivo(ruta);

    // Two bytes a value: a quarter of the size bound, past the count.
    json muchos = datos({});
    // Each zero in the list adds about two bytes (the digit and a comma). That stays well under
    // the size limit while putting the total number of values past limites.valores, so only the
    // count can refuse this save.
    muchos["cifras"] = std::vector<int>(LecturaAgencia::limites.valores, 0);
    const auto r = f.guardarLocal("otra@x.es", muchos, std::nullopt, std::nullopt, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().mensaje, "Hay demasiados datos para guardar.");
    // The refusal uses the same message as the size limit and leaves the file untouched.
    EXPECT_EQ(leerArchivo(ruta), antes);
}

}  // namespace
}  // namespace sorvenia
