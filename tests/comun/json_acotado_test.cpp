// The bounded reader of local JSON files: the bounds hold at their edge and
// in every spelling of nesting, a hostile file is refused whole, and the
// indented writer never pads a deep value without end.

#include "comun/json_acotado.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "rarezas_ruta.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using JsonAcotado::Estado;
using JsonAcotado::Limites;

// `n` arrays, one inside the other.
std::string listas(std::size_t n) { return std::string(n, '[') + std::string(n, ']'); }

// `n` objects, each the member "a" of the one before.
std::string objetos(std::size_t n) {
    std::string texto;
    for (std::size_t i = 0; i < n; ++i) texto += "{\"a\":";
    texto += "1";
    return texto + std::string(n, '}');
}

TEST(JsonAcotado, LosLimitesSeCumplenEnSuBorde) {
    struct Caso {
        const char* que;
        std::string texto;
        Limites limites;
        bool leido;
    };
    const std::string hondo = listas(200'000);
    const Caso casos[] = {
        {"a scalar opens nothing", "1", {.bytes = 1, .profundidad = 0}, true},
        {"an array is one level", "[]", {.bytes = 2, .profundidad = 0}, false},
        {"arrays at the bound", listas(8), {.bytes = 16, .profundidad = 8}, true},
        {"arrays past the bound", listas(9), {.bytes = 18, .profundidad = 8}, false},
        {"objects at the bound", objetos(8), {.bytes = 100, .profundidad = 8}, true},
        {"objects past the bound", objetos(9), {.bytes = 100, .profundidad = 8}, false},
        {"arrays and objects together", R"({"a":[{"b":[1]}]})", {.bytes = 100, .profundidad = 3}, false},
        {"siblings are not deeper", R"([[1],[2],{"a":3}])", {.bytes = 100, .profundidad = 2}, true},
        {"brackets in texts and keys", R"([{"[[[[": "{{{{\"[[["}])", {.bytes = 100, .profundidad = 2}, true},
        {"text at the size bound", "[1]", {.bytes = 3, .profundidad = 1}, true},
        {"text past the size bound", "[1] ", {.bytes = 3, .profundidad = 1}, false},
        {"not JSON", "[1,]", {.bytes = 100, .profundidad = 8}, false},
        {"nothing at all", "", {.bytes = 100, .profundidad = 8}, false},
        {"two values", "[1] [2]", {.bytes = 100, .profundidad = 8}, false},
        {"ill-formed UTF-8", "[\"a\xff\"]", {.bytes = 100, .profundidad = 8}, false},
        {"the records' bound", listas(64), JsonAcotado::registros, true},
        {"one past the records' bound", listas(65), JsonAcotado::registros, false},
        {"the documents' bound", objetos(1024), JsonAcotado::documentos, true},
        {"one past the documents' bound", objetos(1025), JsonAcotado::documentos, false},
        {"200,000 arrays", hondo, JsonAcotado::documentos, false},
        {"200,000 objects", objetos(200'000), JsonAcotado::documentos, false},
        {"200,000 arrays never closed", std::string(200'000, '['), JsonAcotado::documentos, false},
        {"deep under a shallow member", R"({"ok":1,"x":)" + hondo + "}", JsonAcotado::ajenos, false},
    };
    for (const auto& caso : casos) {
        const auto valor = JsonAcotado::analizar(caso.texto, caso.limites);
        EXPECT_EQ(valor.has_value(), caso.leido) << caso.que;
        // What is read is what the text says (compared only when shallow).
        if (valor) EXPECT_TRUE(*valor == json::parse(caso.texto)) << caso.que;
    }
}

class JsonAcotadoFichero : public ::testing::Test {
protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "json-acotado-XXXXXX").string();
        ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
        carpeta = plantilla;
    }
    void TearDown() override { fs::remove_all(carpeta); }
    void escribir(const std::string& nombre, const std::string& bytes) {
        std::ofstream(carpeta / nombre, std::ios::binary) << bytes;
    }
    fs::path carpeta;
};

// Whatever sits at the path, reading answers at once.
TEST_F(JsonAcotadoFichero, CadaCosaEnLaRutaTieneSuRespuesta) {
    const Limites limites{.bytes = 64, .profundidad = 4};
    escribir("bueno", R"({"a":[1,2]})");
    escribir("justo", R"({"a":[1,2]})" + std::string(53, ' '));
    escribir("grande", R"({"a":[1,2]})" + std::string(54, ' '));
    escribir("roto", R"({"a":[1,2])");
    escribir("hondo", listas(5));
    ASSERT_NO_FATAL_FAILURE(prueba::plantarRarezas(carpeta));

    const struct {
        const char* nombre;
        Estado estado;
    } casos[] = {
        {"bueno", Estado::leido},      {"justo", Estado::leido},          {"enlace", Estado::leido},
        {"grande", Estado::ilegible},  {"roto", Estado::ilegible},        {"hondo", Estado::ilegible},
        {"carpeta", Estado::ilegible}, {"fifo", Estado::ilegible},        {"cero", Estado::ilegible},
        {"falta", Estado::ausente},    {"bueno/dentro", Estado::ausente},
    };
    for (const auto& caso : casos) {
        const fs::path ruta = carpeta / caso.nombre;
        const auto leida = prueba::leerAparte([&] { return JsonAcotado::leer(ruta, limites); }, ruta, "{}");
        const json esperado = caso.estado == Estado::leido ? json{{"a", {1, 2}}} : json();
        EXPECT_EQ(leida.estado, caso.estado) << caso.nombre;
        EXPECT_EQ(leida.valor, esperado) << caso.nombre;
    }
    EXPECT_EQ(JsonAcotado::bytesDe(carpeta / "justo", 64)->size(), 64u);
    EXPECT_EQ(JsonAcotado::bytesDe(carpeta / "grande", 64), std::nullopt);
    EXPECT_EQ(JsonAcotado::bytesDe(carpeta / "falta", 64), std::nullopt);
}

TEST(JsonAcotado, ElTextoLegibleSangraSoloLoQueNoSeDispara) {
    const json llano = {{"mcpServers", {{"uno", {{"command", "x"}, {"args", {"-a", "-b"}}}}}}, {"n", 1}};
    EXPECT_EQ(JsonAcotado::textoLegible(llano), llano.dump(2));

    // Chains 60 levels deep, enough of them that indenting them would pass
    // four times the compact text plus 64 KiB: the text stays compact.
    json cadenas = json::array();
    for (int i = 0; i < 1000; ++i) cadenas.push_back(json::parse(listas(60)));
    const std::string compacto = cadenas.dump();
    ASSERT_GT(cadenas.dump(2).size(), 4 * compacto.size() + 64 * 1024) << "the case must cross the line";
    EXPECT_EQ(JsonAcotado::textoLegible(cadenas), compacto);

    // A text that is not UTF-8 comes out repaired rather than failing.
    EXPECT_EQ(JsonAcotado::textoLegible(json{{"a", "x\xff"}}), "{\n  \"a\": \"x\xef\xbf\xbd\"\n}");
}

}  // namespace
}  // namespace sorvenia
