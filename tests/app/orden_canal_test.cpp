// Reading the test channel's request files.

#include "app/canal_pruebas/orden_canal.h"

#include <gtest/gtest.h>

namespace sorvenia::CanalPruebas {
namespace {

TEST(OrdenCanal, DestinoDeLaOrden) {
    const struct {
        std::string_view orden;
        std::string destino;
    } casos[] = {
        {"// web:inicio\nreturn 1;", "inicio"},
        {"// web:   ajustes  \nreturn 1;", "ajustes"},
        {"// web:\tconectar\t", "conectar"},
        {"\n\n// web: agencia\nreturn 1;", "agencia"},  // the first non-empty line counts
        {"//web: inicio\nreturn 1;", "editor"},          // not a target line
        {"return 1;\n// web: inicio", "editor"},
        {"", "editor"},
        {"\n\n\n", "editor"},
        {"// web: inicio\r\nreturn 1;", "inicio\r"},  // a CRLF line keeps its carriage return
        {"// web:", ""},
        {"  // web: inicio", "editor"},  // leading spaces: not a target line
    };
    for (const auto& caso : casos) EXPECT_EQ(destinoOrden(caso.orden), caso.destino) << caso.orden;
}

// The harness numbers its orders and takes only the answer file of its
// own order's number: one it gave up on may still be answered later.
TEST(OrdenCanal, NumeroDeLaOrdenYSuRespuesta) {
    using Numero = std::optional<unsigned long long>;
    const struct {
        std::string_view orden;
        Numero numero;
    } casos[] = {
        {"// web: tienda\n// numero: 42\nreturn 1;", 42},
        {"// numero:7\n// web: tienda\nreturn 1;", 7},
        {"\n// web: tienda\n\n// numero: \t12 \nreturn 1;", 12},
        {"// web: tienda\n// numero: 123456789012345678\n", 123456789012345678ULL},
        {"// web: tienda\n// numero: 1234567890123456789\n", std::nullopt},  // nineteen digits
        {"// web: tienda\nreturn 1;\n// numero: 3", std::nullopt},           // after the body began
        {"// web: tienda\n// numero: -3\n", std::nullopt},
        {"// web: tienda\n// numero: 3a\n", std::nullopt},
        {"// web: tienda\n// numero: 3\r\n", std::nullopt},  // a CRLF line keeps its carriage return
        {"// web: tienda\n// numero:\n", std::nullopt},
        {"//numero: 3\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(numeroOrden(caso.orden), caso.numero) << caso.orden;
    EXPECT_EQ(archivoRespuesta(42), "respuesta-42.json");
    EXPECT_EQ(archivoRespuesta(std::nullopt), "respuesta.json");
}

TEST(OrdenCanal, PeticionesRecortadas) {
    EXPECT_EQ(recortarPeticion("  ventana\r\n"), "ventana");
    EXPECT_EQ(recortarPeticion("\t\n "), "");
    EXPECT_EQ(destinoCaptura(" \n\t "), "editor");
    EXPECT_EQ(destinoCaptura("conectar\n"), "conectar");
    EXPECT_EQ(destinoCaptura(""), "editor");
    EXPECT_EQ(ventanaPedida("ventana#0"), 0);
    EXPECT_EQ(ventanaPedida(" ventana#12\n"), 12);
    for (const char* otra : {"ventana", "ventana#", "ventana#-1", "ventana#12345", "ventana#1x", "ventana:tienda"})
        EXPECT_EQ(ventanaPedida(otra), std::nullopt) << otra;
}

TEST(OrdenCanal, TamanoDeLaVentana) {
    using Tamano = std::optional<std::pair<int, int>>;
    const struct {
        std::string_view peticion;
        Tamano tamano;
    } casos[] = {
        {"1000x640", std::pair{1000, 640}},
        {" 1440x900\n", std::pair{1440, 900}},
        {"1x10000", std::pair{1, 10000}},
        {"0x640", std::nullopt},
        {"1000x10001", std::nullopt},
        {"1000 x 640", std::nullopt},
        {"+1000x640", std::nullopt},
        {"1000x-640", std::nullopt},
        {"1000x640x2", std::nullopt},
        {"1000X640", std::nullopt},
        {"x640", std::nullopt},
        {"1000x", std::nullopt},
        {"99999999999x1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(tamanoPedido(caso.peticion), caso.tamano) << caso.peticion;
}

TEST(OrdenCanal, SoloTextoUtf8) {
    EXPECT_TRUE(esUtf8(""));
    EXPECT_TRUE(esUtf8("return «ñ» + '€';"));
    EXPECT_FALSE(esUtf8("return \xff;"));
    EXPECT_FALSE(esUtf8("corte \xe2\x82"));      // cut short at the end
    EXPECT_FALSE(esUtf8("\xc0\xaf"));            // overlong
    EXPECT_FALSE(esUtf8("\xed\xa0\x80"));        // surrogate
}

}  // namespace
}  // namespace sorvenia::CanalPruebas
