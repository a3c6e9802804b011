// Build-time helper of the bridge: writes the C++ source of the answers the
// bridge gives on its own while the application is closed that never
// change (the tool list), as finished JSON text. The bridge then starts
// without building the catalogue as a JSON tree and writing it out again.
//
//   generar_respuestas_puente <output.cpp>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "comun/herramientas_tarvel.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s <salida.cpp>\n", argv[0]);
        return 2;
    }
    using Json = nlohmann::ordered_json;
    const std::string lista = Json{{"result", {{"tools", sorvenia::HerramientasTarvel::lista()}}}}.dump();
    // The text goes into a raw string literal: it must not hold its end.
    constexpr const char* fin = ")tarvel\"";
    if (lista.find(fin) != std::string::npos) {
        std::fprintf(stderr, "la lista de herramientas contiene %s\n", fin);
        return 1;
    }
    std::ofstream salida(argv[1], std::ios::binary | std::ios::trunc);
    salida << "// Generated at build time by generar_respuestas_puente; do not edit.\n"
              "#include \"tarvel_mcp/respuestas_hechas.h\"\n\n"
              "namespace sorvenia::puente {\n\n"
              "std::string_view restoListaHerramientas() {\n"
              "    return R\"tarvel("
           << lista
           << ")tarvel\";\n}\n\n}  // namespace sorvenia::puente\n";
    salida.close();
    return salida ? 0 : 1;
}
