/*
 * Checks how ConexionTarvel reads its connection settings: interpretar turns a file's text into a
 * port and token or refuses it, leer does the same for a path but only for a small regular file,
 * and the path helpers place everything under $HOME.
 */
#include "comun/conexion_tarvel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "rarezas_ruta.h"

namespace sorvenia {
namespace {

using ConexionTarvel::Conexion;

// One file text and its expected result; std::nullopt means the text is refused outright, not
// filled in with defaults.
struct Caso {
    const char* fichero;
    std::optional<Conexion> esperado;
};

TEST(ConexionTarvel, InterpretaSoloFicherosUtiles) {
    // Only an integer port outside 1..65535 refuses the file. Any other unusable port value (a
    // text, a fraction, a bool, null, 1e300, 2^64 − 1) falls back to 39847, as a missing port
    // does, and 4000.0 counts as 4000. The token must be a non-empty string and is kept verbatim,
    // spaces included.
    const Caso casos[] = {
        {R"({"token":"ab"})", Conexion{39847, "ab"}},
        {R"({"puerto":65535,"token":"ab"})", Conexion{65535, "ab"}},
        {R"({"puerto":1,"token":"ab","otro":[1]})", Conexion{1, "ab"}},
        {R"({"puerto":0,"token":"ab"})", std::nullopt},
        {R"({"puerto":65536,"token":"ab"})", std::nullopt},
        {R"({"puerto":-1,"token":"ab"})", std::nullopt},
        {R"({"puerto":"4000","token":"ab"})", Conexion{39847, "ab"}},
        {R"({"puerto":4000.0,"token":"ab"})", Conexion{4000, "ab"}},
        {R"({"puerto":4000.5,"token":"ab"})", Conexion{39847, "ab"}},
        {R"({"puerto":true,"token":"ab"})", Conexion{39847, "ab"}},
        {R"({"puerto":null,"token":"ab"})", Conexion{39847, "ab"}},
        {R"({"puerto":1e300,"token":"ab"})", Conexion{39847, "ab"}},
        {R"({"puerto":18446744073709551615,"token":"ab"})", Conexion{39847, "ab"}},
        {R"({"token":"   "})", Conexion{39847, "   "}},
        {R"({"token":""})", std::nullopt},
        {R"({"puerto":4000})", std::nullopt},
        {R"({"token":12})", std::nullopt},
        {R"([{"token":"ab"}])", std::nullopt},
        {"", std::nullopt},
        {R"({"token":"ab")", std::nullopt},
        {"{\"token\":\"a\xff\"}", std::nullopt},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(ConexionTarvel::interpretar(caso.fichero), caso.esperado) << caso.fichero;
}

// Whatever sits at the path, reading answers at once, with nothing unless
// it is a small regular file.
TEST(ConexionTarvel, SoloUnFicheroNormalYPequeno) {
    namespace fs = std::filesystem;
    std::string plantilla = (fs::temp_directory_path() / "conexion-XXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    const fs::path carpeta = plantilla;
    const std::string valido = R"({"puerto":4000,"token":"ab"})";
    std::ofstream(carpeta / "bueno") << valido;
    // grande overshoots limiteFichero by the valid text's length and justo fills it exactly, so
    // the pair brackets the size bound with texts that would otherwise parse.
    std::ofstream(carpeta / "grande") << valido << std::string(ConexionTarvel::limiteFichero, ' ');
    std::ofstream(carpeta / "justo") << valido << std::string(ConexionTarvel::limiteFichero - valido.size(), ' ');
    // Adds the odd entries the cases name below; a fatal failure there ends the test.
    ASSERT_NO_FATAL_FAILURE(prueba::plantarRarezas(carpeta));

    const struct {
        const char* nombre;
        std::optional<Conexion> esperado;
    } casos[] = {
        {"bueno", Conexion{4000, "ab"}}, {"justo", Conexion{4000, "ab"}}, {"grande", std::nullopt},
        {"carpeta", std::nullopt},       {"fifo", std::nullopt},          {"enlace", std::nullopt},
        {"cero", std::nullopt},          {"falta", std::nullopt},
    };
    for (const auto& caso : casos) {
        const fs::path ruta = carpeta / caso.nombre;
        EXPECT_EQ(prueba::leerAparte([&] { return ConexionTarvel::leer(ruta); }, ruta, valido), caso.esperado)
            << caso.nombre;
    }
    fs::remove_all(carpeta);
}

TEST(ConexionTarvel, CarpetasBajoElHogarDelUsuario) {
    // ASSERT stops the test when HOME is unset, since every expected path below is built from it.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::filesystem::path casa(home);
    EXPECT_EQ(ConexionTarvel::carpeta(), casa / ".local/share/SorveniaTarvel");
    EXPECT_EQ(ConexionTarvel::fichero(), casa / ".local/share/SorveniaTarvel/mcp.json");
    EXPECT_EQ(ConexionTarvel::puente(), casa / ".sorvenia-tarvel/bin/tarvel");
}

}  // namespace
}  // namespace sorvenia
