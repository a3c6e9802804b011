// The bounded reader of local JSON files: the bounds hold at their edge and
// in every spelling of nesting, a hostile file is refused whole, and the
// indented writer never pads a deep value without end.

#include "comun/json_acotado.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comun/anidacion_json.h"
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

// Bounds of `bytes`, `profundidad` and, unless the case is about them, a
// count of values no case here comes near.
Limites limites(std::size_t bytes, std::size_t profundidad, std::size_t valores = 1000) {
    return {.bytes = bytes, .profundidad = profundidad, .valores = valores};
}

TEST(JsonAcotado, LosLimitesSeCumplenEnSuBorde) {
    struct Caso {
        const char* que;
        std::string texto;
        Limites limites;
        bool leido;
    };
    const std::string hondo = listas(200'000);
    using JsonAcotado::ajenos;
    using JsonAcotado::documentos;
    using JsonAcotado::registros;
    const Caso casos[] = {
        {"a scalar opens nothing", "1", limites(1, 0), true},
        {"an array is one level", "[]", limites(2, 0), false},
        {"arrays at the bound", listas(8), limites(16, 8), true},
        {"arrays past the bound", listas(9), limites(18, 8), false},
        {"objects at the bound", objetos(8), limites(100, 8), true},
        {"objects past the bound", objetos(9), limites(100, 8), false},
        {"arrays and objects together", R"({"a":[{"b":[1]}]})", limites(100, 3), false},
        {"siblings are not deeper", R"([[1],[2],{"a":3}])", limites(100, 2), true},
        {"brackets in texts and keys", R"([{"[[[[": "{{{{\"[[["}])", limites(100, 2), true},
        {"text at the size bound", "[1]", limites(3, 1), true},
        {"text past the size bound", "[1] ", limites(3, 1), false},
        {"not JSON", "[1,]", limites(100, 8), false},
        {"nothing at all", "", limites(100, 8), false},
        {"two values", "[1] [2]", limites(100, 8), false},
        {"ill-formed UTF-8", "[\"a\xff\"]", limites(100, 8), false},
        {"a scalar is one value", "1", limites(1, 0, 1), true},
        {"no value allowed", "1", limites(1, 0, 0), false},
        {"an empty array is one value", "[]", limites(2, 1, 1), true},
        {"each empty object is one", "[{},{},{}]", limites(100, 2, 4), true},
        {"one empty object too many", "[{},{},{}]", limites(100, 2, 3), false},
        {"keys are not values", R"({"a":1,"b":2})", limites(100, 1, 3), true},
        {"members past the count", R"({"a":1,"b":2})", limites(100, 1, 2), false},
        {"every kind of value counts", R"([{"a":[null,true,"x"]},-1,2.5,18446744073709551615])", limites(100, 3, 9),
         true},
        {"every kind of value past the count", R"([{"a":[null,true,"x"]},-1,2.5,18446744073709551615])",
         limites(100, 3, 8), false},
        {"values past the count within the nesting bound", objetos(8), limites(100, 8, 8), false},
        {"the records' nesting bound", listas(64), registros, true},
        {"one past the records' nesting bound", listas(65), registros, false},
        {"the documents' nesting bound", objetos(1024), documentos, true},
        {"one past the documents' nesting bound", objetos(1025), documentos, false},
        {"the other programs' nesting bound", listas(128), ajenos, true},
        {"one past the other programs' nesting bound", listas(129), ajenos, false},
        {"200,000 arrays", hondo, documentos, false},
        {"200,000 objects", objetos(200'000), documentos, false},
        {"200,000 arrays never closed", std::string(200'000, '['), documentos, false},
        {"deep under a shallow member", R"({"ok":1,"x":)" + hondo + "}", ajenos, false},
    };
    for (const auto& caso : casos) {
        const auto valor = JsonAcotado::analizar(caso.texto, caso.limites);
        EXPECT_EQ(valor.has_value(), caso.leido) << caso.que;
        // What is read is what the text says (compared only when shallow).
        if (valor) EXPECT_TRUE(*valor == json::parse(caso.texto)) << caso.que;
    }
}

// `n` copies of `elemento`, separated by commas.
std::string repetidos(std::string_view elemento, std::size_t n) {
    std::string texto;
    texto.reserve(n * (elemento.size() + 1));
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) texto += ',';
        texto += elemento;
    }
    return texto;
}

// Wide values cost time in proportion to their text: each is read whole and
// is what its text says. Such texts once cost time in the square of their
// width (1 MB of empty objects took minutes, and each settings, connections,
// chats or design file holding one froze the application for as long): on
// such a reader this test does not finish within the test program's limit.
TEST(JsonAcotado, LoAnchoSeLeeEntero) {
    using Comprobar = bool (*)(const json&);
    struct Caso {
        const char* que;
        std::string texto;
        Limites limites;
        Comprobar comprobar;
    };
    constexpr std::size_t enUnMega = (1u << 20) / 3;  // "{}," a third of a MiB each
    const Caso casos[] = {
        {"1 MB of empty objects in the settings", "[" + repetidos("{}", enUnMega) + "]", JsonAcotado::registros,
         [](const json& v) {
             return v.is_array() && v.size() == enUnMega &&
                    std::all_of(v.begin(), v.end(), [](const json& e) { return e == json::object(); });
         }},
        {"a design of 100,000 empty objects",
         R"({"formato":1,"paginas":[{"id":"p1","mesas":[)" + repetidos("{}", 100'000) + "]}]}", JsonAcotado::documentos,
         [](const json& v) {
             return v["formato"] == 1 && v["paginas"].size() == 1 && v["paginas"][0]["mesas"].size() == 100'000 &&
                    v["paginas"][0]["mesas"].back() == json::object();
         }},
        {"an object of 20,000 members, each an object",
         [] {
             std::string texto = "{";
             for (int i = 0; i < 20'000; ++i) texto += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":{}";
             return texto + "}";
         }(),
         JsonAcotado::registros,
         [](const json& v) {
             return v.is_object() && v.size() == 20'000 && v["k0"] == json::object() && v["k19999"] == json::object();
         }},
        {"wide lists of objects inside a chat's objects",
         "[" + repetidos(R"({"titulo":"t","mensajes":[)" + repetidos(R"({"rol":"ia"})", 5'000) + "]}", 4) + "]",
         JsonAcotado::documentos,
         [](const json& v) {
             return v.size() == 4 && std::all_of(v.begin(), v.end(), [](const json& chat) {
                        return chat["mensajes"].size() == 5'000 && chat["mensajes"][4'999]["rol"] == "ia";
                    });
         }},
    };
    for (const auto& caso : casos) {
        const auto valor = JsonAcotado::analizar(caso.texto, caso.limites);
        ASSERT_TRUE(valor.has_value()) << caso.que;
        EXPECT_TRUE(caso.comprobar(*valor)) << caso.que;
    }
}

// Writers check what they write with the text count of values: it counts
// as the reader does, at its bound and one below.
TEST(JsonAcotado, LaCuentaDelTextoEsLaDelLector) {
    const char* const textos[] = {
        "1",
        " [ ] ",
        "[{},{}]",
        "[[[]]]",
        "{ \"a\" : [ 1 , \"x,]}\\\"\" ] , \"b\" : { } , \"c\" : null }",
        R"({"[":"{,","b":[[{"c":[true,false]}],-1.5e3]})",
    };
    for (const std::string_view texto : textos) {
        const auto valor = JsonAcotado::analizar(texto, limites(100, 8));
        ASSERT_TRUE(valor) << texto;
        std::size_t cuenta = 0;
        while (!JsonAcotado::analizar(texto, limites(100, 8, cuenta))) ++cuenta;
        EXPECT_FALSE(valoresExceden(texto, cuenta)) << texto;
        EXPECT_TRUE(valoresExceden(texto, cuenta - 1)) << texto;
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
    const Limites limites{.bytes = 64, .profundidad = 4, .valores = 16};
    escribir("bueno", R"({"a":[1,2]})");
    escribir("muchos", "[" + repetidos("0", 16) + "]");
    escribir("justo", R"({"a":[1,2]})" + std::string(53, ' '));
    escribir("grande", R"({"a":[1,2]})" + std::string(54, ' '));
    escribir("roto", R"({"a":[1,2])");
    escribir("hondo", listas(5));
    ASSERT_NO_FATAL_FAILURE(prueba::plantarRarezas(carpeta));

    const struct {
        const char* nombre;
        Estado estado;
    } casos[] = {
        {"bueno", Estado::leido},     {"justo", Estado::leido},      {"enlace", Estado::leido},
        {"grande", Estado::ilegible}, {"roto", Estado::ilegible},    {"hondo", Estado::ilegible},
        {"muchos", Estado::ilegible}, {"carpeta", Estado::ilegible}, {"fifo", Estado::ilegible},
        {"cero", Estado::ilegible},   {"falta", Estado::ausente},    {"bueno/dentro", Estado::ausente},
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
